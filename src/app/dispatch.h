// The request's top-level flow: settings, parameters and access, then exactly
// one page chosen from the Action — a report framed by the page head and foot,
// Preferences, a log deletion page, or "Access forbidden". Also the one run of
// a report that the CGI's pages and exports and quorvane-report share.
#pragma once

#include "admin/setup.h"
#include "front/pages.h"
#include "page/sink.h"

// The sink a report's answer in `format` is written by: CSV's, JSON's, or the page's in
// the look HTML:Theme names (classic or modern).
const TableSink& reportSink(ExportFormat format);

// Runs the report of `page` for the request into `sink`, between the sink's
// begin and end: sizes the tally table from the
// logs of the settings (program.totalLogBytes and plainLogBytes), allocates it,
// runs the report body on it unless `runsBody` is false (a visitor who may not
// see it), and frees it. A table that cannot be had, or a request period that
// holds no date, is the sink's error where the report would stand, and no body
// runs. True when the body ran.
bool runReport(const PageChoice& page, const TableSink& sink, bool runsBody);

// Keeps the program's own path (argv[0], may be null) in program.programPath
// and derives program.settingsPath, program.scriptPath and
// program.scriptAttribute from it and SCRIPT_NAME.
void locateProgram(const char* programPath);

// Loads the settings, reads the request and decides the access and
// program.loggedIn; an admin's Preferences request then saves what it posts
// and reloads the settings. Returns the save's outcome, ok and not posted when
// none ran. Leaves the undecoded request text in `requestText`
// (kRequestTextLimit + 1 bytes), which the page may read; the caller wipes it.
SetupSave takeRequest(char* requestText);

// Takes the request and writes the whole response for it: the page its Action
// chooses, served as the page table says for the visitor's access.
void dispatchRequest();

// Writes the fixed "Access forbidden" response.
void writeAccessForbidden();
