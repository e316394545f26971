// The scan on threads: the workers' range scans, the partial tables and their merge in range order.
#include "scan/threaded_scan.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "scan/filters.h"
#include "scan/ranges.h"
#include "scan/visitors.h"

// The scan on threads. The ranges of the log set (ranges.h) are scanned by
// worker threads, each into a partial table and filter state of its own, and
// merged into the caller's table in range order. A partial table has the
// caller's capacity, so one that never filled holds every pair of its lines
// with their counts; taking its rows in their order, each adding its count to
// the merged row of its pair or, while the merged table has room, becoming a
// new row at its end, leaves the merged table as the scan of those lines
// would: a pair meets the same table at its first line either way. A range
// whose partial filled may have dropped pairs the merged table has room for,
// so it is scanned again, into the merged table itself.
//
// A range inside a W3C file with "#Fields:" lines is scanned with the columns
// the file's opening lines set (RangeFile.openingColumns), as the header block
// of most files stands at their start. The merge, taking the ranges in order,
// knows the columns truly in force at each one's start (those of the last
// "#Fields:" line before it), and a range whose lines were read with other
// columns is scanned again into the merged table, as one whose partial filled.
namespace {

constexpr int kRangesPerThread = 1;       // pieces of a plain file per thread: more would add to the merge's work
constexpr int kRangesAheadPerThread = 2;  // ranges scanned and not merged at most, per thread: bounds the partials' memory

// What the merge needs of a partial row beside its texts, kept from the
// partial's index so the worker that counted the row pays for it, not the merge.
struct PartialKeys {
    std::uint32_t hash;
    std::uint8_t length1;
    std::uint8_t length2;
    bool folds;  // folding changes the texts
};

// One table's partial of a range.
struct RangePart {
    TallyTable table;    // absent once merged, and for a table the scan does not count
    std::vector<PartialKeys> keys;  // by row; empty once merged
    std::uint32_t rows;  // used rows
    bool full;           // it filled (or was never made): the range is scanned again for this table
};

struct RangeScan {
    RangePart parts[kScanTables];  // by table
    FilterState filters;           // the range's filter state, when the scan has one
    bool hasFilters;
    std::uint64_t inflatedBytes;
    char damage[kLogDamageBytes];  // the compressed file's damage, as the reader gave it
    int startColumns[kRoleCount];  // the W3C columns its lines began with
    bool fieldsRead;               // a "#Fields:" line among its lines set endColumns
    int endColumns[kRoleCount];
};

struct ThreadedScan {
    ScanWork* merged;                     // the caller's table, its index and its reader
    const ScanColumns* columns;           // with the caller's filter state
    bool plain;
    RangePlan plan;
    std::vector<RangeScan> scans;         // by range
    std::vector<ScanWork*> workers;       // by worker; null when its memory could not be had
    ScanResult* result;
    bool visitors;                        // the filter state keeps visitor sets
    std::uint64_t holds;                  // the date holds of the ranges merged
    std::vector<std::string> visitorRows; // key1, key2 of each date the merged sets took, in that order
    int lastFile;                         // the file of the range merged last
    int columnsInForce[kRoleCount];       // W3C: the columns in force after the ranges merged of that file
    bool gaveUp;                          // the visitor rows cannot be merged exactly: one thread scans
};

ScanWork* makeWorker(const ScanWork& model) {
    ScanWork* work = new (std::nothrow) ScanWork;
    if (!work) return nullptr;
    for (TableTally& tally : work->tallies) tally = TableTally{nullptr, TallyIndex{}, {{}, 0}};
    work->formatted = model.formatted;
    work->period = model.period;
    work->robotTest.robots = model.robotTest.robots;
    work->robotTest.agentField = model.robotTest.agentField;
    work->robotTest.agentToEnd = model.robotTest.agentToEnd;
    if (work->robotTest.robots)
        for (AgentVerdict& verdict : work->robotTest.verdicts) verdict.length = 0;
    return work;
}

// Scans the lines of one range into the work's table, starting with the W3C
// columns `startColumns`; the compressed file's inflated bytes and damage, and
// the columns its "#Fields:" lines left in force, go into `out`.
void scanRangeLines(ScanWork& work, const ScanColumns& columns, bool plain, const LogRange& range,
                    const RangeFile& file, const int* startColumns, RangeScan& out) {
    std::memcpy(out.startColumns, startColumns, sizeof out.startColumns);
    if (!file.opened || file.outsidePeriod) return;
    const FileHandle handle = openLogFile(&work.reader, file.path.c_str(), nullptr);
    if (handle == kInvalidFile) return;
    if (work.reader.compressed) {
        rewindLogFile(&work.reader, handle);
    } else {
        skipLogData(&work.reader, handle, range.start);
        if (range.end < work.reader.end) work.reader.end = range.end;
    }
    FieldBuffers fieldBuffers;
    scanOpenFile(work, columns, plain, handle, startColumns, fieldBuffers);
    out.fieldsRead = work.formatted.fieldsRead;
    std::memcpy(out.endColumns, work.formatted.lineColumns, sizeof out.endColumns);
    if (work.reader.compressed) out.inflatedBytes = work.reader.dataBytes;
    std::memcpy(out.damage, work.reader.damage, sizeof out.damage);
    closeLogFile(&work.reader, handle);
}

void scanRange(void* context, int job, int worker) {
    ThreadedScan& scan = *static_cast<ThreadedScan*>(context);
    RangeScan& out = scan.scans[static_cast<std::size_t>(job)];
    for (RangePart& part : out.parts) part.full = true;
    ScanWork* work = scan.workers[static_cast<std::size_t>(worker)];
    if (!work) return;
    for (int t = 0; t < kScanTables; ++t)
        if (scan.columns->counted[t] &&
            !allocateTallyTable(&out.parts[t].table, scan.merged->tallies[t].table->capacity))
            return;
    ScanColumns columns = *scan.columns;
    if (columns.state) {
        out.hasFilters = true;
        if (!makeSiblingState(*columns.state, &out.filters)) return;
        columns.state = &out.filters;
    }
    for (int t = 0; t < kScanTables; ++t) work->tallies[t].table = columns.counted[t] ? &out.parts[t].table : nullptr;
    const LogRange& range = scan.plan.ranges[static_cast<std::size_t>(job)];
    const RangeFile& file = scan.plan.files[static_cast<std::size_t>(range.file)];
    scanRangeLines(*work, columns, scan.plain, range, file,
                   range.start == 0 ? work->formatted.format.columns : file.openingColumns, out);
    countPendingPairs(*work);
    for (int t = 0; t < kScanTables; ++t) {
        TableTally& tally = work->tallies[t];
        if (!tally.table) continue;
        RangePart& part = out.parts[t];
        TallyIndex& index = tally.index;
        for (std::uint32_t row = 0; row < index.rows; ++row) part.table.rows[row].count = index.entries[row].count;
        part.keys.resize(index.rows);
        for (std::uint32_t row = 0; row < index.rows; ++row)
            part.keys[row] =
                PartialKeys{0, index.entries[row].length1, index.entries[row].length2, index.entries[row].apart};
        for (std::uint32_t at = 0; index.slots && at < index.size; ++at)
            if (index.slots[at].row) part.keys[index.slots[at].row - 1].hash = index.slots[at].hash;
        part.rows = index.rows;
        // A partial that lost a pair for want of memory is scanned again, as a full one is.
        part.full = index.rows >= part.table.capacity || index.memoryShort;
        releaseIndex(index);
        tally.table = nullptr;
    }
}

void freeRangeScan(RangeScan& part) {
    for (RangePart& table : part.parts) {
        freeTallyTable(&table.table);
        std::vector<PartialKeys>().swap(table.keys);
    }
    if (part.hasFilters) releaseFilterState(&part.filters);
    part.hasFilters = false;
}

// The partial's rows are counted a batch at a time, their slots fetched into
// the cache first, as the scan counts its lines; the batch is the queue of
// pending pairs, empty between ranges.
void mergeRows(TableTally& merged, const RangePart& part) {
    KeyPair batch[kPendingPairs];
    std::uint32_t hashes[kPendingPairs];
    for (std::uint32_t first = 0; first < part.rows; first += kPendingPairs) {
        const std::uint32_t count = part.rows - first < kPendingPairs ? part.rows - first : kPendingPairs;
        for (std::uint32_t i = 0; i < count; ++i) {
            const TallyRecord& record = part.table.rows[first + i];
            // Texts of the key store may be read a word at a time.
            const PartialKeys& keys = part.keys[first + i];
            batch[i] = KeyPair{tallyKey(part.table, record.key1), keys.length1, tallyKey(part.table, record.key2),
                               keys.length2};
            hashes[i] = keys.hash;
            prefetchSlot(merged.index, hashes[i]);
        }
        // As countPendingPairs: all entries are fetched before any entry is read for its keys.
        const TallyIndex& index = merged.index;
        const RowEntry* entries[kPendingPairs];
        for (std::uint32_t i = 0; index.slots && i < count; ++i) {
            const IndexSlot& slot = index.slots[hashes[i] & (index.size - 1)];
            entries[i] = slot.row ? &index.entries[slot.row - 1] : nullptr;
            if (entries[i]) __builtin_prefetch(entries[i]);
        }
        for (std::uint32_t i = 0; index.slots && i < count; ++i)
            if (entries[i]) __builtin_prefetch(foldedKeys(merged, *entries[i]));
        for (std::uint32_t i = 0; i < count; ++i)
            countPair(merged, batch[i], hashes[i], part.table.rows[first + i].count,
                      part.keys[first + i].folds ? PairFolding::kFolds : PairFolding::kKeeps);
    }
}

bool sameColumns(const int* one, const int* other) {
    return std::memcmp(one, other, kRoleCount * sizeof *one) == 0;
}

// The visitor sets of a range join the merged ones, and the dates they take
// are noted in order; their rows are made at the end, when the dates held are
// known. False when the single scan's table could have filled with dates, and
// when some line counted without the sets (a part of a W3C file without the
// address column): its row counts more than the sets do.
bool mergeVisitorRange(ThreadedScan& scan, const RangeScan& range) {
    const RangePart& part = range.parts[0];
    if (part.full || !sameColumns(range.startColumns, scan.columnsInForce)) return false;
    scan.holds += visitorDateHolds(range.filters);
    if (scan.holds > scan.merged->tallies[0].table->capacity) return false;
    std::uint64_t lines = 0;
    for (std::uint32_t row = 0; row < part.rows; ++row) lines += part.table.rows[row].count;
    if (lines != visitorsCounted(range.filters)) return false;
    for (std::uint32_t row = 0; row < part.rows; ++row) {
        const TallyRecord& record = part.table.rows[row];
        if (mergeVisitorDate(scan.columns->state, range.filters, tallyKey(part.table, record.key1)) != 2) continue;
        scan.visitorRows.emplace_back(tallyKey(part.table, record.key1));
        scan.visitorRows.emplace_back(tallyKey(part.table, record.key2));
    }
    return true;
}

bool mergeRange(void* context, int job) {
    ThreadedScan& scan = *static_cast<ThreadedScan*>(context);
    RangeScan& part = scan.scans[static_cast<std::size_t>(job)];
    const LogRange& range = scan.plan.ranges[static_cast<std::size_t>(job)];
    const RangeFile& file = scan.plan.files[static_cast<std::size_t>(range.file)];
    FilterState* state = scan.columns->state;
    const RangeScan* done = &part;
    RangeScan again{};
    if (range.file != scan.lastFile)
        std::memcpy(scan.columnsInForce, scan.merged->formatted.format.columns, sizeof scan.columnsInForce);
    // The sums come from the first table's filters: from the partial unless they run again.
    bool sumsFromPartial = part.hasFilters && !part.parts[0].full;
    if (scan.visitors) {
        if (!mergeVisitorRange(scan, part)) {
            scan.gaveUp = true;
            freeRangeScan(part);
            return false;
        }
    } else {
        // A range is scanned again for the tables whose partials filled, and
        // the caller's state takes its sums directly; the others are merged.
        // Lines read with other columns than those in force are read again for every table.
        const bool columnsWrong = !sameColumns(part.startColumns, scan.columnsInForce);
        sumsFromPartial = sumsFromPartial && !columnsWrong;
        ScanColumns filled = *scan.columns;
        bool scansAgain = false;
        for (int t = 0; t < kScanTables; ++t) {
            filled.counted[t] = filled.counted[t] && (part.parts[t].full || columnsWrong);
            scansAgain = scansAgain || filled.counted[t];
        }
        for (int t = 0; t < kScanTables; ++t)
            if (scan.columns->counted[t] && !filled.counted[t]) mergeRows(scan.merged->tallies[t], part.parts[t]);
        if (scansAgain) {
            scanRangeLines(*scan.merged, filled, scan.plain, range, file, scan.columnsInForce, again);
            countPendingPairs(*scan.merged);
            done = &again;
        }
    }
    if (sumsFromPartial) state->byteTotal += part.filters.byteTotal;
    if (done->fieldsRead) std::memcpy(scan.columnsInForce, done->endColumns, sizeof scan.columnsInForce);
    ScanResult& result = *scan.result;
    result.inflatedBytes += done->inflatedBytes;
    if (!file.opened) result.errors.push_back(LogFileError{file.path, file.error});
    if (done->damage[0]) result.errors.push_back(LogFileError{file.path, 0, done->damage});
    if (range.file != scan.lastFile) ++result.fileCount;
    scan.lastFile = range.file;
    freeRangeScan(part);
    return true;
}


}  // namespace

