// The scan on one thread: the plain and the formatted line loops, the robot test, the walk over the files, and scanLogs.
#include "scan/line_scan.h"

#include <cstring>
#include <new>

#include "scan/patterns.h"
#include "scan/tally.h"
#include "scan/threaded_scan.h"

namespace {

// Copies a located field into its buffer, cut to the field limit; false when
// the line has no such field.
bool takeField(const FieldSpan& span, char* buffer) {
    if (span.length < 1) return false;
    const int length = span.length < kFieldLimit ? span.length : kFieldLimit;
    std::memcpy(buffer, span.text, static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return true;
}

// Whether the user agent lies behind every other column of the format:
// servers that write it unescaped into a space-separated line put it last,
// and its words then run to the end of the line.
bool agentRunsToEnd(const int* columns) {
    const int agent = columns[static_cast<int>(ScanRole::kUserAgent)];
    for (int role = 0; role < kRoleCount; ++role)
        if (columns[role] > agent) return false;
    return true;
}

// Whether the agent holds one of the test's robot markers.
bool isRobotAgent(RobotTest& test, const char* agent) {
    const std::size_t length = std::strlen(agent);
    if (length == 0 || length > kAgentVerdictText) return matchesAnyPattern(agent, test.robots) != nullptr;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(agent[i])) * 16777619u;
    AgentVerdict& slot = test.verdicts[hash & (kAgentVerdictSlots - 1)];
    if (slot.length == static_cast<int>(length) && std::memcmp(slot.text, agent, length) == 0) return slot.robot;
    slot.length = static_cast<int>(length);
    std::memcpy(slot.text, agent, length);
    slot.robot = matchesAnyPattern(agent, test.robots) != nullptr;
    return slot.robot;
}

// Whether the W3C line's user agent in field `column` holds a robot marker;
// `buffer` (kFieldBufferBytes) takes the agent. A line without the field is no robot's.
bool isRobotLine(RobotTest& test, FieldWalk* walk, int column, bool toEnd, const LogLineSpan& line,
                 char* buffer) {
    if (column < 0) return false;
    FieldSpan span = walkToField(walk, column);
    if (span.length < 1) return false;
    if (toEnd) span.length = static_cast<int>(line.text + line.length - span.text);
    takeField(span, buffer);
    return isRobotAgent(test, buffer);
}


// Queues the pair of the line's accepted keys for counting; the queue keeps
// a copy, so the buffers may take the next table's column at once.
void countLineKeys(TableTally& tally, bool secondKey, FieldBuffers& fieldBuffers) {
    const KeyPair keys{fieldBuffers[0], boundedLength(fieldBuffers[0], kKeyLimit), fieldBuffers[1],
                       secondKey ? boundedLength(fieldBuffers[1], kKeyLimit) : 0};
    PendingPair& pair = nextPendingPair(tally);
    pair.hash = hashPair(keys, pair.text);
    pair.length1 = keys.length1;
    pair.length2 = keys.length2;
    prefetchSlot(tally.index, pair.hash);
}

// Whether the plain line's columns accept it: each taken into its buffer and
// filtered in column order, each only once those before it accepted.
[[gnu::always_inline]] inline bool plainColumnsAccept(FieldWalk& walk, const int* fields, const FieldFilter* filters,
                                                      int count, FilterState* state, FieldBuffers& fieldBuffers) {
    for (int column = 0; column < count; ++column) {
        char* buffer = fieldBuffers[column];
        if (!takeField(walkToField(&walk, fields[column]), buffer)) return false;
        const FieldFilter filter = filters[column];
        if (filter && filter(buffer, state) < 1) return false;
        if (column == 0 && !buffer[0]) return false;
    }
    return true;
}

// The loop without the robot test is the common case and is compiled apart.
template <bool kJudgesAgents>
void scanLine(ScanWork& work, const ScanColumns& columns, FieldBuffers& fieldBuffers, const LogLineSpan& line) {
    if (line.length < 1 || line.text[0] == '#') return;
    // Each field is found only once the columns before it have accepted the line.
    FieldWalk walk;
    beginFieldWalk(line.text, line.length, columns.separator, &walk);
    if constexpr (kJudgesAgents) {
        RobotTest& test = work.robotTest;
        if (isRobotLine(test, &walk, test.agentField, test.agentToEnd, line, fieldBuffers[0])) return;
    }
    if (columns.counted[0] &&
        plainColumnsAccept(walk, columns.fields, columns.filters, columns.count, columns.state, fieldBuffers))
        countLineKeys(work.tallies[0], columns.secondKey, fieldBuffers);
    if (columns.counted[1] &&
        plainColumnsAccept(walk, &columns.secondField, &columns.secondFilter, 1, columns.state, fieldBuffers))
        countLineKeys(work.tallies[1], false, fieldBuffers);
}

// One line of a formatted scan, split as its format says.
struct LineTexts {
    const FormattedColumns* columns;
    FieldWalk walk;  // W3C
    NcsaLine ncsa;   // NCSA
};

// The text of `role` in the line, into `out` (kFieldBufferBytes): 1 with the
// text, which may be empty; 0 when the role has no field in this part of the
// file; -1 when the line ends before the role's field.
int takeRoleText(LineTexts& line, ScanRole role, char* out) {
    const FormattedColumns& columns = *line.columns;
    if (columns.format.kind != LogKind::kW3c) {
        const NcsaLine& ncsa = line.ncsa;
        switch (role) {
            case ScanRole::kDate: std::memcpy(out, ncsa.date, sizeof ncsa.date); return 1;
            case ScanRole::kTime: std::memcpy(out, ncsa.time, sizeof ncsa.time); return 1;
            case ScanRole::kClient: copyNcsaText(ncsa.client, out); return 1;
            case ScanRole::kUrl: copyNcsaText(ncsa.url, out); return 1;
            case ScanRole::kStatus: copyNcsaText(ncsa.status, out); return 1;
            case ScanRole::kBytes: copyNcsaText(ncsa.bytes, out); return 1;
            // A common line among combined ones ends before them.
            case ScanRole::kReferer: copyNcsaText(ncsa.referer, out); return ncsa.referer.length > 0 ? 1 : -1;
            case ScanRole::kUserAgent: copyNcsaText(ncsa.agent, out); return ncsa.agent.length > 0 ? 1 : -1;
            case ScanRole::kNone: return 0;
        }
        return 0;
    }
    const int column = columns.lineColumns[static_cast<int>(role)];
    if (column < 0) return 0;
    return takeField(walkToField(&line.walk, column), out) ? 1 : -1;
}

// The date and time of the line moved by the offset, into the two buffers;
// false when the line gives either of them no text of its form.
bool takeShiftedDateTime(LineTexts& line, char* date, char* time) {
    return takeRoleText(line, ScanRole::kDate, date) > 0 && takeRoleText(line, ScanRole::kTime, time) > 0 &&
           shiftDateTime(date, time, line.columns->format.offsetMinutes);
}

// Whether the line's date, as the date column shows it (`shiftedDate` when
// the offset moved it), lies in the period; `buffer` (kFieldBufferBytes) takes the date.
bool lineInPeriod(LineTexts& line, const char* shiftedDate, const DatePeriod& period, char* buffer) {
    if (shiftedDate) return dateInPeriod(period, shiftedDate);
    return takeRoleText(line, ScanRole::kDate, buffer) > 0 && dateInPeriod(period, buffer);
}

// Whether the formatted line's columns accept it, as plainColumnsAccept
// judges, with the date and time moved by the offset when `shifted[0]` is
// there (`shifted[1]` the time) and the roles without a field in this part of
// the file: a column that needs its field rejects the line, any other reads
// as empty, its filter not run.
bool formattedColumnsAccept(LineTexts& texts, const ScanRole* roles, const FieldFilter* filters, int count,
                            const bool* needsField, const char* const* shifted, FilterState* state,
                            FieldBuffers& fieldBuffers) {
    for (int column = 0; column < count; ++column) {
        char* buffer = fieldBuffers[column];
        const ScanRole role = roles[column];
        int taken;
        if (shifted[0] && (role == ScanRole::kDate || role == ScanRole::kTime)) {
            const char* text = role == ScanRole::kDate ? shifted[0] : shifted[1];
            std::memcpy(buffer, text, std::strlen(text) + 1);
            taken = 1;
        } else {
            taken = takeRoleText(texts, role, buffer);
        }
        if (taken < 0) return false;
        if (taken == 0) {
            if (needsField[column]) return false;
            buffer[0] = '\0';
            continue;
        }
        const FieldFilter filter = filters[column];
        if (filter && filter(buffer, state) < 1) return false;
        if (column == 0 && !buffer[0]) return false;
    }
    return true;
}

void scanFormattedLine(ScanWork& work, const ScanColumns& columns, FieldBuffers& fieldBuffers,
                       const LogLineSpan& line) {
    FormattedColumns& formatted = work.formatted;
    const bool w3c = formatted.format.kind == LogKind::kW3c;
    if (line.length < 1) return;
    if (line.text[0] == '#') {
        if (w3c && formatted.format.autoColumns && readFieldsLine(line.text, line.length, formatted.lineColumns))
            formatted.fieldsRead = true;
        return;
    }
    LineTexts texts;
    texts.columns = &formatted;
    if (w3c)
        beginFieldWalk(line.text, line.length, columns.separator, &texts.walk);
    else if (!parseNcsaLine(line.text, line.length, formatted.wantsAgent, &texts.ncsa))
        return;
    if (work.robotTest.robots) {
        char* agent = fieldBuffers[0];
        if (w3c) {
            const int* lineColumns = formatted.lineColumns;
            if (isRobotLine(work.robotTest, &texts.walk, lineColumns[static_cast<int>(ScanRole::kUserAgent)],
                            agentRunsToEnd(lineColumns), line, agent))
                return;
        } else if (takeRoleText(texts, ScanRole::kUserAgent, agent) > 0 && isRobotAgent(work.robotTest, agent)) {
            return;
        }
    }
    char shiftedDate[kFieldBufferBytes];
    char shiftedTime[kFieldBufferBytes];
    const bool shifted = formatted.format.offsetMinutes != 0 && takeShiftedDateTime(texts, shiftedDate, shiftedTime);
    if (periodBounds(work.period) && !lineInPeriod(texts, shifted ? shiftedDate : nullptr, work.period, fieldBuffers[0]))
        return;
    const char* shiftedTexts[2] = {shifted ? shiftedDate : nullptr, shiftedTime};
    if (columns.counted[0] && formattedColumnsAccept(texts, formatted.roles, columns.filters, columns.count,
                                                     formatted.needsField, shiftedTexts, columns.state, fieldBuffers))
        countLineKeys(work.tallies[0], columns.secondKey, fieldBuffers);
    constexpr bool kKeyNeedsField[1] = {true};
    if (columns.counted[1] && formattedColumnsAccept(texts, &formatted.secondRole, &columns.secondFilter, 1,
                                                     kKeyNeedsField, shiftedTexts, columns.state, fieldBuffers))
        countLineKeys(work.tallies[1], false, fieldBuffers);
}

}  // namespace

