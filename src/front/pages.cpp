// The export formats and the one reading of the Action text into a PageChoice.
#include "front/pages.h"

#include <cstdio>
#include <cstring>

#include "front/settings.h"
#include "platform/char_classes.h"
#include "platform/text.h"

// The page format has no row here, which is why both lookups below need an answer of their own
// when the loop ends.
const ExportFormatRow kExportFormats[kExportFormatRows] = {
    {"csv", ExportFormat::kCsv, "text/csv; charset=utf-8", "CSV"},
    {"json", ExportFormat::kJson, "application/json", "JSON"},
};

namespace {

// "RFR_1_Images": the form's digit, '_', then the class.
constexpr std::size_t kRefererFormAt = 4;
constexpr std::size_t kRefererClassAt = 6;

// Only the prefix's length is compared, so whatever follows it in the text plays no part.
bool beginsWith(const char* text, const char* prefix) {
    return compareNoCaseN(text, prefix, std::strlen(prefix)) == 0;
}

// kPrefix shares the test of kPageNumber; the two differ only in how choosePage reads the rest of
// the text.
bool namesPage(const char* action, const PageRow& row) {
    switch (row.match) {
        case ActionMatch::kWholeText: return equalNoCase(action, row.action);
        case ActionMatch::kPrefix:
        case ActionMatch::kPageNumber: return beginsWith(action, row.action);
        case ActionMatch::kNever: return false;
    }
    return false;
}

// The number after the row's text, "_" before it optional: leading white
// space, one sign, digits (none gives 0). Digits stop counting once the number
// has passed the last page, so no run of digits can wrap round to a page.
int readDeletePage(const char* number) {
    if (*number == '_') ++number;
    while (isAsciiSpace(*number)) ++number;
    bool negative = false;
    if (*number == '+' || *number == '-') negative = *number++ == '-';
    int value = 0;
    for (; *number >= '0' && *number <= '9'; ++number)
        if (value <= kLastDeletePage) value = value * 10 + (*number - '0');
    if (negative) value = -value;
    return value >= 0 && value <= kLastDeletePage ? value : kNoDeletePage;
}

// Whether the menu marks the option of `row` for `action`: its whole text, or
// for a numbered page its text and "_" with anything behind it.
bool marksOption(const char* action, const PageRow& row) {
    if (equalNoCase(action, row.action)) return true;
    const std::size_t length = std::strlen(row.action);
    // beginsWith comes first so that action[length] is at worst the terminator. "Delete2"
    // therefore chooses page 2 but marks no option.
    return row.match == ActionMatch::kPageNumber && beginsWith(action, row.action) && action[length] == '_';
}

}  // namespace

PageChoice choosePage(const char* action) {
    PageChoice choice{};
    choice.row = &kPages[0];
    choice.menuRow = action[0] == '\0' ? 0 : kNoMenuRow;
    choice.deletePage = kNoDeletePage;
    for (int i = 0; i < kPageRows; ++i) {
        const PageRow& row = kPages[i];
        if (namesPage(action, row)) choice.row = &row;
        if (row.menu == MenuShows::kOption && marksOption(action, row)) choice.menuRow = i;
    }
    const PageRow& row = *choice.row;
    const std::size_t length = std::strlen(action);
    if (row.kind == PageKind::kDeletion) choice.deletePage = readDeletePage(action + std::strlen(row.action));
    if (row.match == ActionMatch::kPrefix) {
        const char form = action[kRefererFormAt];
        choice.detailed = form == '2';
        if (length >= kRefererClassAt)
            std::snprintf(choice.fileType, sizeof choice.fileType, "%s", action + kRefererClassAt);
        // A UTF-8 page posts the class of a windows-1251 file in UTF-8: back to the file's name.
        char named[sizeof choice.fileType];
        if (pageCharset() == TextCharset::kUtf8 && fileCharset() == TextCharset::kWindows1251 &&
            windows1251FromUtf8Text(choice.fileType, named, sizeof named))
            std::memcpy(choice.fileType, named, sizeof named);
        if ((form == '1' || form == '2') && action[kRefererFormAt + 1] == '_')
            choice.menuRow = static_cast<int>(&row - kPages);
    }
    return choice;
}

ExportFormat chooseFormat(const char* name) {
    for (const ExportFormatRow& row : kExportFormats)
        if (equalNoCase(name, row.name)) return row.format;
    return ExportFormat::kHtml;
}

const ExportFormatRow* exportFormatRow(ExportFormat format) {
    for (const ExportFormatRow& row : kExportFormats)
        if (row.format == format) return &row;
    return nullptr;
}
