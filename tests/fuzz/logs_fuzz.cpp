// The logs: arbitrary bytes, plain or gzipped in two members, placed at a fuzzed distance before a block
// boundary, through the line reader (against the reader's contract: zero bytes
// dropped, lines cut to the limit with the rest of the physical line skipped,
// trailing white space trimmed, an unfinished last line never delivered);
// every line's fields with any separator and any column numbers through
// extractField and the scan's field walk, which must agree; every filter on
// those fields; and one report's scan pass, sorts and key listing over the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../gzip_bytes.h"
#include "fuzz_support.h"
#include "platform/text.h"
#include "scan/fields.h"
#include "scan/filters.h"
#include "scan/logfiles.h"
#include "scan/patterns.h"
#include "scan/tally.h"
#include "scan/visitors.h"

namespace {

constexpr int kPadLineBytes = 100;     // comment lines that move the input towards a block boundary
constexpr int kPadReachMax = 20000;    // the input starts at most this far before the boundary
constexpr int kColumns = 3;
constexpr std::uint32_t kVisitorCapacityMax = 64;
constexpr int kVisitorDatesMax = 4;
constexpr std::uint32_t kRowsChecked = 400;  // pairwise checks only on tables this small
constexpr int kIgnoreListMax = 1023;  // ignore list text a run takes at most, as the settings cut IgnoreUrl

// The records of one run; the table and the reader are kept from run to run.
TallyTable table;
LogLineReader reader;
FilterState filters;

bool isTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct ExpectedLine {
    std::string_view text;  // inside the file's bytes with the zero bytes dropped
    bool padding;           // one of the comment lines in front of the input
};

// The lines the reader owes for `kept` (the file without its zero bytes) with
// `limit` characters per line, and the unfinished last line.
std::vector<ExpectedLine> expectedLines(std::string_view kept, std::size_t limit, std::size_t paddingBytes,
                                        std::string_view* unfinished) {
    std::vector<ExpectedLine> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = kept.find('\n', at)) != std::string_view::npos; at = end + 1) {
        std::string_view line = kept.substr(at, std::min(end - at, limit));
        while (!line.empty() && isTrailingSpace(line.back())) line.remove_suffix(1);
        lines.push_back({line, at < paddingBytes});
    }
    *unfinished = kept.substr(at, std::min(kept.size() - at, limit));
    return lines;
}

std::string withoutZeroBytes(const std::string& file) {
    std::string kept;
    kept.reserve(file.size());
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t zero = std::min(file.find('\0', at), file.size());
        kept.append(file, at, zero - at);
        at = zero + 1;
    }
    return kept;
}

// Comment lines of exactly `bytes` bytes in all: lines of kPadLineBytes, the
// last one between one and two such lengths.
std::string paddingOf(std::size_t bytes) {
    static std::string lines;
    if (lines.empty())
        for (std::size_t i = 0; i < kLogBlockBytes / kPadLineBytes; ++i) lines += std::string(kPadLineBytes - 1, '#') + "\n";
    if (bytes == 0) return std::string();
    const std::size_t whole = bytes <= 2 * kPadLineBytes ? 0 : (bytes - kPadLineBytes - 1) / kPadLineBytes;
    const std::size_t last = bytes - whole * kPadLineBytes;
    return lines.substr(0, whole * kPadLineBytes) + std::string(last - 1, '#') + "\n";
}

const char* matchesAnyPatternInTurn(const char* text, const std::string& list) {
    if (!text[0] || list.empty()) return nullptr;
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(';', at);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(at, end - at);
        if (!entry.empty())
            if (const char* found = containsNoCase(text, entry.c_str())) return found;
        at = end + 1;
    }
    return nullptr;
}

