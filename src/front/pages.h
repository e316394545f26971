// The table of pages: one row per page in the order of the action menu, with
// the Action that names it, its menu label, the access its body needs, how it
// is served and whether its foot shows the time the body took. The Action text
// is read here once into a PageChoice; the dispatcher, the menu and the reports
// read that record, never the text.
#pragma once

#include "front/access.h"

constexpr int kActionLimit = 127;  // characters of the Action parameter kept

struct ReportInput;
struct CountedReport;

// How a page is served.
enum class PageKind : unsigned char {
    kReport,       // page head, the tally table sized for the logs, the report body, page foot
    kPreferences,  // page head, the Preferences form, page foot
    kDeletion,     // the log deletion page the Action's number names
    kMenuOnly,     // a menu row that names no page (the separator line)
};

// How the Action names a row's page.
enum class ActionMatch : unsigned char {
    kWholeText,   // the whole Action is the row's text
    kPrefix,      // the Action begins with the row's text (a FileType class follows)
    kPageNumber,  // the Action begins with the row's text; a page number follows, "_" before it optional
    kNever,       // no Action names it
};

// What the menu shows in a row's place.
enum class MenuShows : unsigned char {
    kOption,           // one option posting the row's text, with its label
    kFileTypeOptions,  // a plain and a detailed referer option per FileType entry
};

struct PageRow {
    const char* action;     // the Action text of the row, and what its menu option posts
    ActionMatch match;
    MenuShows menu;
    const char* menuLabel;  // the option's label; empty for the FileType options
    AccessLevel access;     // the least access the body is written for; below it the login block
    PageKind kind;
    void (*report)(const ReportInput& input);  // a report page's body; null for the other kinds
    bool footShowsTime;     // the foot shows the time the body took, else "&nbsp;"
    // A setting the menu option waits for: shown only while it is non-zero;
    // null: always shown. The Action names the page either way.
    const int* menuSwitch = nullptr;
    // A counted report's scans and tables, which its body reportCounted reads;
    // null for the other pages. Defined with the catalogue.
    const CountedReport* counted = nullptr;
};

// The pages in menu order; the first is the page of every Action no row names.
// The rows name the report bodies, so the catalogue that holds them is defined
// above this folder (reports/catalogue.cpp); here is only its shape.
extern const PageRow kPages[];
extern const int kPageRows;

// The log deletion pages by number.
enum DeletionPage {
    kDeletionFrameset = 0,  // the two frames, the top one addressed with a frame token
    kDeletionButtons = 1,   // the button bar, the only page a frame token opens
    kDeletionRun = 2,       // deleting the log files
};
constexpr int kLastDeletePage = kDeletionRun;
constexpr int kNoDeletePage = -1;    // a deletion Action whose number names no page
constexpr int kNoMenuRow = -1;       // the menu marks no option

// The page an Action names, read once.
struct PageChoice {
    const PageRow* row;             // never null
    // The row in kPages whose option the menu marks (for the FileType options
    // row: the option of fileType, plain or detailed); kNoMenuRow for none.
    int menuRow;
    char fileType[kActionLimit + 1];  // referers: the class, the Action from its seventh character; else empty
    bool detailed;                  // referers: the detailed form, one table per file
    int deletePage;                 // deletion: 0 to kLastDeletePage, or kNoDeletePage
};

// Reads `action` (at most kActionLimit characters; names compared without
// regard to case) into the page it chooses:
// - "Delete" and a number (leading white space, one sign, digits; none gives
//   0), "_" before it optional: deletion page 0 to kLastDeletePage, any other
//   number kNoDeletePage however many digits it has. The menu marks "Delete"
//   for "Delete" itself and for "Delete_" with anything behind it.
// - "Setup": Preferences.
// - "RFR_" and more: referers; the fifth character '2' is the detailed form, and
//   the class is the text from the seventh character ("" when shorter). The menu
//   marks the option of that class only after "RFR_1_" (plain) or "RFR_2_".
// - "Brief", "Unique", "Hourly", "TopN", "SCode", "Monthly" as whole texts: that report.
// - Anything else, the empty text included: the Brief report. The menu marks
//   the option whose text is the whole Action ("%20": the separator line), and
//   "Brief" for the empty Action.
PageChoice choosePage(const char* action);

// What a report request answers with: the page, or the report's tables alone.
enum class ExportFormat : unsigned char {
    kHtml,  // the framed page
    kCsv,   // the tables as CSV in UTF-8
    kJson,  // the tables as a JSON array in UTF-8
};

constexpr int kFormatLimit = 15;  // characters of the Format parameter kept

struct ExportFormatRow {
    const char* name;         // the Format value that names it, compared without regard to case
    ExportFormat format;
    const char* contentType;  // the answer's Content-Type
    const char* label;        // the export link's text
};

constexpr int kExportFormatRows = 2;
extern const ExportFormatRow kExportFormats[kExportFormatRows];

// The format a Format value names; anything else, the empty text included, is
// the page.
ExportFormat chooseFormat(const char* name);

// The row of an export format; null for the page.
const ExportFormatRow* exportFormatRow(ExportFormat format);