bool scanOnThreads(ScanWork& work, const ScanColumns& columns, bool plain, const ScanInput& input,
                   ScanResult& result) {
    int threads = input.threads < kScanThreadsMax ? input.threads : kScanThreadsMax;
    if (threads < 2) return false;
    const std::uint64_t pieceBytes = input.rangeBytes > 0 ? input.rangeBytes : 1;
    if (listedLogBytes(input.logMask) < 2 * pieceBytes) return false;
    ThreadedScan scan{};
    scan.merged = &work;
    scan.columns = &columns;
    scan.plain = plain;
    scan.result = &result;
    scan.lastFile = -1;
    planLogRanges(input.logMask, threads * kRangesPerThread, pieceBytes, input.format, work.period,
                  work.own, &work.reader, work.path, kScanPathLimit, &scan.plan);
    const std::size_t count = scan.plan.ranges.size();
    if (count < 2 || scan.plan.bytes < 2 * pieceBytes) return false;
    if (static_cast<std::size_t>(threads) > count) threads = static_cast<int>(count);
    scan.scans.assign(count, RangeScan{});
    // Made before the threads start: the merge's own scans change the model.
    for (int worker = 0; worker < threads; ++worker) scan.workers.push_back(makeWorker(work));
    FilterState* state = columns.state;
    scan.visitors = state && state->visitors;
    const std::uint64_t byteTotal = state ? state->byteTotal : 0;
    runOrderedJobs(OrderedJobs{static_cast<int>(count), threads, threads * kRangesAheadPerThread, &scan, scanRange,
                               mergeRange});
    for (ScanWork* worker : scan.workers) delete worker;
    for (RangeScan& part : scan.scans) freeRangeScan(part);
    if (scan.gaveUp) {
        result = ScanResult{};
        state->byteTotal = byteTotal;
        emptyVisitorTable(state);
        return false;
    }
    for (std::size_t at = 0; at + 1 < scan.visitorRows.size(); at += 2) {
        const std::string& key1 = scan.visitorRows[at];
        const std::string& key2 = scan.visitorRows[at + 1];
        const long visitors = visitorCountOf(*state, key1.c_str());
        if (visitors < 1) continue;
        // Copied first: a text is read a word at a time, past its end.
        PendingPair pair{0, key1.size(), key2.size(), {}};
        std::memcpy(pair.text, key1.c_str(), key1.size() + 1);
        std::memcpy(pair.text + key1.size() + 1, key2.c_str(), key2.size() + 1);
        const KeyPair keys = pendingKeys(pair);
        countPair(work.tallies[0], keys, hashPair(keys), static_cast<std::uint32_t>(visitors));
    }
    return true;
}
