// The request's filter parameters and the scan of the request's logs with its per-file errors written.
#include "reports/support.h"

#include "page/output.h"
#include "page/table.h"

namespace {

constexpr int kEscapedPathBytes = 6 * 2048;  // a log path of the scan with every character an entity

void writeLogDamage(const char* path, const char* damage) {
    char escaped[kEscapedPathBytes];
    escapeHtml(path, escaped, sizeof escaped);
    emit("<H3><P>Damaged compressed file [%s]: %s</P></H3>", escaped, damage);
}

}  // namespace

FilterState requestFilterState() {
    FilterState state;
    state.ignoreList = settings.IgnoreUrl;
    state.siteUrl = siteUrl;
    return state;
}

ScanResult scanRequestLogs(TallyTable* table, FilterState* filters, ScanColumn key1, ScanColumn key2,
                           ScanColumn test) {
    const ScanInput input{settings.File, settings.cSeparator, key1, key2, test, filters};
    ScanResult result = scanLogs(table, input);
    for (const LogFileError& error : result.errors) {
        if (error.damage.empty())
            writeLogOpenError(error.path.c_str(), error.code);
        else
            writeLogDamage(error.path.c_str(), error.damage.c_str());
    }
    return result;
}
