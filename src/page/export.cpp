// The CSV and JSON writers of a report's tables, and the export links under a report page.
#include "page/export.h"

#include <cstdio>
#include <cstring>

#include "front/program.h"
#include "front/request.h"
#include "page/frame.h"
#include "page/output.h"
#include "platform/text.h"

namespace {

// Every page text the table writers hand over fits one emit; once quoted or
// escaped a byte takes at most 6 ("\u00XX"), its UTF-8 form at most 3, so the
// quotes and the "'" before a CSV text fit in what is left.
constexpr int kPageTextBytes = kEmitBufferBytes;
constexpr int kFieldBytes = kPageTextBytes * 6 + 3;

struct ExportState {
    ExportFormat format;
    bool running;
    bool titled;       // a table is open: its title is kept for each header row
    bool rowsOpen;     // JSON: a table object's rows array is open
    bool firstRow;     // the next row is the first of its table
    int sections;      // tables and error records written so far
    bool titleIsNull;
    char title[kPageTextBytes];
};

ExportState state;

struct Entity {
    const char* text;
    const char* meaning;
};

// The entities the page writers use; "&nbsp;" stands for an empty cell.
const Entity kEntities[] = {
    {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", ""},
};

// The page text without its tags and with its entities read back. The page
// writers escape every '<' of outside text, so a '<' always opens a tag of theirs.
void readPageText(const char* text, char* plain) {
    int used = 0;
    while (*text && used < kPageTextBytes - 1) {
        if (*text == '<') {
            const char* end = std::strchr(text, '>');
            if (!end) break;
            text = end + 1;
            continue;
        }
        bool matched = false;
        if (*text == '&')
            for (const Entity& entity : kEntities) {
                const std::size_t length = std::strlen(entity.text);
                if (std::strncmp(text, entity.text, length) != 0) continue;
                for (const char* at = entity.meaning; *at;) plain[used++] = *at++;
                text += length;
                matched = true;
                break;
            }
        if (!matched) plain[used++] = *text++;
    }
    plain[used] = '\0';
}

// The first characters that make a spreadsheet read a cell as a formula (or,
// tab and CR, that it drops before reading the rest as one).
constexpr const char* kFormulaStarts = "=+-@\t\r";

// Writes plain windows-1251 text as one CSV field or one JSON string, in UTF-8.
void writePlainText(const char* plain) {
    static char field[kFieldBytes];
    int used = 0;
    const bool json = state.format == ExportFormat::kJson;
    const bool quoted = json || plain[std::strcspn(plain, ",\"\r\n")] != '\0';
    if (quoted) field[used++] = '"';
    if (!json && plain[0] != '\0' && std::strchr(kFormulaStarts, plain[0])) field[used++] = '\'';
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(plain); *at; ++at) {
        if (json && (*at == '"' || *at == '\\')) {
            field[used++] = '\\';
            field[used++] = static_cast<char>(*at);
        } else if (json && *at < 0x20) {
            used += std::snprintf(field + used, 7, "\\u%04x", *at);
        } else if (*at == '"') {
            field[used++] = '"';
            field[used++] = '"';
        } else {
            used += utf8FromWindows1251(*at, field + used);
        }
    }
    if (quoted) field[used++] = '"';
    writeRawBytes(field, static_cast<std::size_t>(used));
}

void writeText(const char* pageText) {
    static char plain[kPageTextBytes];
    readPageText(pageText, plain);
    writePlainText(plain);
}

void writeLiteral(const char* text) { writeRawBytes(text, std::strlen(text)); }

void writeNumber(std::uint64_t number) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
    writeRawBytes(digits, static_cast<std::size_t>(length));
}

void writeCell(const ExportCell& cell) {
    if (cell.isNumber)
        writeNumber(cell.number);
    else
        writeText(cell.text);
}

// A new section: the separator after the last one.
void beginSection() {
    if (state.sections > 0) writeLiteral(state.format == ExportFormat::kJson ? ",\n" : "\r\n");
    ++state.sections;
}

void closeRows() {
    if (state.rowsOpen) writeLiteral("]}");
    state.rowsOpen = false;
}

// Begins a table under the kept title with these column names.
void beginTable(const char* const* headers, int count) {
    closeRows();
    beginSection();
    const bool json = state.format == ExportFormat::kJson;
    if (json) {
        writeLiteral("{\"title\":");
        if (state.titleIsNull)
            writeLiteral("null");
        else
            writePlainText(state.title);
        writeLiteral(",\"columns\":[");
    } else {
        // An empty title is quoted, so that its record is no empty line.
        writeLiteral(state.title[0] ? "" : "\"\"");
        writePlainText(state.title);
        writeLiteral("\r\n");
    }
    for (int i = 0; i < count && headers[i]; ++i) {
        if (i > 0) writeLiteral(",");
        writeText(headers[i]);
    }
    writeLiteral(json ? "],\"rows\":[" : "\r\n");
    state.rowsOpen = json;
    state.firstRow = true;
}

