// The HTML page's sink: the report tables, error lines, charts and prose as the classic page writes them.
#include <cstdio>
#include <cstring>

#include "front/settings.h"
#include "page/charset.h"
#include "page/chart.h"
#include "page/output.h"
#include "page/sink.h"
#include "page/table.h"
#include "platform/text.h"
#include "scan/tally.h"

namespace {

// The link cell: the escaped key twice inside "<A HREF=\"\"></A>".
constexpr int kLinkCellBytes = 2 * kEscapedKeyBytes + 16;
constexpr int kLabelCellLimit = 2047;  // characters of a label cell
constexpr int kCellBytes = kLinkCellBytes > kLabelCellLimit + 1 ? kLinkCellBytes : kLabelCellLimit + 1;
static_assert(kCellBytes + 64 < kEmitBufferBytes, "a cell and its template fit one emit");
constexpr int kTitleBytes = kEmitBufferBytes - 128;  // a heading and its period, within one emit
constexpr int kEscapedPathBytes = 6 * 2048;          // a log path with every character an entity
// A text in the page's encoding before it is escaped: each byte at most one
// character of kUtf8CharBytesMax, and escaping a converted byte adds nothing,
// so the escaped forms keep their room.
constexpr int kPageKeyBytes = kUtf8CharBytesMax * kKeyBytes;
static_assert(kUtf8CharBytesMax <= 6, "a converted byte fits the room of its entity");

const char kLongestBar[kBarMax + 1] =
    "||||||||||||||||||||||||||||||||||||||||||||||||||"
    "||||||||||||||||||||||||||||||||||||||||||||||||||";
static_assert(sizeof kLongestBar == kBarMax + 1, "the longest bar has kBarMax characters");

struct OpenTable {
    TableShape shape;
    int width;
};

OpenTable open;  // the table between openTable and closeTable

// A key that is no http, https or relative URL is shown as text: a log line
// must not plant a script link for the admin to click.
void writeLink(const char* shown, const char* href, char* out, int size) {
    char text[kEscapedKeyBytes];
    char converted[kPageKeyBytes];
    escapeHtml(pageLogText(shown, converted, sizeof converted), text, sizeof text);
    if (href && isLinkableUrl(href)) {
        char address[kEscapedKeyBytes * 2];
        escapeHtml(pageLogText(href, converted, sizeof converted), address, sizeof address);
        std::snprintf(out, static_cast<std::size_t>(size), "<A HREF=\"%s\">%s</A>", address, text);
    } else {
        std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
    }
}

// The cell as the page shows it. The middle column of a three-column table
// shows its number as a signed 32-bit one, as the page always has.
const char* cellHtml(const Cell& cell, bool signedNumber, char* out) {
    static char converted[kUtf8CharBytesMax * (kLabelCellLimit + 1)];
    switch (cell.kind) {
        case CellKind::kText:
        case CellKind::kDate: escapeHtml(pageLogText(cell.text, converted, sizeof converted), out, kCellBytes); break;
        case CellKind::kLink: writeLink(cell.text, cell.text, out, kCellBytes); break;
        case CellKind::kLabel: {
            // The name is the first `number` characters, shown bold; the rest follows it.
            char name[kKeyBytes];
            std::snprintf(name, sizeof name, "%.*s", static_cast<int>(cell.number < kKeyLimit ? cell.number : kKeyLimit),
                          cell.text);
            int used = std::snprintf(out, kLabelCellLimit + 1, "<B>");
            used += escapeHtml(pageLogText(name, converted, sizeof converted), out + used, kLabelCellLimit + 1 - used);
            used += std::snprintf(out + used, static_cast<std::size_t>(kLabelCellLimit + 1 - used), "</B>");
            escapeHtml(pageLogText(cell.text + std::strlen(name), converted, sizeof converted), out + used,
                       kLabelCellLimit + 1 - used);
            break;
        }
        case CellKind::kBar:
            return kLongestBar + kBarMax - (cell.number < kBarMax ? cell.number : kBarMax);
        case CellKind::kNumber:
        case CellKind::kBytes:
        case CellKind::kPercent:
            if (signedNumber)
                std::snprintf(out, kCellBytes, "%d", static_cast<int>(static_cast<std::uint32_t>(cell.number)));
            else
                std::snprintf(out, kCellBytes, "%llu", static_cast<unsigned long long>(cell.number));
            break;
    }
    return out;
}

bool isNumber(const Cell& cell) {
    return cell.kind == CellKind::kNumber || cell.kind == CellKind::kBytes || cell.kind == CellKind::kPercent;
}

void begin() {}

void end() {}

void openTable(const TableOpening& opening) {
    open = OpenTable{opening.shape, opening.width};
    if (opening.title) {
        static char title[kTitleBytes];
        static char converted[kTitleBytes];
        int used = escapeHtml(pageLogText(opening.title, converted, sizeof converted), title, kTitleBytes);
        if (opening.titleKey)
            writeLink(opening.titleKey, opening.titleHref, title + used, kTitleBytes - used);
        used = static_cast<int>(std::strlen(title));
        if (opening.period[0]) std::snprintf(title + used, static_cast<std::size_t>(kTitleBytes - used), " (%s)", opening.period);
        emit("<P><BR></P><P><CENTER><H3>%s</H3></CENTER></P>", title);
    }
    emit("<table border=\"1\" width=\"100%%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"%s\">\r\n",
         settings.cTblBorder);
}

// A header cell's text, escaped; an empty one is the page's empty cell.
const char* headerHtml(const char* name, char* out) {
    escapeHtml(name, out, kEscapedKeyBytes);
    if (!out[0]) std::snprintf(out, kEscapedKeyBytes, "&nbsp;");
    return out;
}

void headerRow(const char* const* names, int count) {
    static char text[kEscapedKeyBytes];
    if (open.shape == TableShape::kKeyCountBar) {
        emit("<tr><td width=\"%d%%\" bgcolor=\"%s\" align=\"center\"><B>%s</B></td>\r\n", open.width,
             settings.cTblHeader, headerHtml(names[0], text));
        emit("<td width=\"5%%\" bgcolor=\"%s\" align=\"center\"><B>%s</B></td>\r\n", settings.cTblHeader,
             headerHtml(names[1], text));
        emit("<td width=\"%d%%\" bgcolor=\"%s\"><B>%s</B></td>\r\n</tr>\r\n", 95 - open.width, settings.cTblHeader,
             headerHtml(names[2], text));
        return;
    }
    emit("<tr>");
    for (int i = 0; i < count; ++i)
        emit("<td width=\"%d%%\" bgcolor=\"%s\" align=\"center\"><B>%s</B></td>\r\n", open.width,
             settings.cTblHeader, headerHtml(names[i], text));
    emit("</tr>\r\n");
}

void row(const Cell* cells, int count) {
    static char text[kCellBytes];
    if (open.shape == TableShape::kKeyCountBar) {
        emit("<tr><td width=\"%d%%\" align=\"center\">%s</td>\r\n", open.width, cellHtml(cells[0], false, text));
        emit("<td width=\"5%%\" align=\"center\">%s</td>\r\n", cellHtml(cells[1], true, text));
        emit("<td width=\"%d%%\">%s</td></tr>\r\n", 95 - open.width, cellHtml(cells[2], false, text));
        return;
    }
    emit("<tr>");
    for (int i = 0; i < count; ++i)
        emit("<td width=\"%d%%\" align=\"%s\">%s</td>\r\n", open.width, isNumber(cells[i]) ? "right" : "center",
             cellHtml(cells[i], false, text));
    emit("</tr>\r\n");
}

void closeTable() { emit("</TABLE><BR>\r\n"); }

void error(SinkError kind, const char* path, const char* reason) {
    char escaped[kEscapedPathBytes];
    char converted[kEscapedPathBytes];
    escapeHtml(pageLogText(path, converted, sizeof converted), escaped, sizeof escaped);
    switch (kind) {
        case SinkError::kLogOpen:
            emit("<H3><P>Cann't open file [%s] for %s</P><P>", escaped, "reading");
            if (reason[0]) emit("%s\r\n", reason);
            emit("</P></H3>");
            break;
        case SinkError::kLogDamage: emit("<H3><P>Damaged compressed file [%s]: %s</P></H3>", escaped, reason); break;
        case SinkError::kLogFolder: emit("<H3><P>Cannot read the log folder [%s]: %s</P></H3>", escaped, reason); break;
        case SinkError::kNoMemory: emit("<H2>%s</H2>", reason); break;
        case SinkError::kPeriod: emit("<H3><P><FONT color=\"red\">%s</FONT></P></H3>\r\n", reason); break;
        case SinkError::kSource: {
            // The reason may quote ClickHouse's message, which is no markup.
            char text[kEscapedPathBytes];
            escapeHtml(reason, text, sizeof text);
            emit("<H3><P><FONT color=\"red\">%s</FONT></P></H3>\r\n", text);
            break;
        }
    }
}

void prose(const char* html) { emit("%s", html); }

}  // namespace

const TableSink kHtmlSink = {begin, openTable, headerRow, row, closeTable, error, writeTableChart, prose, end};
