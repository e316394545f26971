// The ranges of a log set, cut at line starts, and the ordered running of jobs on worker threads.
#include "scan/ranges.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "platform/threads.h"

namespace {

constexpr std::size_t kBoundaryReadBytes = 4096;  // bytes read at a time to find the LF that ends a range
constexpr int kOpeningLinesRead = 64;             // "#" lines read at a file's start: a W3C head is a few

// The byte after the first LF at or after `offset`, or `size` when none comes before it.
std::uint64_t lineStartAfter(FileHandle file, std::uint64_t offset, std::uint64_t size) {
    char bytes[kBoundaryReadBytes];
    // A failed seek or read answers as if no LF were left: the planner then stops cutting, and the
    // rest of the file stays one range.
    if (!seekFile(file, offset)) return size;
    while (offset < size) {
        const long got = readFileBefore(file, bytes, sizeof bytes, size);
        if (got <= 0) return size;
        // With `offset` 4096 and the LF at i = 10, the next line starts at 4107.
        for (long i = 0; i < got; ++i)
            if (bytes[i] == '\n') return offset + static_cast<std::uint64_t>(i) + 1;
        offset += static_cast<std::uint64_t>(got);
    }
    return size;
}

// Moves `columns` by the "#Fields:" lines among the "#" lines that open the
// file, read as the scan reads them, and leaves the file to be rewound.
void readOpeningColumns(LogLineReader* reader, FileHandle file, int* columns) {
    rewindLogFile(reader, file);
    LogLineSpan line;
    for (int read = 0; read < kOpeningLinesRead && takeLogLine(reader, file, kLogLineLimit, &line) >= 0; ++read) {
        if (line.length < 1) continue;
        // The first data line ends the head, so a "#Fields:" line further down does not change
        // these columns.
        if (line.text[0] != '#') return;
        readFieldsLine(line.text, line.length, columns);
    }
}

}  // namespace

std::uint64_t listedLogBytes(const char* mask) {
    FoundFile found;
    DirSearch* search = mask ? findFirstFile(mask, &found) : nullptr;
    if (!search) return 0;
    std::uint64_t bytes = 0;
    // findFirstFile has already filled `found` with the first entry, so it is added before the
    // next is asked for.
    do {
        bytes += found.size;
    } while (findNextFile(search, &found));
    findClose(search);
    return bytes;
}

void planLogRanges(const char* mask, int piecesMax, std::uint64_t pieceBytes, const LogFormat& format,
                   const DatePeriod& period, const OwnFiles& own, LogLineReader* reader, char* path, int pathLimit,
                   RangePlan* plan) {
    LogFileSet files{mask};
    while (nextLogFile(&files, path, pathLimit) > 0) {
        const int index = static_cast<int>(plan->files.size());
        int error = 0;
        const FileHandle file = openLogFileUnlessOwn(reader, path, own, &error);
        const bool outside = file != kInvalidFile && logFileOutsidePeriod(reader, file, format, period);
        RangeFile entry{path, file != kInvalidFile, error, reader->compressed, outside, reader->end, {}};
        std::memcpy(entry.openingColumns, format.columns, sizeof entry.openingColumns);
        plan->files.push_back(entry);
        if (file == kInvalidFile || outside) {
            if (outside) closeLogFile(reader, file);
            // The empty range keeps the file present in the plan's order although none of its
            // lines are scanned; its size is not added to plan->bytes.
            plan->ranges.push_back(LogRange{index, 0, 0});
            continue;
        }
        plan->bytes += entry.size;
        std::uint64_t pieces = 1;
        if (!entry.compressed) {
            // A 3500-byte file with pieceBytes 1000 gives 3 pieces; a file smaller than pieceBytes
            // gives 0, raised to 1 below.
            pieces = entry.size / pieceBytes;
            if (pieces > static_cast<std::uint64_t>(piecesMax)) pieces = static_cast<std::uint64_t>(piecesMax);
            if (pieces < 1) pieces = 1;
        }
        // An uncut file is scanned from byte 0 and meets its own head lines, so only a cut one
        // needs its columns read ahead.
        if (pieces > 1 && format.kind == LogKind::kW3c && format.autoColumns)
            readOpeningColumns(reader, file, plan->files.back().openingColumns);
        std::uint64_t start = 0;
        for (std::uint64_t piece = 1; piece < pieces; ++piece) {
            // Dividing first keeps the product within the file's size. For 3500 bytes in 3 pieces
            // the shares end at 1166 and 2332, and the last range takes the remainder.
            const std::uint64_t share = entry.size / pieces * piece;
            // A long line carried the previous cut beyond this share, so the share adds no cut of
            // its own.
            if (share < start) continue;
            const std::uint64_t end = lineStartAfter(file, share, entry.size);
            // No line starts after this share; the rest, from `start` on, goes to the range added
            // behind the loop.
            if (end >= entry.size) break;
            plan->ranges.push_back(LogRange{index, start, end});
            start = end;
        }
        plan->ranges.push_back(LogRange{index, start, entry.size});
        closeLogFile(reader, file);
    }
    closeLogFiles(&files);
}

