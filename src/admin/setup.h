// The Preferences form: every editable setting as the program takes it (what
// the settings file holds, or the default for a key it lacks), with the fields
// of a sample log line offered as the column choices, and the save that writes
// the posted stp_N values that change a setting in one atomic rewrite of that
// file, so that the form posted back unchanged leaves the file as it was. The
// form carries beside each row a digest of what it showed, so that a save
// writes only the rows this admin changed and refuses to overwrite a row that
// another save changed meanwhile.
#pragma once

#include "platform/profile.h"

// Writes the whole form (the page head and foot are the caller's): hidden
// Action, Login and the page token, then the form's rows of the settings
// table: one section table per heading, the log-format section with its
// separator and column choices (for the common and combined formats a line
// saying that the format sets the columns, in their place; with AutoColumns
// on, the fields the sample file's "#Fields:" line maps), the ClickHouse
// section while LOG:Source is clickhouse (any letter case), the Update button.
// Every row but a password carries a hidden shown_N field: the digest of what
// the program goes by for the row now; a password's input is always empty.
// Reads program.scriptAttribute, request, the loaded settings and the settings file;
// leaves the log file enumeration open.
void writeSetupForm();

// The outcome of a save.
struct SetupSave {
    bool posted;               // the request posted a row of the form (else nothing was tried)
    ProfileWriteResult write;  // ok, or why the file was left as it was
};

// Finds each stp_N= of the undecoded request text (at its start or after '&',
// any letter case, N a form row from 1 to kFormRows but no heading, leading zeros
// allowed), decodes its value on its own up to the next '&' and cuts it to
// 1023 characters. The last occurrence of a row wins; an empty password is
// skipped, any other password is stored as its hash string, never in the clear,
// but the ClickHouse password, which is stored as posted: ClickHouse needs it.
// A shown_N= found the same way, 16 hexadecimal digits, is the digest of what
// the form showed for row N (the last one wins; any other value is none).
// A row without a digest is stored only when its value would change what the
// program takes: a text other than the one the form shows, or a number key's
// value reading as another number (the separator by its low 8 bits, any
// negative column as none). A row with one is stored only when its value
// differs from what the form showed, and then only while the file still holds
// that: when another save has changed the row to something else, nothing at all
// is stored and the save is not ok, naming the row. Those rows go into the
// settings file at program.settingsPath in one rewrite, decided and written
// under the save lock; nothing is written when none is left (ok). Not ok, with
// the reason, when the file could not be saved; it is then as it was.
SetupSave saveSetup(const char* requestText);
