// The bar chart a report draws above its table when HTML:Charts is on: one
// inline SVG element, no script and no file of its own, one bar per table row
// in the table's order, each with a <title> tooltip (label, value, unit), its
// labels and numbers sized in the picture's own units so that it scales with
// the window and prints as drawn. Texts from the logs and the colours are
// escaped; the chart is written as well-formed XML.
#pragma once

#include <cstdint>

#include "scan/tally.h"

// What names a bar, under it and in its tooltip.
enum class ChartLabel : int {
    Key1 = 0,        // key1 (a date)
    Key1Hour = 1,    // key1 and key2 as "date hh:00"; under the bars only the first hour of each date
    StatusCode = 2,  // key1; rows that do not begin with a digit are taken but get no bar, as in the table
};

struct ChartLayout {
    const char* caption;   // the chart's caption and accessible name, written as it stands, the request's
                           // period in brackets behind it when it has one
    const char* unit;      // after the value in each tooltip ("requests"), written as it stands
    std::uint32_t startRow;
    std::uint32_t maxRows;  // rows taken at most, from startRow on
    ChartLabel label;
};

// Writes the chart of the used rows from startRow on, at most maxRows of them,
// the bars' heights against the largest count among them. Writes nothing when
// the table is absent or no row gets a bar.
void writeTableChart(const TallyTable& table, const ChartLayout& layout);
