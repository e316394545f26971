// The inline SVG bar chart of a report table's rows.
#include "page/chart.h"

#include <cstdio>
#include <cstring>

#include "front/request.h"
#include "front/settings.h"
#include "page/output.h"
#include "page/table.h"

namespace {

// The picture's own units; the browser scales them to the width it has.
constexpr int kChartWidth = 600;
constexpr int kChartHeight = 280;
constexpr int kPlotLeft = 56;     // room for the largest value on the axis
constexpr int kPlotRight = 592;
constexpr int kPlotTop = 36;      // room for the caption
constexpr int kPlotBottom = 200;  // room below for the slanted labels
constexpr int kCaptionSize = 15;
constexpr int kChartCaptionBytes = 512;  // a report's caption and the request's period
constexpr int kLabelSize = 12;
constexpr int kValueSize = 11;
constexpr int kLabelGap = 18;        // units between two labels under the bars, so slanted ones do not touch
constexpr int kLabelShown = 16;      // characters of a label written under its bar; the tooltip has it whole
constexpr int kDigitWidthTenths = 70;  // a digit of a value above its bar, in tenths of a unit
constexpr int kWidestChartDisplay = 800;  // pixels the chart grows to at most in a wide window
static_assert(kPlotLeft < kPlotRight && kPlotTop < kPlotBottom && kPlotBottom < kChartHeight,
              "the plot lies inside the picture");

constexpr int kColourBytes = (kColourLimit + 1) * 6;
constexpr int kLabelBytes = kEscapedKeyBytes * 2 + 16;  // key1, a space, key2 and ":00", escaped

bool rowUsed(const TallyTable& table, std::uint32_t row) { return tallyKey(table, table.rows[row].key1)[0] != '\0'; }

bool getsBar(const TallyTable& table, std::uint32_t row, ChartLabel label) {
    const char first = tallyKey(table, table.rows[row].key1)[0];
    return label != ChartLabel::StatusCode || (first >= '0' && first <= '9');
}

// The rows the chart takes: from startRow, used, at most maxRows.
std::uint32_t rowsTaken(const TallyTable& table, const ChartLayout& layout) {
    std::uint32_t end = layout.startRow;
    while (end < table.capacity && rowUsed(table, end) && end - layout.startRow < layout.maxRows) ++end;
    return end;
}

// A length in tenths of a unit, written as units with one decimal.
void writeTenths(const char* name, std::int64_t tenths) {
    emit(" %s=\"%lld.%lld\"", name, static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
}

int digitCount(std::uint32_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The label under the bar, cut to kLabelShown characters before it is escaped.
void writeBarLabel(const char* key, std::int64_t centreTenths) {
    char cut[kLabelShown + 1];
    std::snprintf(cut, sizeof cut, "%s", key);
    char escaped[kLabelShown * 6 + 1];
    escapeHtml(cut, escaped, sizeof escaped);
    emit("<text transform=\"translate(%lld.%lld %d) rotate(-45)\" text-anchor=\"end\">%s</text>\r\n",
         static_cast<long long>(centreTenths / 10), static_cast<long long>(centreTenths % 10), kPlotBottom + 14,
         escaped);
}

}  // namespace

void writeTableChart(const TallyTable& table, const ChartLayout& layout) {
    if (!table.rows || layout.startRow >= table.capacity) return;
    const std::uint32_t end = rowsTaken(table, layout);
    std::uint32_t bars = 0;
    std::uint32_t maximum = 0;
    for (std::uint32_t row = layout.startRow; row < end; ++row) {
        if (!getsBar(table, row, layout.label)) continue;
        ++bars;
        if (table.rows[row].count > maximum) maximum = table.rows[row].count;
    }
    if (bars == 0) return;
    if (maximum == 0) maximum = 1;

    char barColour[kColourBytes];
    char textColour[kColourBytes];
    escapeHtmlAttribute(settings.cTblBorder, barColour, sizeof barColour);
    escapeHtmlAttribute(settings.cText, textColour, sizeof textColour);
    // The period is the table's: its dates and words need no escaping.
    char caption[kChartCaptionBytes];
    std::snprintf(caption, sizeof caption, request.period.label[0] ? "%s (%s)" : "%s", layout.caption,
                  request.period.label);
    emit("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" width=\"100%%\" "
         "preserveAspectRatio=\"xMidYMid meet\" role=\"img\" aria-label=\"%s\" "
         "style=\"display:block;max-width:%dpx;margin:auto\" font-family=\"sans-serif\" fill=\"%s\">\r\n",
         kChartWidth, kChartHeight, caption, kWidestChartDisplay, textColour);
    emit("<title>%s</title>\r\n", caption);
    emit("<rect x=\"0.5\" y=\"0.5\" width=\"%d\" height=\"%d\" fill=\"white\" stroke=\"%s\"/>\r\n", kChartWidth - 1,
         kChartHeight - 1, barColour);
    emit("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" font-size=\"%d\" font-weight=\"bold\">%s</text>\r\n",
         kChartWidth / 2, kPlotTop - 14, kCaptionSize, caption);
    emit("<g font-size=\"%d\" text-anchor=\"end\"><text x=\"%d\" y=\"%d\">%u</text><text x=\"%d\" y=\"%d\">0</text></g>\r\n",
         kValueSize, kPlotLeft - 6, kPlotTop + 4, maximum, kPlotLeft - 6, kPlotBottom);
    emit("<path d=\"M%d %dH%d\" stroke=\"%s\" stroke-dasharray=\"4 3\"/>\r\n", kPlotLeft, kPlotTop, kPlotRight,
         barColour);

    const std::int64_t plotTenths = (kPlotRight - kPlotLeft) * 10;
    const std::int64_t slotTenths = plotTenths / bars;
    const std::int64_t plotHeight = kPlotBottom - kPlotTop;
    std::int64_t lastLabel = -1000000;
    std::uint32_t index = 0;
    char label[kLabelBytes];
    emit("<g fill=\"%s\">\r\n", barColour);
    for (std::uint32_t row = layout.startRow; row < end; ++row) {
        if (!getsBar(table, row, layout.label)) continue;
        const TallyRecord& record = table.rows[row];
        const char* key1 = tallyKey(table, record.key1);
        int length = escapeHtml(key1, label, kEscapedKeyBytes);
        if (layout.label == ChartLabel::Key1Hour) {
            label[length++] = ' ';
            length += escapeHtml(tallyKey(table, record.key2), label + length, kEscapedKeyBytes);
            std::snprintf(label + length, sizeof label - static_cast<std::size_t>(length), ":00");
        }
        const std::int64_t left = kPlotLeft * 10 + index * slotTenths + slotTenths / 10;
        const std::int64_t width = slotTenths * 8 / 10 > 0 ? slotTenths * 8 / 10 : 1;
        std::int64_t height = static_cast<std::int64_t>(record.count) * plotHeight * 10 / maximum;
        if (record.count > 0 && height < 10) height = 10;
        emit("<rect");
        writeTenths("x", left);
        writeTenths("y", kPlotBottom * 10 - height);
        writeTenths("width", width);
        writeTenths("height", height);
        emit("><title>%s: %u %s</title></rect>\r\n", label, record.count, layout.unit);
        ++index;
    }
    emit("</g>\r\n<g font-size=\"%d\">\r\n", kLabelSize);
    index = 0;
    for (std::uint32_t row = layout.startRow; row < end; ++row) {
        if (!getsBar(table, row, layout.label)) continue;
        const TallyRecord& record = table.rows[row];
        const std::int64_t centre = kPlotLeft * 10 + index * slotTenths + slotTenths / 2;
        const bool firstOfDate = row == layout.startRow ||
                                 std::strcmp(tallyKey(table, record.key1), tallyKey(table, table.rows[row - 1].key1)) != 0;
        const bool labelled = layout.label != ChartLabel::Key1Hour || firstOfDate;
        if (labelled && centre - lastLabel >= kLabelGap * 10) {
            writeBarLabel(tallyKey(table, record.key1), centre);
            lastLabel = centre;
        }
        if (slotTenths >= digitCount(record.count) * kDigitWidthTenths + 40) {
            const std::int64_t height = static_cast<std::int64_t>(record.count) * plotHeight * 10 / maximum;
            emit("<text text-anchor=\"middle\" font-size=\"%d\"", kValueSize);
            writeTenths("x", centre);
            writeTenths("y", kPlotBottom * 10 - height - 30);
            emit(">%u</text>\r\n", record.count);
        }
        ++index;
    }
    emit("<path d=\"M%d %dH%d\" stroke=\"%s\"/>\r\n</g>\r\n</svg>\r\n", kPlotLeft, kPlotBottom, kPlotRight,
         textColour);
}
