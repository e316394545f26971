// The scan on one thread: the working records of one scan (its columns, its
// robot test, its reader and the tallies of its tables), which the scan on
// threads copies for its workers, and the line loop both run over an open log
// file; line_scan.cpp also defines scanLogs (tally.h). Included by the scan's
// own files only.
#pragma once

#include "platform/own_files.h"
#include "scan/columns.h"
#include "scan/fields.h"
#include "scan/formats.h"
#include "scan/logfiles.h"
#include "scan/period.h"
#include "scan/tally.h"
#include "scan/tally_index.h"

constexpr int kScanPathLimit = 2047;   // characters of a log file's path
constexpr int kScanLineLimit = 16382;  // characters of a log line that count
static_assert(kScanLineLimit <= kLogLineLimit, "the reader delivers lines this long");
static_assert(kScanLineLimit <= kWalkLineLimit && kWalkLineSlack <= kLogLineSlack,
              "a field walk can read what the reader delivers");
constexpr int kScanColumnsMax = 3;  // columns of one scan
static_assert(kKeyLimit < kFieldLimit, "a key is cut from a field");

// The columns of one scan, as scanLogs was given them. Kept apart from the
// ScanWork, whose memory the reader's and the filters' calls may reach, so
// that the compiler holds them in registers across those calls.
struct ScanColumns {
    int fields[kScanColumnsMax];       // field numbers, in column order
    FieldFilter filters[kScanColumnsMax];
    int count;                         // columns used: 1 to 3
    bool secondKey;                    // column 2 is used and gives key2
    bool counted[kScanTables];         // which tables this scan counts; the second only with its column
    int secondField;                   // the second table's key column
    FieldFilter secondFilter;
    char separator;                    // between the fields of a line
    FilterState* state;                // handed to every filter
};

// The robot test of a scan, apart from the columns so that a scan without it
// carries nothing more through its loop.
// Logs repeat a few agents over and over, so each verdict is kept by the
// agent's text in a small table that a line's agent replaces when it is new.
constexpr int kAgentVerdictSlots = 512;  // a power of two
constexpr int kAgentVerdictText = 255;   // longest agent kept with its verdict
struct AgentVerdict {
    int length;  // of text; 0: a free slot
    bool robot;
    char text[kAgentVerdictText];
};

struct RobotTest {
    const char* robots;  // the robot markers; null: the lines are not judged by their agent
    int agentField;      // the plain scan's user-agent field
    bool agentToEnd;     // the plain scan's agent runs to the end of the line
    AgentVerdict verdicts[kAgentVerdictSlots];
};

// The roles of a scan that reads more than fixed W3C columns: the NCSA lines,
// the "#Fields:" columns, the time offset.
struct FormattedColumns {
    LogFormat format;
    ScanRole roles[kScanColumnsMax];  // in column order, as in ScanColumns
    bool needsField[kScanColumnsMax]; // a line without the column's field is not counted: key1, a
                                      // keyed key2 and the test column
    ScanRole secondRole;              // the second table's key column
    bool wantsAgent;                  // a column reads the user agent
    int lineColumns[kRoleCount];      // W3C: each role's field for the lines in hand; set at each file or range
    bool fieldsRead;                  // a "#Fields:" line set lineColumns since they were set
};

// What one scan works with, beside the caller's table: made when it starts and
// released when it ends, so scans of different tables run side by side.
struct ScanWork {
    LogLineReader reader;
    TableTally tallies[kScanTables];
    FormattedColumns formatted;
    RobotTest robotTest;
    DatePeriod period;  // the scan's period; bounding nothing, it tests no line
    OwnFiles own;       // the program's own files, which the scan does not read
    char path[kScanPathLimit + 1];
};

// The scan's field buffers, one per column, handed to the filters.
using FieldBuffers = char[kScanColumnsMax][kFieldBufferBytes];

// Counts the queued pairs of every table the work counts into.
void countPendingPairs(ScanWork& work);

// Reads the lines of the open file from where its reader stands into the
// work's tables: `plain` takes the loop over fixed W3C columns, otherwise each
// line is split as its format says, the W3C columns in force at the first
// line being `startColumns` (kRoleCount of them).
void scanOpenFile(ScanWork& work, const ScanColumns& columns, bool plain, FileHandle file,
                  const int* startColumns, FieldBuffers& fieldBuffers);
