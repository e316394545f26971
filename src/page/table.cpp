// The report table renderer, its row and cell writers, status code labels and the log open error line.
#include "page/table.h"

#include <cstdio>
#include <vector>

#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/export.h"
#include "page/output.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "scan/tally.h"

namespace {

// The link cell: the escaped key twice inside "<A HREF=\"\"></A>".
constexpr int kPeriodTitleBytes = kEmitBufferBytes - 128;  // a title and its period, within one emit
constexpr int kLinkCellBytes = 2 * kEscapedKeyBytes + 16;
constexpr int kStatusLabelLimit = 2047;  // characters of the label cell
constexpr int kFirstCellBytes = kStatusLabelLimit + 1;
static_assert(kFirstCellBytes > kEscapedKeyBytes, "an escaped key fits the first cell");
static_assert(kLinkCellBytes + 64 < kEmitBufferBytes, "a link cell and its template fit one emit");
static_assert(kFirstCellBytes + 64 < kEmitBufferBytes, "a first cell and its template fit one emit");

constexpr std::uint32_t kChainSlots = 2 * kChainStartsMax;  // open addressing, at most half full
static_assert((kChainSlots & (kChainSlots - 1)) == 0, "the chain's slots are a power of two");

const char kLongestBar[kBarMax + 1] =
    "||||||||||||||||||||||||||||||||||||||||||||||||||"
    "||||||||||||||||||||||||||||||||||||||||||||||||||";
static_assert(sizeof kLongestBar == kBarMax + 1, "the longest bar has kBarMax characters");



// A third cell that barText wrote is a bar; an export takes it for its length.
ExportCell thirdExportCell(const char* third) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(third);
    const std::uintptr_t longest = reinterpret_cast<std::uintptr_t>(kLongestBar);
    if (at >= longest && at <= longest + kBarMax)
        return ExportCell{nullptr, true, static_cast<std::uint32_t>(longest + kBarMax - at)};
    return ExportCell{third, false, 0};
}

bool rowUsed(const TallyTable& table, std::uint32_t row) { return tallyKey(table, table.rows[row].key1)[0] != '\0'; }

std::uint32_t usedRowCount(const TallyTable& table) {
    std::uint32_t used = 0;
    while (used < table.capacity && rowUsed(table, used)) ++used;
    return used;
}

// FNV-1a over the folded bytes, so texts equal under the comparison hash alike.
std::uint32_t foldedHash(const char* text) {
    std::uint32_t hash = 2166136261u;
    for (; *text; ++text) hash = (hash ^ foldByte(static_cast<unsigned char>(*text))) * 16777619u;
    return hash;
}

// The chains from the sort's key1 places: each row meets the chain of its
// place, if one was started, in one pass over numbers.
void chainByPlaces(const std::vector<std::uint32_t>& places, const std::int32_t* startRows, int count,
                   std::uint32_t* next) {
    const std::uint32_t used = static_cast<std::uint32_t>(places.size());
    std::uint32_t placeCount = 0;
    for (const std::uint32_t place : places)
        if (place >= placeCount) placeCount = place + 1;
    std::vector<std::uint32_t> tails(placeCount, kNoNextRow);  // by place: the chain's last row so far
    for (int i = 0; i < count && startRows[i] >= 0; ++i) {
        const std::uint32_t start = static_cast<std::uint32_t>(startRows[i]);
        if (start >= used) continue;
        tails[places[start]] = start;
        next[start] = kNoNextRow;
    }
    for (std::uint32_t row = 0; row < used; ++row) {
        std::uint32_t& tail = tails[places[row]];
        // A start row is the first of its key1, so every later row of the chain lies below the tail.
        if (tail == kNoNextRow || row <= tail) continue;
        next[tail] = row;
        next[row] = kNoNextRow;
        tail = row;
    }
}

std::uint32_t largestCount(const TallyTable& table, std::uint32_t startRow, bool sameKey1Only) {
    const TallyRecord* rows = table.rows;
    std::uint32_t maximum = rows[startRow].count;
    for (std::uint32_t row = startRow + 1; row < table.capacity && rowUsed(table, row); ++row) {
        if (sameKey1Only && !equalNoCase(tallyKey(table, rows[row].key1), tallyKey(table, rows[startRow].key1))) break;
        if (rows[row].count > maximum) maximum = rows[row].count;
    }
    return maximum ? maximum : 1;
}

// A key that is no http, https or relative URL is shown as text: a log line
// must not plant a script link for the admin to click.
void writeLink(const char* key, char* cell) {
    char escaped[kEscapedKeyBytes];
    escapeHtml(key, escaped, sizeof escaped);
    if (isLinkableUrl(key))
        std::snprintf(cell, kLinkCellBytes, "<A HREF=\"%s\">%s</A>", escaped, escaped);
    else
        std::snprintf(cell, kLinkCellBytes, "%s", escaped);
}