// Walks the line to the fields in the order given (any order, repeats
// allowed), as the scan does, and checks each against extractField.
void checkFields(const LogLineSpan& span, char separator, const int* fields, int limit) {
    FieldWalk walk;
    beginFieldWalk(span.text, span.length, separator, &walk);
    const std::string line(span.text, static_cast<std::size_t>(span.length));
    for (int column = 0; column < kColumns; ++column) {
        const FieldSpan located = walkToField(&walk, fields[column]);
        static char field[kFieldBufferBytes];
        std::memset(field, 'u', 4);
        field[4] = '\0';
        const int copied = extractField(line.c_str(), separator, fields[column], field, kFieldLimit);
        const int expected = std::min(located.length, kFieldLimit);
        check(copied == expected, "extractField and the field walk find the same field");
        check(std::memcmp(field, located.text, static_cast<std::size_t>(copied)) == 0,
              "extractField and the field walk give the same text");
        check(copied == 0 || field[copied] == '\0', "a field is terminated");
        if (limit >= 0) {
            static char cut[kFieldBufferBytes];
            const int got = extractField(line.c_str(), separator, fields[column], cut, limit);
            check(got == std::min(expected, limit), "a field is cut to the limit");
            check(std::memcmp(cut, field, static_cast<std::size_t>(got)) == 0, "a cut field is the field's start");
        }
    }
}

void checkFilters(const char* field, const std::string& ignoreList) {
    static char buffer[kFieldBufferBytes];
    const std::size_t length = std::strlen(field);
    auto run = [&](FieldFilter filter) {
        std::memcpy(buffer, field, length + 1);
        const int result = filter(buffer, &filters);
        check(std::memchr(buffer, '\0', kFieldBufferBytes) != nullptr, "a filter leaves its text terminated");
        return result;
    };
    auto isCutPrefix = [&] {
        return std::strchr(buffer, '?') == nullptr && std::strncmp(buffer, field, std::strlen(buffer)) == 0;
    };
    check(run(addBytes) == 1 && buffer[0] == '\0', "addBytes accepts and empties the text");
    check(run(isDigitLead) == (field[0] >= '0' && field[0] <= '9') && std::strcmp(buffer, field) == 0,
          "isDigitLead tests the first character");
    run(visitorDate);
    check(std::strcmp(buffer, field) == 0, "visitorDate keeps the text");
    const int hour = run(hourOfTime);
    check(std::strlen(buffer) <= 4 && (hour != 1 || std::strlen(buffer) == 2), "hourOfTime keeps two digits");
    run(refererFilter);
    check(isCutPrefix(), "refererFilter only cuts at '?'");
    run(pageUrlFilter);
    check(isCutPrefix(), "pageUrlFilter only cuts at '?'");
    run(newVisitorIp);
    check(buffer[0] == '\0', "newVisitorIp empties the text");
    run(visitedPage);
    check(buffer[0] == '\0' || isCutPrefix(), "visitedPage empties the text or only cuts at '?'");
    if (run(typeUrlFilter) > 0 && !filters.detailed)
        check(std::strcmp(buffer, "X") == 0, "the plain form counts every file as X");
    else
        check(isCutPrefix(), "typeUrlFilter only cuts at '?'");
    run(externalReferer);
    check(isCutPrefix(), "externalReferer only cuts at '?'");
    check(matchesAnyPattern(field, ignoreList.c_str()) == matchesAnyPatternInTurn(field, ignoreList),
          "matchesAnyPattern finds the first entry in list order");
    matchesExtensionMask(field, filters.extensionMask);
}

// One report's columns, their roles and filters, as the reports hand them to scanLogs.
constexpr ScanRole kNo = ScanRole::kNone;
struct ReportScan {
    ScanRole roles[kColumns];
    FieldFilter filters[kColumns];
    bool byCount;
    bool keyed = false;  // key2 is keyed
};
const ReportScan kReportScans[] = {
    {{ScanRole::kDate, ScanRole::kBytes, kNo}, {isDigitLead, addBytes, nullptr}, false},  // Brief
    {{ScanRole::kDate, ScanRole::kClient, ScanRole::kUrl}, {visitorDate, newVisitorIp, visitedPage}, false},
    {{ScanRole::kDate, ScanRole::kTime, kNo}, {isDigitLead, hourOfTime, nullptr}, false, true},  // hourly
    {{ScanRole::kUrl, kNo, kNo}, {pageUrlFilter, nullptr, nullptr}, true},                 // top files
    {{ScanRole::kReferer, kNo, kNo}, {refererFilter, nullptr, nullptr}, true},             // top referers
    {{ScanRole::kStatus, kNo, kNo}, {nullptr, nullptr, nullptr}, true},                    // status codes
    {{ScanRole::kUrl, ScanRole::kReferer, kNo}, {typeUrlFilter, externalReferer, nullptr}, true, true},
};

