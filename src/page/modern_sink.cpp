// The modern page's sink: tables with grouped numbers, sized bytes, a share of the table's total drawn as a CSS
// bar and cut keys, the Brief's summary cards and the hourly report's day by hour grid.
#include <cstdio>
#include <cstring>

#include "page/chart.h"
#include "page/output.h"
#include "page/sink.h"
#include "page/table.h"
#include "platform/text.h"
#include "scan/tally.h"

namespace {

constexpr int kCutKeyLength = 48;       // a key longer than this is cut with an ellipsis, whole in its tooltip
constexpr int kColumnsMax = 8;          // columns of one table at most (the monthly summary has 5)
constexpr int kHeaderNameBytes = 128;   // one header name, plain
constexpr int kGroupedBytes = 32;       // 20 digits of 64 bits and their 6 commas
constexpr int kFigureBytes = kGroupedBytes + 16;  // a grouped number, or a sized byte count and its unit
constexpr int kCellBytes = 4 * kEscapedKeyBytes + 64;  // a cut link: the key escaped in its title, href and text
static_assert(kCellBytes + 128 < kEmitBufferBytes, "a cell and its template fit one emit");
constexpr int kEscapedPathBytes = 6 * 2048;  // a log path with every character an entity

constexpr int kGridDaysMax = 31;   // the latest dates the day by hour grid shows
constexpr int kHoursOfDay = 24;
constexpr int kGridCell = 20;      // the side of one hour's square, in the picture's units
constexpr int kGridLabelWidth = 84;  // the dates' column
constexpr int kGridTop = 16;         // the hours' row

// The table between openTable and closeTable, and its header names until the
// first row says which kind each column holds.
struct OpenTable {
    TableOpening opening;
    char names[kColumnsMax][kHeaderNameBytes];
    int nameCount;
    bool headerPending;
};

OpenTable open;

bool isKeyCell(CellKind kind) {
    return kind == CellKind::kText || kind == CellKind::kDate || kind == CellKind::kLink || kind == CellKind::kLabel;
}

// A share column stands for the per cent and bar cells of a table with a total.
bool dropped(CellKind kind) { return open.opening.total > 0 && (kind == CellKind::kPercent || kind == CellKind::kBar); }

// The columns in the order the page shows them: the keys, then the numbers;
// the share comes after them. Returns how many went into `order`.
int columnOrder(const Cell* cells, int count, int* order) {
    int shown = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count && i < kColumnsMax; ++i)
            if (isKeyCell(cells[i].kind) == (pass == 0) && !dropped(cells[i].kind)) order[shown++] = i;
    return shown;
}

// The decimal digits of `number` in groups of three, "1,234,567".
const char* groupDigits(std::uint64_t number, char* out) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
    int at = 0;
    for (int i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0) out[at++] = ',';
        out[at++] = digits[i];
    }
    out[at] = '\0';
    return out;
}

// A byte count in the unit that keeps it short: B below 1,000, else kB, MB or
// GB (powers of 1,000, as the classic page's kBytes) with one decimal.
const char* sizeBytes(std::uint64_t bytes, char* out) {
    static const char* const kUnits[] = {"kB", "MB", "GB"};
    if (bytes < 1000) {
        std::snprintf(out, kFigureBytes, "%llu B", static_cast<unsigned long long>(bytes));
        return out;
    }
    int unit = 0;
    std::uint64_t scale = 1000;
    while (unit < 2 && bytes / scale >= 1000) {
        scale *= 1000;
        ++unit;
    }
    // Hundredths first, rounded to tenths, so that no sum of 64 bits overflows.
    const std::uint64_t tenths = (bytes / (scale / 100) + 5) / 10;
    char whole[kGroupedBytes];
    std::snprintf(out, kFigureBytes, "%s.%u %s", groupDigits(tenths / 10, whole), static_cast<unsigned>(tenths % 10),
                  kUnits[unit]);
    return out;
}

