// The request's top-level flow: settings, parameters and access, then exactly
// one page chosen from the Action — a report framed by the page head and foot,
// Preferences, a log deletion page, or "Access forbidden".
#pragma once

// Keeps the program's own path (argv[0], may be null) in program.programPath
// and derives program.settingsPath, program.scriptPath and
// program.scriptAttribute from it and SCRIPT_NAME.
void locateProgram(const char* programPath);

// Writes the whole response for the current request.
void dispatchRequest();

// Writes the fixed "Access forbidden" response.
void writeAccessForbidden();
