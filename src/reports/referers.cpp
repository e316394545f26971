// Referers to one FileType class: the plain form counts the referers of all
// its files from outside the site in one table; the detailed form writes one
// table per file, the files in the order of their best referer's count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/table.h"
#include "platform/profile.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"

namespace {

static_assert(kRefererFilesMax <= kChainStartsMax, "every file table's rows are chained");
constexpr int kTypeNameBytes = kActionLimit + 1;
constexpr int kPlainTitleBytes = kTypeNameBytes + 16;

// The detailed form: the tables of the first Referers_Items files (at most
// kRefererFilesMax), each file's rows found through a chain built once.
void writeFileTables(const TableSink& sink, const TallyTable& table, std::uint32_t usedRows,
                     const std::vector<std::uint32_t>& key1Places) {
    std::int32_t firstRows[kRefererFilesMax];
    collectDistinctKeys(table, firstRows, kRefererFilesMax);
    const int tables = settings.Referers_Items;
    if (tables == 0) return;
    // Without room for the chain renderTable walks the table itself; the answer is the same.
    std::uint32_t* next = static_cast<std::uint32_t*>(std::malloc((usedRows + 1) * sizeof(std::uint32_t)));
    if (next) chainSameKey1Rows(table, firstRows, tables, next, key1Places.size() == usedRows ? &key1Places : nullptr);

    char link[kSiteUrlLimit + kKeyBytes + 1];
    for (int i = 0; i < tables; ++i) {
        const std::int32_t row = firstRows[i];
        if (row < 0) break;
        const char* url = tallyKey(table, table.rows[row].key1);
        if (!url[0]) break;
        // The link is the site's address and the file; without SERVER_NAME the file alone.
        std::snprintf(link, sizeof link, "%s%s", siteUrl, url);
        TableLayout layout{"Referers to ", 5, "#", "%", "Referer", static_cast<std::uint32_t>(row),
                           settings.Referers_SubItems, ThirdColumnKind::LinkKey2, FirstColumnKind::Count, true, next};
        layout.titleKey = url;
        layout.titleHref = link;
        renderTable(sink, table, layout);
    }
    std::free(next);
}

// The plain form: one table of the referers of every file of the class.
void writeTypeTable(const TableSink& sink, const TallyTable& table, const char* typeName) {
    char title[kPlainTitleBytes];
    std::snprintf(title, sizeof title, "Referers to %s", typeName);
    for (char* at = title; *at; ++at)
        if (*at == '_') *at = ' ';
    renderTable(sink, table, TableLayout{title, 5, "#", "%", "Referer", 0, settings.Referers_SubItems,
                                         ThirdColumnKind::LinkKey2, FirstColumnKind::Count, true});
}

}  // namespace

void reportReferers(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    const char* typeName = input.fileType;
    if (!hasProfileKey(program.settingsPath, "FileType", typeName)) return;
    FilterState filters = requestFilterState();
    readProfileString(program.settingsPath, "FileType", typeName, "", filters.extensionMask, kExtensionMaskLimit);
    // A class whose list begins with ']' has never had a table.
    if (filters.extensionMask[0] == ']') return;
    filters.detailed = input.detailed;

    const ScanResult scan = scanRequestLogs(input, &filters, {ScanRole::kUrl, typeUrlFilter},
                                            {ScanRole::kReferer, externalReferer, true});
    releaseFilterState(&filters);
    std::vector<std::uint32_t> key1Places;
    if (input.detailed) {
        sortByCount(&table, &key1Places);
        writeFileTables(*input.sink, table, static_cast<std::uint32_t>(scan.rows), key1Places);
    } else {
        sortTopByCount(&table, settings.Referers_SubItems);
        writeTypeTable(*input.sink, table, typeName);
    }
}