// Whether a header's quoted file name holds `c` as it is, in every browser and file system.
bool isSafeNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

}  // namespace

void makeExportFileName(const PageChoice& page, const DatePeriod& period, const ExportFormatRow& format, char* out) {
    // The referers report's class is the request's text from its seventh
    // character: the whole name is no longer than the Action.
    char report[sizeof page.fileType + 8];
    if (page.row->match == ActionMatch::kPrefix)
        std::snprintf(report, sizeof report, "%s%c_%s", page.row->action, page.detailed ? '2' : '1', page.fileType);
    else
        std::snprintf(report, sizeof report, "%s", page.row->action);
    char dates[2 * kPeriodDateBytes + 1] = "";
    if (period.from[0] && period.to[0] && std::strcmp(period.from, period.to) == 0)
        std::snprintf(dates, sizeof dates, "-%s", period.from);
    else if (period.from[0] && period.to[0])
        std::snprintf(dates, sizeof dates, "-%s-%s", period.from, period.to);
    else if (period.from[0])
        std::snprintf(dates, sizeof dates, "-from-%s", period.from);
    else if (period.to[0])
        std::snprintf(dates, sizeof dates, "-to-%s", period.to);
    std::snprintf(out, kExportFileNameBytes, "quorvane-%s%s.%s", report, dates, format.name);
    for (char* at = out; *at; ++at)
        if (!isSafeNameCharacter(*at)) *at = '_';
}

void beginExport(ExportFormat format) {
    state = ExportState{};
    state.format = format;
    state.running = true;
    muteEmit(true);
    if (format == ExportFormat::kJson) writeLiteral("[");
}

void endExport() {
    if (!state.running) return;
    exportTableClosing();
    if (state.format == ExportFormat::kJson) writeLiteral("]\n");
    state.running = false;
    muteEmit(false);
}

bool exportRunning() { return state.running; }

void exportTableOpening(const char* title) {
    exportTableClosing();
    state.titled = true;
    state.titleIsNull = !title;
    readPageText(title ? title : "", state.title);
}

void exportHeaderRow(const char* const* headers, int count) {
    if (!state.titled) exportTableOpening(nullptr);
    beginTable(headers, count);
}

void exportCellRow(const ExportCell* cells, int count) {
    if (!state.rowsOpen && state.format == ExportFormat::kJson) beginTable(nullptr, 0);
    const bool json = state.format == ExportFormat::kJson;
    if (json) writeLiteral(state.firstRow ? "[" : ",[");
    state.firstRow = false;
    for (int i = 0; i < count; ++i) {
        if (i > 0) writeLiteral(",");
        writeCell(cells[i]);
    }
    writeLiteral(json ? "]" : "\r\n");
}

void exportTableClosing() {
    closeRows();
    state.titled = false;
}

void exportError(const char* path, const char* reason) {
    exportTableClosing();
    beginSection();
    static char plain[kPageTextBytes];
    std::snprintf(plain, sizeof plain, "%s", reason);
    // The reason ends with the line end the page puts after it.
    plain[std::strcspn(plain, "\r\n")] = '\0';
    if (state.format == ExportFormat::kJson) {
        writeLiteral("{\"error\":");
        writePlainText(plain);
        writeLiteral(",\"file\":");
        writePlainText(path);
        writeLiteral("}");
    } else {
        writePlainText("error");
        writeLiteral(",");
        writePlainText(path);
        writeLiteral(",");
        writePlainText(plain);
        writeLiteral("\r\n");
    }
}

void writeExportLinks(const PageChoice& page) {
    const char* action = request.Action[0] ? request.Action : page.row->action;
    emit("<P><CENTER>");
    for (const ExportFormatRow& row : kExportFormats) {
        if (request.pageToken[0] == '\0') {
            char query[3 * kActionLimit + 1];
            percentEncode(action, query, sizeof query);
            // The period's dates are digits and dashes: they need no encoding.
            const DatePeriod& dates = request.period.dates;
            emit("<A HREF=\"%s?Action=%s&amp;Format=%s%s%s%s%s\">%s</A>\r\n", program.scriptAttribute, query,
                 row.name, dates.from[0] ? "&amp;From=" : "", dates.from, dates.to[0] ? "&amp;To=" : "", dates.to,
                 row.label);
            continue;
        }
        char value[6 * kActionLimit + 1];
        escapeHtmlAttribute(action, value, sizeof value);
        emit("<form method=\"POST\" action=\"%s\" style=\"display:inline\">"
             "<input type=\"hidden\" name=\"Action\" value=\"%s\"><input type=\"hidden\" name=\"Format\" value=\"%s\">",
             program.scriptAttribute, value, row.name);
        writePeriodFields(request.period);
        writeCredentialFields();
        emit("<input type=\"submit\" value=\"%s\"></form>\r\n", row.label);
    }
    emit("</CENTER></P>\r\n");
}
