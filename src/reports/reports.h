// The report bodies that the dispatcher places between the page head and foot.
// Each one writes nothing when the tally table is absent or smaller than 4 rows.
#pragma once

// Site line and the daily request summary of the last 30 dates.
void reportBrief();

// Distinct client addresses that requested a page, per date.
void reportUniqueVisitors();

// Requests per hour of each date.
void reportHourly();

// The top files and the top referers.
void reportTopN();

// The status codes with their labels.
void reportStatusCodes();

// Referers to one FileType class; `kindAndType` is the Action after "RFR_"
// ("1_Images" plain, "2_Images" detailed).
void reportReferers(const char* kindAndType);
