// The process-wide values of one request that the entry point and the
// dispatcher set and every other module reads.
#pragma once

#include <cstdint>

constexpr int kProgramPathLimit = 511;   // characters of argv[0] that count
constexpr int kScriptPathLimit = 1023;   // characters of SCRIPT_NAME kept
constexpr int kScriptAttributeBytes = 6 * kScriptPathLimit + 1;  // scriptPath with every character an entity

struct Program {
    char programPath[kProgramPathLimit + 1];   // argv[0] as the server gave it: the program's own file
    char settingsPath[kProgramPathLimit + 5];  // the program path with ".cfg"
    char scriptPath[kScriptPathLimit + 1];     // URL path that calls the program again
    char scriptAttribute[kScriptAttributeBytes];  // scriptPath escaped for an attribute value, as pages write it
    bool nonParsedHeaders;          // the program's file name begins with "nph-": answers carry their status line
    bool loggedIn;                  // hidden credential fields and reports, or the login block
    std::uint64_t totalLogBytes;    // total size of the log files (compressed ones as their data is taken to be), on report pages
    std::uint64_t plainLogBytes;    // the part of totalLogBytes that the plain files give
};

extern Program program;
