// The request's log format from the LOG settings.
#include "front/log_format.h"

#include "front/settings.h"

// Builds a fresh LogFormat from the global settings: the kind is looked up from its configured
// name, and each configured column is stored through roleColumn under the role it serves. The
// settings must be loaded first, since nothing is read here but their current values.
LogFormat requestLogFormat() {
    LogFormat format;
    format.kind = logKindNamed(settings.LogFormat);
    format.separator = settings.cSeparator;
    roleColumn(format, ScanRole::kDate) = settings.nDate;
    roleColumn(format, ScanRole::kTime) = settings.nTime;
    roleColumn(format, ScanRole::kClient) = settings.nIP;
    roleColumn(format, ScanRole::kUrl) = settings.nUrl;
    roleColumn(format, ScanRole::kStatus) = settings.nStatusCode;
    roleColumn(format, ScanRole::kBytes) = settings.nBytesTransfered;
    roleColumn(format, ScanRole::kReferer) = settings.nReferer;
    roleColumn(format, ScanRole::kUserAgent) = settings.nUserAgent;
    format.autoColumns = settings.AutoColumns != 0;
    format.offsetMinutes = settings.TimeOffsetMinutes;
    return format;
}