void countPendingPairs(ScanWork& work) {
    for (TableTally& tally : work.tallies)
        if (tally.table) countPendingPairs(tally);
}

void scanOpenFile(ScanWork& work, const ScanColumns& columns, bool plain, FileHandle file,
                  const int* startColumns, FieldBuffers& fieldBuffers) {
    std::memcpy(work.formatted.lineColumns, startColumns, sizeof work.formatted.lineColumns);
    work.formatted.fieldsRead = false;
    LogLineSpan line;
    if (plain && work.robotTest.robots) {
        while (takeLogLine(&work.reader, file, kScanLineLimit, &line) >= 0)
            scanLine<true>(work, columns, fieldBuffers, line);
    } else if (plain) {
        while (takeLogLine(&work.reader, file, kScanLineLimit, &line) >= 0)
            scanLine<false>(work, columns, fieldBuffers, line);
    } else {
        while (takeLogLine(&work.reader, file, kScanLineLimit, &line) >= 0)
            scanFormattedLine(work, columns, fieldBuffers, line);
    }
}

namespace {

// Reads every file of the mask into the table; the files that do not open,
// the compressed ones that end early and a folder that cannot be listed go
// into the result. Fixed W3C columns, the common case, take the plain line
// scan; every other format the formatted one.
void scanFiles(ScanWork& work, const ScanColumns& columns, bool plain, const char* mask, ScanResult& result) {
    LogFileSet files{mask};
    FieldBuffers fieldBuffers;
    while (nextLogFile(&files, work.path, kScanPathLimit) > 0) {
        int error = 0;
        const FileHandle file = openLogFileUnlessOwn(&work.reader, work.path, work.own, &error);
        if (file != kInvalidFile && logFileOutsidePeriod(&work.reader, file, work.formatted.format, work.period)) {
            closeLogFile(&work.reader, file);
        } else if (file != kInvalidFile) {
            rewindLogFile(&work.reader, file);
            scanOpenFile(work, columns, plain, file, work.formatted.format.columns, fieldBuffers);
            if (work.reader.compressed) result.inflatedBytes += work.reader.dataBytes;
            if (work.reader.damage[0]) result.errors.push_back(LogFileError{work.path, 0, work.reader.damage});
            closeLogFile(&work.reader, file);
        } else {
            result.errors.push_back(LogFileError{work.path, error});
        }
        ++result.fileCount;
    }
    if (files.folderError) result.errors.push_back(LogFileError{work.path, files.folderError, "", true});
    closeLogFiles(&files);
}

}  // namespace