namespace {

constexpr int kWorkersMax = 256;  // worker threads of one run at most

// Shared by the calling thread and the workers: `next`, `handedBack`, `stopped` and `done` are
// read and written under `lock` once workers run, and `changed` signals both sides.
struct JobQueue {
    const OrderedJobs* jobs;
    std::mutex lock;
    std::condition_variable changed;
    int next = 0;         // the next job to begin
    int handedBack = 0;   // jobs taken by finish
    bool stopped = false;
    std::vector<char> done;  // by job: it has run
};

struct WorkerStart {
    JobQueue* queue;
    int worker;
};

void runWorker(void* started) {
    const WorkerStart& start = *static_cast<WorkerStart*>(started);
    JobQueue& queue = *start.queue;
    const OrderedJobs& jobs = *queue.jobs;
    for (;;) {
        int job;
        {
            std::unique_lock<std::mutex> held(queue.lock);
            queue.changed.wait(held, [&] {
                // With `ahead` 4 and 2 jobs handed back, jobs 2 to 5 may begin and job 6 waits. An
                // `ahead` of 0 would let no job begin, and the calling thread would wait forever.
                return queue.stopped || queue.next == jobs.count || queue.next < queue.handedBack + jobs.ahead;
            });
            if (queue.stopped || queue.next == jobs.count) return;
            job = queue.next++;
        }
        // Run without the lock, so that jobs overlap; the number taken under the lock belongs to
        // this worker alone.
        jobs.run(jobs.context, job, start.worker);
        {
            std::lock_guard<std::mutex> held(queue.lock);
            queue.done[static_cast<std::size_t>(job)] = 1;
        }
        // Workers and the calling thread wait on the same condition, so waking just one could pick
        // a worker that still cannot go on and leave the calling thread asleep.
        queue.changed.notify_all();
    }
}

}  // namespace

void runOrderedJobs(const OrderedJobs& jobs) {
    JobQueue queue;
    queue.jobs = &jobs;
    queue.done.assign(static_cast<std::size_t>(jobs.count), 0);
    const int wanted = jobs.threads < kWorkersMax ? jobs.threads : kWorkersMax;
    WorkerStart starts[kWorkersMax];
    WorkerThread* threads[kWorkersMax];
    int started = 0;
    for (int worker = 0; worker < wanted; ++worker) {
        // The thread keeps a pointer to this entry, so it lies in an array that outlives the
        // thread, not in a loop variable.
        starts[started] = WorkerStart{&queue, started};
        threads[started] = startThread(runWorker, &starts[started]);
        if (!threads[started]) break;
        ++started;
    }
    // Without workers each job is run and finished in turn, which keeps the order without the
    // queue.
    if (started == 0) {
        for (int job = 0; job < jobs.count; ++job) {
            jobs.run(jobs.context, job, 0);
            if (!jobs.finish(jobs.context, job)) break;
        }
        return;
    }
    for (int job = 0; job < jobs.count; ++job) {
        {
            std::unique_lock<std::mutex> held(queue.lock);
            // Waits for this very job: later ones may be done earlier, but stay unfinished until
            // their turn.
            queue.changed.wait(held, [&] { return queue.done[static_cast<std::size_t>(job)] != 0; });
        }
        // Called outside the lock, so workers can take and complete jobs meanwhile.
        const bool going = jobs.finish(jobs.context, job);
        {
            std::lock_guard<std::mutex> held(queue.lock);
            // Moves the window on by one job, which may release a waiting worker; a stop makes
            // workers leave before taking another job, while running jobs complete.
            queue.handedBack = job + 1;
            queue.stopped = !going;
        }
        queue.changed.notify_all();
        if (!going) break;
    }
    // The workers use `queue` and `starts` on this stack frame and the caller's context, so all
    // must have ended before the return, after a stop too.
    for (int worker = 0; worker < started; ++worker) joinThread(threads[worker]);
}
