// The log set cut into ranges that threads may scan apart, and the running of
// numbered jobs on threads with each job handed back in order. A plain file is
// cut at line starts, so that every line lies in exactly one range; a
// compressed file, whose data cannot be entered in the middle, is one range.
// A range inside a W3C file with "#Fields:" lines cannot know the columns in
// force at its start before the ranges ahead of it are read, so the plan gives
// it the columns the file's opening lines set, which the merge checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/logfiles.h"
#include "scan/period.h"

// One file of the log set, as the plan met it.
struct RangeFile {
    std::string path;       // as the enumeration gave it
    bool opened;            // it opened as a log file; when not, `error` is the open's code
    int error;
    bool compressed;        // gzip data: one range for the whole file
    bool outsidePeriod;     // logFileOutsidePeriod passes over it: one range of no bytes
    std::uint64_t size;     // bytes at its open
    int openingColumns[kRoleCount];  // the columns in force after the file's opening "#" lines: the
                                     // columns a range that starts inside the file takes to be in force
};

// One range: the lines of file `file` that begin at `start` or after and
// before `end`. `start` is 0 or the byte after an LF; `end` is the byte after
// an LF or the file's size at the plan's open, so a range reads no further than
// the single scan would. A file that did not open has one range of no bytes.
struct LogRange {
    int file;  // into RangePlan.files
    std::uint64_t start;
    std::uint64_t end;
};

struct RangePlan {
    std::vector<RangeFile> files;  // in the order the enumeration gives them
    std::vector<LogRange> ranges;  // in file order, then byte order
    std::uint64_t bytes = 0;       // the files' sizes on disk, compressed ones as they are stored
};

// The sizes on disk of every entry `mask` matches, from the directory alone:
// nothing is opened, so a log set too small to be cut costs its scan no
// opening more, and the scan reads each file to its size at the scan's open.
std::uint64_t listedLogBytes(const char* mask);

// Plans the ranges of every file `mask` matches (nextLogFile's enumeration,
// opened by openLogFile through `reader`, each closed again). A plain file is
// cut into at most `piecesMax` ranges of about equal size, none
// smaller than `pieceBytes` (1 or more); a range ends at the first LF at or after
// its share's end, and a line longer than a share makes the ranges it spans one.
// A file whose lines all lie outside `period` (logFileOutsidePeriod, read in
// `format`) is one range of no bytes, and so is one of the program's `own`
// files, which does not open. A file's opening columns are the format's, moved
// by the "#Fields:" lines among the "#" lines that open a cut file of a W3C
// format with autoColumns. `path` (pathLimit + 1 bytes) is the enumeration's
// buffer.
void planLogRanges(const char* mask, int piecesMax, std::uint64_t pieceBytes, const LogFormat& format,
                   const DatePeriod& period, const OwnFiles& own, LogLineReader* reader, char* path, int pathLimit,
                   RangePlan* plan);

// Numbered jobs, run on worker threads and handed back to the calling thread
// one by one in job order.
struct OrderedJobs {
    int count;    // jobs 0 to count - 1
    int threads;  // worker threads to start, 1 or more
    int ahead;    // jobs begun and not yet handed back at most, 1 or more: bounds what they hold
    void* context;
    // Runs job `job` on the worker numbered `worker` (0 to threads - 1); a
    // worker runs one job at a time.
    void (*run)(void* context, int job, int worker);
    // Takes the finished job `job` on the calling thread, every job before it
    // taken already; false stops the jobs: those not begun never run.
    bool (*finish)(void* context, int job);
};

// Runs the jobs and returns when every begun one has ended. When the system
// gives fewer threads the jobs run on those; when it gives none, on the
// calling thread as worker 0.
void runOrderedJobs(const OrderedJobs& jobs);