ScanResult scanLogs(TallyTable* table, const ScanInput& input) {
    ScanResult result;
    if (!tallyTableUsable(*table)) return result;
    // Cleared even when nothing is scanned, so no table shows an earlier scan's rows.
    clearTable(*table);
    TallyTable* second = input.secondTable && tallyTableUsable(*input.secondTable) ? input.secondTable : nullptr;
    if (second) clearTable(*second);
    const LogFormat& format = input.format;
    if (!formatGivesRole(format, input.key1.role)) return result;
    if (input.key2.keyed && !formatGivesRole(format, input.key2.role)) return result;
    if (!formatGivesRole(format, input.secondKey.role)) second = nullptr;
    ScanWork* work = new (std::nothrow) ScanWork;
    if (!work) {
        result.memoryShort = true;
        return result;
    }
    work->tallies[0] = TableTally{table, TallyIndex{}, {{}, 0}};
    work->tallies[1] = TableTally{second, TallyIndex{}, {{}, 0}};
    FormattedColumns& formatted = work->formatted;
    formatted.format = format;
    formatted.needsField[0] = true;
    // The robot test needs a user agent: from a column, the combined format or the "#Fields:" lines.
    const bool judgesAgents = input.robots && input.robots[0] && formatGivesRole(format, ScanRole::kUserAgent);
    RobotTest& robotTest = work->robotTest;
    robotTest.robots = judgesAgents ? input.robots : nullptr;
    robotTest.agentField = roleColumn(format, ScanRole::kUserAgent);
    robotTest.agentToEnd = agentRunsToEnd(format.columns);
    if (judgesAgents)
        for (AgentVerdict& verdict : robotTest.verdicts) verdict.length = 0;
    ScanColumns columns{{roleColumn(format, input.key1.role)},
                        {input.key1.filter},
                        1,
                        false,
                        {true, second != nullptr},
                        roleColumn(format, input.secondKey.role),
                        input.secondKey.filter,
                        format.separator,
                        input.filters};
    formatted.roles[0] = input.key1.role;
    formatted.secondRole = input.secondKey.role;
    const auto addColumn = [&](const ScanColumn& column, bool needsField) {
        formatted.roles[columns.count] = column.role;
        formatted.needsField[columns.count] = needsField;
        columns.fields[columns.count] = roleColumn(format, column.role);
        columns.filters[columns.count++] = column.filter;
    };
    if (formatGivesRole(format, input.key2.role)) {
        addColumn(input.key2, input.key2.keyed);
        columns.secondKey = true;
    }
    if (formatGivesRole(format, input.test.role) && input.test.filter) addColumn(input.test, true);
    formatted.wantsAgent = judgesAgents;
    for (int column = 0; column < columns.count; ++column)
        formatted.wantsAgent = formatted.wantsAgent || formatted.roles[column] == ScanRole::kUserAgent;
    formatted.wantsAgent = formatted.wantsAgent || (second && formatted.secondRole == ScanRole::kUserAgent);
    // A period takes the formatted scan, which reads each line's date as the date column shows it.
    work->period = input.period;
    if (input.settingsPath) findOwnFiles(input.settingsPath, input.programPath, &work->own);
    const bool plain = format.kind == LogKind::kW3c && !format.autoColumns && format.offsetMinutes == 0 &&
                       !periodBounds(input.period);
    if (!scanOnThreads(*work, columns, plain, input, result)) scanFiles(*work, columns, plain, input.logMask, result);
    countPendingPairs(*work);
    for (const TableTally& tally : work->tallies) result.memoryShort = result.memoryShort || tally.index.memoryShort;
    result.rows = result.memoryShort ? 0 : static_cast<int>(work->tallies[0].index.rows);
    for (TableTally& tally : work->tallies) {
        if (!tally.table) continue;
        for (std::uint32_t row = 0; row < tally.index.rows; ++row)
            tally.table->rows[row].count = tally.index.entries[row].count;
        releaseIndex(tally.index);
        // Counts with a pair missing are no counts: the tables are left empty.
        if (result.memoryShort) clearTable(*tally.table);
    }
    delete work;
    return result;
}