void checkScan(const ReportScan& report, const char* path, LogFormat format, const int* fields, int countableLines) {
    for (int column = 0; column < kColumns; ++column)
        if (report.roles[column] != kNo) roleColumn(format, report.roles[column]) = fields[column];
    const ScanInput input{path, format, {report.roles[0], report.filters[0]},
                          {report.roles[1], report.filters[1], report.keyed}, {report.roles[2], report.filters[2]},
                          &filters};
    const ScanResult result = scanLogs(&table, input);
    const bool scanned =
        formatGivesRole(format, report.roles[0]) && (!report.keyed || formatGivesRole(format, report.roles[1]));
    const int used = result.rows;
    check(used >= 0 && static_cast<std::uint32_t>(used) <= table.capacity, "the table holds what it counted");
    check(result.errors.empty() && result.fileCount == (scanned ? 1 : 0), "the one log is met and opens");
    const TallyRecord* rows = table.rows;
    const auto key1 = [&](int r) { return tallyKey(table, rows[r].key1); };
    const auto key2 = [&](int r) { return tallyKey(table, rows[r].key2); };
    if (!scanned) return;
    std::uint64_t counted = 0;
    for (int r = 0; r < used; ++r) {
        check(key1(r)[0] != '\0' && rows[r].count > 0, "a used row has a key and a count");
        check(std::strlen(key1(r)) <= kKeyLimit && std::strlen(key2(r)) <= kKeyLimit, "keys are cut");
        counted += rows[r].count;
    }
    check(key1(used)[0] == '\0', "the used rows are a prefix");
    check(counted <= static_cast<std::uint64_t>(countableLines), "no line counts twice");
    if (static_cast<std::uint32_t>(used) <= kRowsChecked)
        for (int a = 0; a < used; ++a)
            for (int b = a + 1; b < used; ++b)
                check(!(equalNoCase(key1(a), key1(b)) && equalNoCase(key2(a), key2(b))),
                      "every pair has one row");
    if (report.byCount) {
        sortByCount(&table);
        for (int r = 1; r < used; ++r)
            check(rows[r - 1].count > rows[r].count ||
                      (rows[r - 1].count == rows[r].count && compareNoCase(key1(r - 1), key1(r)) <= 0),
                  "sortByCount orders by count, then key1");
    } else {
        sortByKey(&table);
        for (int r = 1; r < used; ++r)
            check(compareNoCase(key1(r - 1), key1(r)) <= 0, "sortByKey orders by key1");
    }
    std::int32_t firsts[8];
    collectDistinctKeys(table, firsts, 8);
    for (int i = 0; i < 8 && firsts[i] >= 0; ++i) {
        check(firsts[i] < used, "a distinct key is a used row");
        for (int earlier = 0; earlier < firsts[i]; ++earlier)
            check(!equalNoCase(key1(earlier), key1(firsts[i])), "a distinct key is its first row");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string folder = scratchFolder();
    static bool prepared = false;
    if (!prepared) {
        allocateTallyTable(&table, kTallyMinCapacity);
        prepared = true;
    }

    const char separator = static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
    int fields[kColumns];
    for (int& field : fields) field = input.ConsumeIntegral<int>();
    const int readLimit = input.ConsumeIntegralInRange(-1, kLogLineLimit + 1);
    const int fieldLimit = input.ConsumeIntegralInRange(-1, kFieldLimit);
    const bool padded = input.ConsumeBool();
    const int reach = input.ConsumeIntegralInRange(0, kPadReachMax);
    const int report = input.ConsumeIntegralInRange(0, static_cast<int>(sizeof kReportScans / sizeof kReportScans[0]) - 1);
    // The scan's format: W3C (plain, with #Fields columns, shifted) or an NCSA kind.
    LogFormat format;
    format.separator = separator;
    format.kind = static_cast<LogKind>(input.ConsumeIntegralInRange(0, 2));
    format.autoColumns = input.ConsumeBool();
    format.offsetMinutes = input.ConsumeIntegralInRange(-kTimeOffsetLimitMinutes, kTimeOffsetLimitMinutes);

    releaseFilterState(&filters);
    const std::string mask = input.ConsumeRandomLengthString(kExtensionMaskBytes + 16);
    std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "%s", mask.c_str());
    filters.detailed = input.ConsumeBool();
    const std::uint32_t visitorCapacity = input.ConsumeIntegralInRange<std::uint32_t>(0, kVisitorCapacityMax);
    const int visitorDates = input.ConsumeIntegralInRange(1, kVisitorDatesMax);
    createVisitorTable(&filters, visitorCapacity, visitorDates);
    // A text as the settings hold it: cut at a zero byte and at the limit.
    const std::string ignore(input.ConsumeRandomLengthString(kIgnoreListMax + 16).substr(0, kIgnoreListMax).c_str());
    filters.ignoreList = ignore.c_str();
    const std::string site = input.ConsumeRandomLengthString(64);
    filters.siteUrl = site.c_str();

    const std::string padding = padded ? paddingOf(kLogBlockBytes - static_cast<std::size_t>(reach)) : std::string();
    const bool compressedWish = input.ConsumeBool();
    const std::size_t memberSplit = input.ConsumeIntegral<std::uint32_t>();
    const std::string file = padding + input.ConsumeRemainingBytesAsString();
    const std::string path = folder + "/access.log";
    // A compressed log must give the same lines as its data; data that begins
    // with the gzip magic is always written compressed, as it would be read so.
    const bool compressed = compressedWish || (file.size() >= 2 && file[0] == '\x1f' && file[1] == '\x8b');
    const std::size_t split = file.empty() ? 0 : memberSplit % (file.size() + 1);
    writeWholeFile(path, compressed ? gzipMember(file.substr(0, split)) + gzipMember(file.substr(split)) : file);

    // The reader, line by line, against what it owes.
    const std::size_t limit = static_cast<std::size_t>(readLimit < 1 ? 1 : std::min(readLimit, kLogLineLimit));
    const std::string kept = withoutZeroBytes(file);
    std::string_view unfinished;
    const std::vector<ExpectedLine> expected = expectedLines(kept, limit, padding.size(), &unfinished);
    const FileHandle log = openLogFile(&reader, path.c_str(), nullptr);
    check(log != kInvalidFile, "the log opens");
    rewindLogFile(&reader, log);
    std::vector<int> clampedFields(fields, fields + kColumns);
    for (int& field : clampedFields) field = std::max(field, 0);
    int countable = 0;
    for (const ExpectedLine& line : expected) {
        LogLineSpan span;
        const int length = takeLogLine(&reader, log, readLimit, &span);
        check(length >= 0, "the reader delivers every complete line");
        check(std::string_view(span.text, static_cast<std::size_t>(span.length)) == line.text,
              "a line arrives cut and trimmed, zero bytes dropped");
        if (line.padding) continue;
        ++countable;
        checkFields(span, separator, clampedFields.data(), fieldLimit);
        std::string text(span.text, static_cast<std::size_t>(span.length));
        for (int column = 0; column < kColumns; ++column) {
            char field[kFieldBufferBytes] = "";
            if (extractField(text.c_str(), separator, fields[column], field, kFieldLimit) > 0) checkFilters(field, ignore);
        }
        if (!text.empty()) checkFilters(text.substr(0, kFieldLimit).c_str(), ignore);
    }
    LogLineSpan last;
    check(takeLogLine(&reader, log, readLimit, &last) == -1, "the unfinished last line is not delivered");
    check(std::string_view(last.text, static_cast<std::size_t>(last.length)) == unfinished,
          "the reader leaves the unfinished last line");
    check(takeLogLine(&reader, log, readLimit, &last) == -1 && last.length == 0, "after the end only the end");
    closeLogFile(&reader, log);

    char copied[kLogLineLimit + 2];
    const FileHandle again = openLogFile(&reader, path.c_str(), nullptr);
    rewindLogFile(&reader, again);
    for (const ExpectedLine& line : expected) {
        check(readLogLine(&reader, again, copied, static_cast<int>(limit) + 1) >= 0 && line.text == copied,
              "readLogLine copies what takeLogLine delivers");
    }
    closeLogFile(&reader, again);

    createVisitorTable(&filters, visitorCapacity, visitorDates);  // the filter checks above filled the sets
    filters.visitorPageAhead = true;
    checkScan(kReportScans[report], path.c_str(), format, fields, countable);
    releaseFilterState(&filters);  // the lists it points to go with this run
    return 0;
}