// A key: escaped, a link when it may be one; a long key cut by the style sheet
// with its whole text in the tooltip.
void writeKey(const Cell& cell, char* out) {
    char text[kEscapedKeyBytes];
    escapeHtml(cell.text, text, sizeof text);
    char shown[2 * kEscapedKeyBytes + 32];
    if (cell.kind == CellKind::kLink && isLinkableUrl(cell.text)) {
        char href[kEscapedKeyBytes];
        escapeHtmlAttribute(cell.text, href, sizeof href);
        std::snprintf(shown, sizeof shown, "<a href=\"%s\">%s</a>", href, text);
    } else {
        std::snprintf(shown, sizeof shown, "%s", text);
    }
    if (static_cast<int>(std::strlen(cell.text)) > kCutKeyLength) {
        char title[kEscapedKeyBytes];
        escapeHtmlAttribute(cell.text, title, sizeof title);
        std::snprintf(out, kCellBytes, "<td><span class=\"cut\" title=\"%s\">%s</span></td>", title, shown);
    } else {
        std::snprintf(out, kCellBytes, "<td>%s</td>", shown);
    }
}

void writeBar(std::uint64_t percent, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size),
                  "<div class=\"track\"><div class=\"fill\" style=\"width:%llu%%\"></div></div>",
                  static_cast<unsigned long long>(percent < kBarMax ? percent : kBarMax));
}

void writeCell(const Cell& cell, char* out) {
    char figure[kFigureBytes];
    switch (cell.kind) {
        case CellKind::kText:
        case CellKind::kDate:
        case CellKind::kLink: writeKey(cell, out); break;
        case CellKind::kLabel: {
            const int nameLength = static_cast<int>(cell.number < kKeyLimit ? cell.number : kKeyLimit);
            char name[kKeyBytes];
            std::snprintf(name, sizeof name, "%.*s", nameLength, cell.text);
            char escapedName[kEscapedKeyBytes];
            escapeHtml(name, escapedName, sizeof escapedName);
            char rest[kEscapedKeyBytes];
            escapeHtml(cell.text + std::strlen(name), rest, sizeof rest);
            std::snprintf(out, kCellBytes, "<td><b>%s</b>%s</td>", escapedName, rest);
            break;
        }
        case CellKind::kNumber: std::snprintf(out, kCellBytes, "<td class=\"num\">%s</td>", groupDigits(cell.number, figure)); break;
        case CellKind::kBytes: std::snprintf(out, kCellBytes, "<td class=\"num\">%s</td>", sizeBytes(cell.number, figure)); break;
        case CellKind::kPercent:
            std::snprintf(out, kCellBytes, "<td class=\"num\">%llu %%</td>", static_cast<unsigned long long>(cell.number));
            break;
        case CellKind::kBar: {
            char bar[160];
            writeBar(cell.number, bar, sizeof bar);
            std::snprintf(out, kCellBytes, "<td class=\"share\">%s</td>", bar);
            break;
        }
    }
}

// The header of the open table, its names in the order of the row's columns;
// a count column named "#" takes the table's unit.
void writeHeader(const Cell* cells, int count) {
    int order[kColumnsMax];
    const int shown = columnOrder(cells, count, order);
    emit("<thead><tr>");
    for (int i = 0; i < shown; ++i) {
        const int column = order[i];
        const char* name = column < open.nameCount ? open.names[column] : "";
        char unit[kHeaderNameBytes] = "";
        if (std::strcmp(name, "#") == 0 && open.opening.unit) {
            std::snprintf(unit, sizeof unit, "%s", open.opening.unit);
            if (unit[0] >= 'a' && unit[0] <= 'z') unit[0] = static_cast<char>(unit[0] - 'a' + 'A');
            name = unit;
        }
        char text[6 * kHeaderNameBytes];
        escapeHtml(name, text, sizeof text);
        emit("<th scope=\"col\"%s>%s</th>", isKeyCell(cells[column].kind) ? "" : " class=\"num\"", text);
    }
    if (open.opening.total > 0) {
        char total[kFigureBytes];
        emit("<th scope=\"col\" class=\"share\">Share of all %s%s%s</th>", groupDigits(open.opening.total, total),
             open.opening.unit ? " " : "", open.opening.unit ? open.opening.unit : "");
    }
    emit("</tr></thead>\r\n<tbody>\r\n");
    open.headerPending = false;
}

void begin() {}

void end() {}

