// The format of the request's logs as the LOG settings describe it, for the
// reports' scans and the pages that read a log file's dates.
#pragma once

#include "scan/formats.h"

// The format of the request's logs, from the LOG settings: LogFormat, the
// separator, the column of each role, AutoColumns and TimeOffset (one that
// does not read as an offset moves nothing).
LogFormat requestLogFormat();
