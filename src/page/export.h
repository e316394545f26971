// What a page offers around a report's CSV and JSON answers: the name an
// answer is saved under, and the links a report page gives to its own CSV and
// JSON. The answers themselves are written by the CSV and JSON sinks
// (page/sink.h).
#pragma once

#include "front/pages.h"
#include "scan/period.h"

// An export's file name, terminator included: "quorvane-" (9), the report's
// name (no longer than the Action), the period (at most two dates, each after
// a '-'), ".json" and the terminator, with room to spare.
constexpr int kExportFileNameBytes = 192;
static_assert(kExportFileNameBytes >= 9 + kActionLimit + 2 * kPeriodDateBytes + 6);

// The name a CSV or JSON answer of `page` over `period` is saved under:
// "quorvane-" and the report's name, then the period, then '.' and the
// format's name ("csv", "json"): "quorvane-TopN-2026-12-01-2026-12-31.csv";
// one date for a period of one day ("quorvane-TopN-2026-12-01.csv"),
// "-from-" or "-to-" and the date for a period bounded on one side only, and
// nothing for none ("quorvane-TopN.csv"). The report's name is its row's
// Action as the page table spells it; a referers report's is "RFR_1_" (plain)
// or "RFR_2_" (detailed) and the class ("quorvane-RFR_2_Html_Pages.csv").
// Every character outside A-Z, a-z, 0-9, '_', '.' and '-' becomes '_', so the
// name can stand in a header's quoted file name as it is. Into `out`
// (kExportFileNameBytes).
void makeExportFileName(const PageChoice& page, const DatePeriod& period, const ExportFormatRow& format, char* out);

// Writes the links of `page`'s CSV and JSON answers under a report. With open
// guest access they are plain links; a visitor who carries a page token gets
// a small POST form per format with the hidden Action, Format, Login and
// Password fields; both carry the request's period, since a token must never stand in a URL (URLs end up in
// access logs).
void writeExportLinks(const PageChoice& page);
