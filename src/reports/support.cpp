// The request's filter parameters and the scan of the request's logs with its per-file errors written.
#include "reports/support.h"

#include "page/output.h"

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