// Writes one row; false when the kinds name no column, which ends the table.
// A refused status label writes nothing but still counts as done.
bool writeRow(const TallyTable& table, const TallyRecord& row, std::uint32_t maximum, const TableLayout& layout) {
    const std::uint32_t bar = barPercent(row.count, maximum);
    char third[kLinkCellBytes];
    switch (layout.thirdColumn) {
        case ThirdColumnKind::Bar: std::snprintf(third, sizeof third, "%s", barText(bar)); break;
        case ThirdColumnKind::LinkKey2: writeLink(tallyKey(table, row.key2), third); break;
        case ThirdColumnKind::LinkKey1: writeLink(tallyKey(table, row.key1), third); break;
        case ThirdColumnKind::TextKey1: escapeHtml(tallyKey(table, row.key1), third, sizeof third); break;
        default: return false;
    }
    char first[kFirstCellBytes];
    std::uint32_t second = row.count;
    switch (layout.firstColumn) {
        case FirstColumnKind::Key1: escapeHtml(tallyKey(table, row.key1), first, sizeof first); break;
        case FirstColumnKind::Count:
            std::snprintf(first, sizeof first, "%u", row.count);
            second = bar;
            break;
        case FirstColumnKind::Key2: escapeHtml(tallyKey(table, row.key2), first, sizeof first); break;
        case FirstColumnKind::StatusLabel:
            if (statusCodeLabel(tallyKey(table, row.key1), first, kStatusLabelLimit) != 0) return true;
            break;
        default: return false;
    }
    if (exportRunning()) {
        const ExportCell cells[] = {
            {first, layout.firstColumn == FirstColumnKind::Count, row.count},
            {nullptr, true, second},
            layout.thirdColumn == ThirdColumnKind::Bar ? ExportCell{nullptr, true, bar} : ExportCell{third, false, 0},
        };
        exportCellRow(cells, 3);
        return true;
    }
    writeCellRow(layout.firstWidth, first, static_cast<int>(second), third);
    return true;
}

}  // namespace

std::uint32_t barPercent(std::uint32_t count, std::uint32_t maximum) {
    if (maximum == 0) maximum = 1;
    const std::uint64_t share = static_cast<std::uint64_t>(count) * kBarMax / maximum;
    if (share < 1) return 1;
    if (share > kBarMax) return kBarMax;
    return static_cast<std::uint32_t>(share);
}

const char* barText(std::uint32_t length) { return kLongestBar + kBarMax - (length < kBarMax ? length : kBarMax); }

int statusCodeLabel(const char* code, char* out, int capacity) {
    if (code[0] < '0' || code[0] > '9' || capacity < kStatusLabelMinCapacity) return 1;
    // The digits as written, without leading zeros: read as a number they
    // could wrap into another code and take its label.
    while (code[0] == '0' && code[1] >= '0' && code[1] <= '9') ++code;
    char key[kKeyBytes];
    int length = 0;
    while (length < kKeyLimit && code[length] >= '0' && code[length] <= '9') {
        key[length] = code[length];
        ++length;
    }
    key[length] = '\0';
    char description[kStatusDescriptionLimit + 1];
    readProfileString(program.settingsPath, "StatusCode", key, "", description, kStatusDescriptionLimit);
    // The administrator's text, shown as text.
    char shown[6 * kStatusDescriptionLimit + 1];
    escapeHtml(description, shown, sizeof shown);
    std::snprintf(out, static_cast<std::size_t>(capacity) + 1, "<B>%s</B> [%s]", key,
                  shown[0] ? shown : "Unknown");
    return 0;
}

void chainSameKey1Rows(const TallyTable& table, const std::int32_t* startRows, int count, std::uint32_t* next,
                       const std::vector<std::uint32_t>* key1Places) {
    if (!table.rows) return;
    if (count > kChainStartsMax) count = kChainStartsMax;
    if (key1Places) {
        chainByPlaces(*key1Places, startRows, count, next);
        return;
    }
    struct Slot {
        std::int32_t start;  // the chain's first row; -1 marks a free slot
        std::uint32_t tail;  // the chain's last row so far
        std::uint32_t hash;
    };
    Slot slots[kChainSlots];
    for (Slot& slot : slots) slot.start = -1;
    const TallyRecord* rows = table.rows;
    const std::uint32_t used = usedRowCount(table);
    for (int i = 0; i < count && startRows[i] >= 0; ++i) {
        const std::uint32_t start = static_cast<std::uint32_t>(startRows[i]);
        if (start >= used) continue;
        const std::uint32_t hash = foldedHash(tallyKey(table, rows[start].key1));
        std::uint32_t at = hash & (kChainSlots - 1);
        while (slots[at].start >= 0) at = (at + 1) & (kChainSlots - 1);
        slots[at] = Slot{startRows[i], start, hash};
        next[start] = kNoNextRow;
    }
    for (std::uint32_t row = 0; row < used; ++row) {
        const std::uint32_t hash = foldedHash(tallyKey(table, rows[row].key1));
        for (std::uint32_t at = hash & (kChainSlots - 1); slots[at].start >= 0; at = (at + 1) & (kChainSlots - 1)) {
            Slot& slot = slots[at];
            if (slot.hash != hash ||
                !equalNoCase(tallyKey(table, rows[slot.start].key1), tallyKey(table, rows[row].key1)))
                continue;
            if (row > static_cast<std::uint32_t>(slot.start)) {
                next[slot.tail] = row;
                next[row] = kNoNextRow;
                slot.tail = row;
            }
            break;
        }
    }
}

