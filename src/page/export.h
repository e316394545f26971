// A report's tables outside the page. While an export runs, the table writers
// of page/table hand their rows here and they leave as CSV or as JSON instead
// of HTML, every text turned from the page's windows-1251 into UTF-8, while
// the page text the report bodies write around their tables is muted. Also the
// links a report page gives to its own CSV and JSON.
//
// CSV (RFC 4180): records end with CR LF; a field holding ',', '"', CR or LF
// is quoted, a '"' in it doubled. A text field that begins with '=', '+', '-',
// '@', a tab or a CR begins with a "'" before it, so that a spreadsheet reads
// it as text and never as a formula (the no-referer key "-" too); numbers
// stand as they are. Each table is a record of its title, a record
// of its column names and one record per row; an empty line stands between two
// tables. A log file that cannot be opened is a record of three fields in the
// same place: "error", the file and the system's reason.
//
// JSON: one array holding an object per table, {"title": ..., "columns":
// [...], "rows": [[...], ...]} (a null title for a table without one), and
// {"error": reason, "file": path} for a log file that cannot be opened. Counts,
// percentages, bar lengths and byte sums are numbers; keys and labels are
// strings, each text as it is.
//
// Both: a text is the page's text without its tags, with its entities read
// back ("&nbsp;" as nothing); a bar is its length, the per cent of the largest
// count; a header row inside a table begins another table of the same title
// (the hourly report's dates).
#pragma once

#include <cstdint>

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

// Starts an export in `format` (kCsv or kJson): emit is muted until endExport.
void beginExport(ExportFormat format);

// Ends the open table and the export.
void endExport();

// Whether an export runs: the table writers then hand their rows here.
bool exportRunning();

// A cell as the table writers hold it: page text, or a number (64 bits, so
// that a sum of bytes fits).
struct ExportCell {
    const char* text;  // the page's text of the cell; unused for a number
    bool isNumber;
    std::uint64_t number;
};

// The table writers' calls, as renderTable and the report bodies make them;
// titles and header texts are the page's text, a null title none. A header
// row has `count` names (a null one ends them early), a row `count` cells.
void exportTableOpening(const char* title);
void exportHeaderRow(const char* const* headers, int count);
void exportCellRow(const ExportCell* cells, int count);
void exportTableClosing();

// An error where a table would stand: a log file that could not be opened
// (`path`) with the system's text of the reason, or a table that could not be
// had at all (an empty path).
void exportError(const char* path, const char* reason);

// Writes the links of `page`'s CSV and JSON answers under a report. With open
// guest access they are plain links; a visitor who carries a page token gets
// a small POST form per format with the hidden Action, Format, Login and
// Password fields; both carry the request's period, since a token must never stand in a URL (URLs end up in
// access logs).
void writeExportLinks(const PageChoice& page);
