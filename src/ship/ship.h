// Shipping the log lines to ClickHouse: every data line of every file the
// mask names, read by the scan's own readers (every format, "#Fields:" lines,
// compressed files, the time offset), becomes one row of the log table, sent
// in batches. A file is known by its content, not its name: the digest of its
// first lines (up to kIdentityBytes of them, fewer while it is shorter), so a
// rotated, renamed or compressed file is the file it was. Each row carries
// (server, file, line); before the first batch of a file in a run, ClickHouse
// is asked how far it holds that file, so a run killed anywhere is resumed by
// the next without a line lost or doubled. The state file beside the settings
// file ("<settings>.ship") only saves asking and re-reading: it is never
// ahead of ClickHouse, and a lost or broken one is rebuilt from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/formats.h"
#include "ship/clickhouse.h"

constexpr int kIdentityBytes = 4096;   // bytes of a file's first lines its digest covers at most
constexpr int kShipBatchLines = 100000;  // rows of one INSERT at most: far below the rows ClickHouse
                                         // forms into one block, so that a batch is written whole or not at all
constexpr std::size_t kShipBatchBytes = 32u << 20;  // bytes of one INSERT's rows at most

// Everything one run reads.
struct ShipInput {
    const char* logMask;       // the log files, as LogFileSet takes them
    LogFormat format;          // how their lines are written
    const char* settingsPath;  // the settings file: the state file is named after it, its own files are never read
    const char* programPath;   // the running program; may be null
    std::string server;        // the server's name in every row
    ClickHouseLink link;
    int batchLines = kShipBatchLines;  // rows per INSERT, 1 to kShipBatchLines
};

struct ShipResult {
    bool shipped = false;             // every file that could be read was shipped to its end
    std::uint64_t lines = 0;          // rows sent by this run
    int files = 0;                    // log files met
    std::vector<std::string> errors;  // what went wrong, one text each; a file that could not be read
                                      // leaves the others shipped, ClickHouse's failure stops the run
};

// Ships what ClickHouse does not hold yet; makes the table first when it is
// missing. Only one run per settings file goes at a time: a second one finds
// the state file locked and stops with an error.
ShipResult shipLogs(const ShipInput& input);

// The digest of `length` bytes that names a file: 64-bit FNV-1a.
std::uint64_t identityDigest(const char* bytes, std::size_t length);
