// The Preferences form: every editable setting as read from the settings file,
// with the fields of a sample log line offered as the column choices, and the
// save that writes the posted stp_N values in one atomic rewrite of that file.
#pragma once

#include "platform/profile.h"

constexpr int kSetupRows = 39;  // rows of the preferences table; row N is posted as stp_N

// Writes the whole form (the page head and foot are the caller's): hidden
// Action, Login and the page token, one section table per heading, the
// log-format section with its separator and column choices, the Update button.
// Reads program.scriptPath, request, the loaded settings and the settings file;
// leaves the log file enumeration open.
void writeSetupForm();

// Finds each stp_N= of the undecoded request text (at its start or after '&',
// any letter case, N a heading-free row from 1 to kSetupRows, leading zeros
// allowed), decodes its value on its own up to the next '&' and cuts it to
// 1023 characters. The last occurrence of a row wins; an empty password is
// skipped, any other password is stored as its hash string, never in the clear.
// All rows go into the settings file at program.settingsPath in one rewrite;
// nothing is written when no row was posted (ok). Not ok, with the reason, when
// the file could not be saved; it is then as it was.
ProfileWriteResult saveSetup(const char* requestText);
