// The Preferences form: every editable setting as the program takes it (what
// the settings file holds, or the default for a key it lacks), with the fields
// of a sample log line offered as the column choices, and the save that writes
// the posted stp_N values that change a setting in one atomic rewrite of that
// file, so that the form posted back unchanged leaves the file as it was.
#pragma once

#include "platform/profile.h"

// Writes the whole form (the page head and foot are the caller's): hidden
// Action, Login and the page token, then the form's rows of the settings
// table: one section table per heading, the log-format section with its
// separator and column choices, the Update button.
// Reads program.scriptAttribute, request, the loaded settings and the settings file;
// leaves the log file enumeration open.
void writeSetupForm();

// Finds each stp_N= of the undecoded request text (at its start or after '&',
// any letter case, N a form row from 1 to kFormRows but no heading, leading zeros
// allowed), decodes its value on its own up to the next '&' and cuts it to
// 1023 characters. The last occurrence of a row wins; an empty password is
// skipped, any other password is stored as its hash string, never in the clear.
// A row is stored only when its value would change what the program takes: a
// text other than the one the form shows, or a number key's value reading as
// another number (the separator by its low 8 bits, any negative column as
// none). Those rows go into the settings file at program.settingsPath in one
// rewrite; nothing is written when none is left (ok). Not ok, with the reason,
// when the file could not be saved; it is then as it was.
ProfileWriteResult saveSetup(const char* requestText);