void openTable(const TableOpening& opening) {
    open.opening = opening;
    open.nameCount = 0;
    open.headerPending = false;
    if (opening.title) {
        char title[6 * kHeaderNameBytes];
        escapeHtml(opening.title, title, sizeof title);
        emit("<section class=\"report\">\r\n<h2>%s", title);
        if (opening.titleKey) {
            static char key[kCellBytes];
            writeKey(Cell{CellKind::kLink, opening.titleKey, 0}, key);
            // The key's own cell, without the cell around it.
            key[std::strlen(key) - 5] = '\0';
            emit(" %s", key + 4);
        }
        if (opening.period[0]) emit(" <span class=\"period\">(%s)</span>", opening.period);
        emit("</h2>\r\n");
    } else {
        emit("<section class=\"report\">\r\n");
    }
    emit("<table>\r\n");
}

void headerRow(const char* const* names, int count) {
    if (open.headerPending) {
        const Cell none[] = {{CellKind::kText, "", 0}};
        writeHeader(none, 0);
    }
    open.nameCount = count < kColumnsMax ? count : kColumnsMax;
    for (int i = 0; i < open.nameCount; ++i) std::snprintf(open.names[i], kHeaderNameBytes, "%s", names[i]);
    open.headerPending = true;
}

// The row's count: its first number cell.
std::uint64_t rowCount(const Cell* cells, int count) {
    for (int i = 0; i < count; ++i)
        if (cells[i].kind == CellKind::kNumber) return cells[i].number;
    return 0;
}

void row(const Cell* cells, int count) {
    if (open.headerPending) writeHeader(cells, count);
    int order[kColumnsMax];
    const int shown = columnOrder(cells, count, order);
    static char text[kCellBytes];
    emit("<tr>");
    for (int i = 0; i < shown; ++i) {
        writeCell(cells[order[i]], text);
        emit("%s", text);
    }
    const TableOpening& opening = open.opening;
    if (opening.total > 0) {
        const std::uint64_t number = rowCount(cells, count);
        const std::uint64_t tenths = (number * 1000 + opening.total / 2) / opening.total;
        const std::uint64_t largest = opening.largest ? opening.largest : 1;
        const std::uint64_t width = number == 0 ? 0 : number * kBarMax / largest < 1 ? 1 : number * kBarMax / largest;
        char bar[160];
        writeBar(width, bar, sizeof bar);
        emit("<td class=\"share\"><div><span class=\"pct\">%llu.%llu %%</span>%s</div></td>",
             static_cast<unsigned long long>(tenths / 10), static_cast<unsigned long long>(tenths % 10), bar);
    }
    emit("</tr>\r\n");
}

void closeTable() {
    if (open.headerPending) {
        const Cell none[] = {{CellKind::kText, "", 0}};
        writeHeader(none, 0);
    }
    emit("</tbody></table>\r\n</section>\r\n");
}

void error(SinkError kind, const char* path, const char* reason) {
    char escaped[kEscapedPathBytes];
    escapeHtml(path, escaped, sizeof escaped);
    switch (kind) {
        case SinkError::kLogOpen:
            emit("<p class=\"error\">Cann't open file [%s] for reading", escaped);
            if (reason[0]) emit(": %s", reason);
            emit("</p>\r\n");
            break;
        case SinkError::kLogDamage: emit("<p class=\"error\">Damaged compressed file [%s]: %s</p>\r\n", escaped, reason); break;
        case SinkError::kLogFolder: emit("<p class=\"error\">Cannot read the log folder [%s]: %s</p>\r\n", escaped, reason); break;
        case SinkError::kNoMemory:
        case SinkError::kPeriod: emit("<p class=\"error\">%s</p>\r\n", reason); break;
        case SinkError::kSource: {
            // The reason may quote ClickHouse's message, which is no markup.
            char text[kEscapedPathBytes];
            escapeHtml(reason, text, sizeof text);
            emit("<p class=\"error\">%s</p>\r\n", text);
            break;
        }
    }
}

void prose(const char* html) { emit("<div class=\"prose\">%s</div>\r\n", html); }

void cards(const SummaryCard* list, int count) {
    emit("<section class=\"cards\">\r\n");
    for (int i = 0; i < count; ++i) {
        const SummaryCard& card = list[i];
        char total[kFigureBytes];
        char perDay[kFigureBytes];
        const bool bytes = card.kind == CellKind::kBytes;
        char name[6 * kHeaderNameBytes];
        escapeHtml(card.name, name, sizeof name);
        emit("<div class=\"card\"><div class=\"name\">%s</div><div class=\"value\">%s</div>"
             "<div class=\"avg\"><span class=\"per-day\">%s</span> a day on average</div></div>\r\n",
             name, bytes ? sizeBytes(card.total, total) : groupDigits(card.total, total),
             bytes ? sizeBytes(card.perDay, perDay) : groupDigits(card.perDay, perDay));
    }
    emit("</section>\r\n");
}

