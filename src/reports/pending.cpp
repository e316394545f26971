// Report bodies not written yet: each answers with nothing.
#include "reports/reports.h"

void reportBrief() {}
void reportUniqueVisitors() {}
void reportHourly() {}
void reportTopN() {}
void reportStatusCodes() {}
void reportReferers(const char*) {}
