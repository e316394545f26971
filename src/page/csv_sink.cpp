// The CSV sink: a report's tables as RFC 4180 records in UTF-8, texts safe from spreadsheet formulas.
#include <cstdio>
#include <cstring>

#include "page/output.h"
#include "page/sink.h"
#include "platform/text.h"

namespace {

// A text is cut to what one emit could write; once quoted a byte takes at
// most 2 characters, its UTF-8 form at most 3, and the quotes and the "'"
// fit in what is left.
constexpr int kTextLimit = kEmitBufferBytes - 1;
constexpr int kFieldBytes = kTextLimit * 3 + 3;
constexpr int kTitleBytes = kEmitBufferBytes;  // a title, its key and its period

// The first characters that make a spreadsheet read a cell as a formula (or,
// tab and CR, that it drops before reading the rest as one).
constexpr const char* kFormulaStarts = "=+-@\t\r";

struct CsvState {
    bool titled;    // a table is open: its title is kept for each header row
    int sections;   // tables and error records written so far
    char title[kTitleBytes];
};

CsvState state;

void writeLiteral(const char* text) { writeRawBytes(text, std::strlen(text)); }

// Writes a text as one field in UTF-8: a text that is well-formed UTF-8 as
// it is, any other each byte read as windows-1251.
void writeText(const char* text) {
    static char field[kFieldBytes];
    int used = 0;
    const bool quoted = text[std::strcspn(text, ",\"\r\n")] != '\0';
    if (quoted) field[used++] = '"';
    if (text[0] != '\0' && std::strchr(kFormulaStarts, text[0])) field[used++] = '\'';
    const bool asIs = isUtf8Text(text);
    int taken = 0;
    // A cut text of UTF-8 keeps its last character whole.
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
         *at && (taken < kTextLimit || (asIs && (*at & 0xC0) == 0x80)); ++at, ++taken) {
        if (*at == '"') {
            field[used++] = '"';
            field[used++] = '"';
        } else if (asIs) {
            field[used++] = static_cast<char>(*at);
        } else {
            used += utf8FromWindows1251(*at, field + used);
        }
    }
    if (quoted) field[used++] = '"';
    writeRawBytes(field, static_cast<std::size_t>(used));
}

void writeCell(const Cell& cell) {
    if (isTextCell(cell))
        writeText(cell.text);
    else
        writeDataNumber(cell.number);
}

// A new section: the empty line after the last one.
void beginSection() {
    if (state.sections > 0) writeLiteral("\r\n");
    ++state.sections;
}

void begin() { state = CsvState{}; }

void end() { state.titled = false; }

void openTable(const TableOpening& opening) {
    state.titled = true;
    writeDataTitle(opening, state.title, sizeof state.title);
}

void headerRow(const char* const* names, int count) {
    if (!state.titled) state.title[0] = '\0';
    beginSection();
    // An empty title is quoted, so that its record is no empty line.
    writeLiteral(state.title[0] ? "" : "\"\"");
    writeText(state.title);
    writeLiteral("\r\n");
    for (int i = 0; i < count; ++i) {
        if (i > 0) writeLiteral(",");
        writeText(names[i]);
    }
    writeLiteral("\r\n");
}

void row(const Cell* cells, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) writeLiteral(",");
        writeCell(cells[i]);
    }
    writeLiteral("\r\n");
}

void closeTable() { state.titled = false; }

void error(SinkError kind, const char* path, const char* reason) {
    state.titled = false;
    beginSection();
    static char text[kTitleBytes];
    dataErrorReason(kind, reason, text, sizeof text);
    writeText("error");
    writeLiteral(",");
    writeText(path);
    writeLiteral(",");
    writeText(text);
    writeLiteral("\r\n");
}

void chart(const TallyTable&, const ChartLayout&) {}

void prose(const char*) {}

}  // namespace

const TableSink kCsvSink = {begin, openTable, headerRow, row, closeTable, error, chart, prose, end};