// The hour of a row's key2, 0 to 23; -1 for any other text.
int hourOf(const char* key) {
    if (key[0] < '0' || key[0] > '9' || key[1] < '0' || key[1] > '9' || key[2]) return -1;
    const int hour = (key[0] - '0') * 10 + (key[1] - '0');
    return hour < kHoursOfDay ? hour : -1;
}

struct GridDay {
    const char* date;  // the table's key1 text
    std::uint32_t hours[kHoursOfDay];
};

void hourGrid(const TallyTable& table) {
    static GridDay days[kGridDaysMax];
    int dayCount = 0;
    std::uint32_t dates = 0;
    const TallyRecord* rows = table.rows;
    for (std::uint32_t r = 0; r < table.capacity && tallyKey(table, rows[r].key1)[0]; ++r)
        if (r == 0 || !equalNoCase(tallyKey(table, rows[r].key1), tallyKey(table, rows[r - 1].key1))) ++dates;
    // The rows are sorted by date: the latest kGridDaysMax dates are the last ones.
    const std::uint32_t skipped = dates > kGridDaysMax ? dates - kGridDaysMax : 0;
    std::uint32_t date = 0;
    std::uint32_t largest = 1;
    for (std::uint32_t r = 0; r < table.capacity && tallyKey(table, rows[r].key1)[0]; ++r) {
        const char* key = tallyKey(table, rows[r].key1);
        if (r == 0 || !equalNoCase(key, tallyKey(table, rows[r - 1].key1))) {
            if (++date > skipped) days[dayCount++] = GridDay{key, {}};
        }
        const int hour = hourOf(tallyKey(table, rows[r].key2));
        if (date <= skipped || hour < 0) continue;
        days[dayCount - 1].hours[hour] += rows[r].count;
        if (days[dayCount - 1].hours[hour] > largest) largest = days[dayCount - 1].hours[hour];
    }
    if (dayCount == 0) return;
    const int width = kGridLabelWidth + kHoursOfDay * kGridCell;
    const int height = kGridTop + dayCount * kGridCell;
    emit("<section class=\"report\">\r\n<h2>Requests by day and hour <span class=\"period\">(the latest %d dates)</span></h2>\r\n"
         "<div class=\"grid\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" width=\"%d\" "
         "role=\"img\" aria-label=\"Requests by day and hour\" font-size=\"10\" fill=\"#1b2430\">\r\n",
         dayCount, width, height, width);
    for (int hour = 0; hour < kHoursOfDay; hour += 3)
        emit("<text x=\"%d\" y=\"11\">%02d</text>", kGridLabelWidth + hour * kGridCell + 3, hour);
    emit("\r\n");
    for (int d = 0; d < dayCount; ++d) {
        char shown[kEscapedKeyBytes];
        escapeHtml(days[d].date, shown, sizeof shown);
        const int y = kGridTop + d * kGridCell;
        emit("<text x=\"0\" y=\"%d\">%s</text>\r\n", y + 14, shown);
        for (int hour = 0; hour < kHoursOfDay; ++hour) {
            const std::uint32_t count = days[d].hours[hour];
            // Shaded from a tenth to the whole of the accent by the share of the busiest hour; an hour without
            // requests is the ground's grey.
            const unsigned shade = count ? 10 + static_cast<unsigned>(static_cast<std::uint64_t>(count) * 90 / largest) : 0;
            emit("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" fill-opacity=\"%u.%02u\">"
                 "<title>%s %02d:00: %u requests</title></rect>",
                 kGridLabelWidth + hour * kGridCell, y, kGridCell - 2, kGridCell - 2, count ? "#1d4ed8" : "#e3e8ef",
                 count ? shade / 100 : 1, count ? shade % 100 : 0, shown, hour, count);
        }
        emit("\r\n");
    }
    emit("</svg></div>\r\n</section>\r\n");
}

}  // namespace

const TableSink kModernSink = {begin, openTable, headerRow, row, closeTable, error, writeTableChart, prose, end,
                               cards, hourGrid};
