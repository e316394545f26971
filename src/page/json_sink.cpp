// The JSON sink: a report's tables as one array of table objects in UTF-8.
#include <cstdio>
#include <cstring>

#include "page/output.h"
#include "page/sink.h"
#include "platform/text.h"

namespace {

// A text is cut to what one emit could write; once escaped a byte takes at
// most 6 characters ("\u00XX"), and the quotes fit in what is left.
constexpr int kTextLimit = kEmitBufferBytes - 1;
constexpr int kFieldBytes = kTextLimit * 6 + 3;
constexpr int kTitleBytes = kEmitBufferBytes;  // a title, its key and its period

struct JsonState {
    bool titled;       // a table is open: its title is kept for each header row
    bool titleIsNull;  // the open table has no title
    bool rowsOpen;     // a table object's rows array is open
    bool firstRow;     // the next row is the first of its table
    int sections;      // tables and error records written so far
    char title[kTitleBytes];
};

JsonState state;

void writeLiteral(const char* text) { writeRawBytes(text, std::strlen(text)); }

// Writes a text as one JSON string in UTF-8: a text that is well-formed
// UTF-8 as it is, any other each byte read as windows-1251.
void writeText(const char* text) {
    static char field[kFieldBytes];
    int used = 0;
    field[used++] = '"';
    const bool asIs = isUtf8Text(text);
    int taken = 0;
    // A cut text of UTF-8 keeps its last character whole.
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
         *at && (taken < kTextLimit || (asIs && (*at & 0xC0) == 0x80)); ++at, ++taken) {
        if (*at == '"' || *at == '\\') {
            field[used++] = '\\';
            field[used++] = static_cast<char>(*at);
        } else if (*at < 0x20) {
            used += std::snprintf(field + used, 7, "\\u%04x", *at);
        } else if (asIs) {
            field[used++] = static_cast<char>(*at);
        } else {
            used += utf8FromWindows1251(*at, field + used);
        }
    }
    field[used++] = '"';
    writeRawBytes(field, static_cast<std::size_t>(used));
}

void writeCell(const Cell& cell) {
    if (isTextCell(cell))
        writeText(cell.text);
    else
        writeDataNumber(cell.number);
}

// A new section: the separator after the last one.
void beginSection() {
    if (state.sections > 0) writeLiteral(",\n");
    ++state.sections;
}

void closeRows() {
    if (state.rowsOpen) writeLiteral("]}");
    state.rowsOpen = false;
}

// Begins a table object under the kept title with these column names.
void beginTable(const char* const* names, int count) {
    closeRows();
    beginSection();
    writeLiteral("{\"title\":");
    if (state.titleIsNull)
        writeLiteral("null");
    else
        writeText(state.title);
    writeLiteral(",\"columns\":[");
    for (int i = 0; i < count; ++i) {
        if (i > 0) writeLiteral(",");
        writeText(names[i]);
    }
    writeLiteral("],\"rows\":[");
    state.rowsOpen = true;
    state.firstRow = true;
}

void closeTable() {
    closeRows();
    state.titled = false;
}

void begin() {
    state = JsonState{};
    writeLiteral("[");
}

void end() {
    closeTable();
    writeLiteral("]\n");
}

void openTable(const TableOpening& opening) {
    closeTable();
    state.titled = true;
    state.titleIsNull = !opening.title;
    writeDataTitle(opening, state.title, sizeof state.title);
}

void headerRow(const char* const* names, int count) {
    if (!state.titled) {
        state.titled = true;
        state.titleIsNull = true;
    }
    beginTable(names, count);
}

void row(const Cell* cells, int count) {
    if (!state.rowsOpen) beginTable(nullptr, 0);
    writeLiteral(state.firstRow ? "[" : ",[");
    state.firstRow = false;
    for (int i = 0; i < count; ++i) {
        if (i > 0) writeLiteral(",");
        writeCell(cells[i]);
    }
    writeLiteral("]");
}

void error(SinkError kind, const char* path, const char* reason) {
    closeTable();
    beginSection();
    static char text[kTitleBytes];
    dataErrorReason(kind, reason, text, sizeof text);
    writeLiteral("{\"error\":");
    writeText(text);
    writeLiteral(",\"file\":");
    writeText(path);
    writeLiteral("}");
}

void chart(const TallyTable&, const ChartLayout&) {}

void prose(const char*) {}

}  // namespace

const TableSink kJsonSink = {begin, openTable, headerRow, row, closeTable, error, chart, prose, end};