void writeTableOpening(const char* title) {
    // A period shows in every title of the report, so that no table reads as the whole log's.
    static char periodTitle[kPeriodTitleBytes];
    if (title && request.period.label[0]) {
        std::snprintf(periodTitle, sizeof periodTitle, "%s (%s)", title, request.period.label);
        title = periodTitle;
    }
    if (exportRunning()) {
        exportTableOpening(title);
        return;
    }
    if (title) emit("<P><BR></P><P><CENTER><H3>%s</H3></CENTER></P>", title);
    emit("<table border=\"1\" width=\"100%%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"%s\">\r\n",
         settings.cTblBorder);
}

void writeHeaderRow(int firstWidth, const char* header1, const char* header2, const char* header3) {
    if (exportRunning()) {
        const char* const headers[] = {header1, header2, header3};
        exportHeaderRow(headers, 3);
        return;
    }
    emit("<tr><td width=\"%d%%\" bgcolor=\"%s\" align=\"center\"><B>%s</B></td>\r\n", firstWidth,
         settings.cTblHeader, header1);
    emit("<td width=\"5%%\" bgcolor=\"%s\" align=\"center\"><B>%s</B></td>\r\n", settings.cTblHeader, header2);
    emit("<td width=\"%d%%\" bgcolor=\"%s\"><B>%s</B></td>\r\n</tr>\r\n", 95 - firstWidth, settings.cTblHeader,
         header3);
}

void writeCellRow(int firstWidth, const char* first, int second, const char* third) {
    if (exportRunning()) {
        const ExportCell cells[] = {{first, false, 0}, {nullptr, true, static_cast<std::uint32_t>(second)},
                                    thirdExportCell(third)};
        exportCellRow(cells, 3);
        return;
    }
    emit("<tr><td width=\"%d%%\" align=\"center\">%s</td>\r\n", firstWidth, first);
    emit("<td width=\"5%%\" align=\"center\">%d</td>\r\n", second);
    emit("<td width=\"%d%%\">%s</td></tr>\r\n", 95 - firstWidth, third);
}

void writeTableClosing() {
    if (exportRunning())
        exportTableClosing();
    else
        emit("</TABLE><BR>\r\n");
}

void writeHeaderCells(int width, const char* const* headers, int count) {
    if (exportRunning()) {
        exportHeaderRow(headers, count);
        return;
    }
    emit("<tr>");
    for (int i = 0; i < count; ++i)
        emit("<td width=\"%d%%\" bgcolor=\"%s\" align=\"center\"><B>%s</B></td>\r\n", width, settings.cTblHeader,
             headers[i]);
    emit("</tr>\r\n");
}

void writeRowCells(int width, const ExportCell* cells, int count) {
    if (exportRunning()) {
        exportCellRow(cells, count);
        return;
    }
    emit("<tr>");
    for (int i = 0; i < count; ++i) {
        if (cells[i].isNumber)
            emit("<td width=\"%d%%\" align=\"right\">%llu</td>\r\n", width,
                 static_cast<unsigned long long>(cells[i].number));
        else
            emit("<td width=\"%d%%\" align=\"center\">%s</td>\r\n", width, cells[i].text);
    }
    emit("</tr>\r\n");
}

std::uint32_t renderTable(const TallyTable& table, const TableLayout& layout) {
    if (!table.rows || layout.startRow >= table.capacity) return 0;
    writeTableOpening(layout.title);
    writeHeaderRow(layout.firstWidth, layout.header1, layout.header2, layout.header3);

    const TallyRecord* rows = table.rows;
    const std::uint32_t startRow = layout.startRow;
    const bool sameKey1Only = layout.sameKey1Only;
    const std::uint32_t maximum = largestCount(table, startRow, sameKey1Only);
    const bool chained = sameKey1Only && layout.next;
    std::uint32_t taken = 0;
    for (std::uint32_t row = startRow; row < table.capacity && rowUsed(table, row) && taken < layout.maxRows;) {
        if (!writeRow(table, rows[row], maximum, layout)) break;
        ++taken;
        if (chained) {
            row = layout.next[row];
            continue;
        }
        // Rows of another key1 are passed over; the walk goes on below them.
        for (++row; sameKey1Only && row < table.capacity && rowUsed(table, row) &&
                    !equalNoCase(tallyKey(table, rows[row].key1), tallyKey(table, rows[startRow].key1));)
            ++row;
    }
    writeTableClosing();
    return taken;
}

