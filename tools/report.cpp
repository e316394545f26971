// quorvane-report: writes one report to standard output, for cron and static
// sites, with no web server and no login:
//   quorvane-report --settings FILE --report NAME [--format html|csv|json] [--site URL]
//                   [--from yyyy-mm-dd] [--to yyyy-mm-dd]
// NAME is the report's Action: Brief, Unique, Hourly, TopN, SCode, Monthly,
// Robots, Browsers, RFR_1_<class> or RFR_2_<class>. HTML is the report page
// without the menu, the login and the forms; CSV and JSON are the report's
// tables as a CSV or JSON request answers them, without the response head.
// --site gives the site's address that a page takes from the web server
// (SERVER_NAME and the rest): the Brief report's site line, and the referers
// from inside the site that the plain referer report leaves out; without it the environment's SERVER_NAME
// counts as on a page. --from and --to bound the period whose lines count,
// as the From and To of a request do, both dates included. --help prints the
// usage on standard output and does nothing else. Exit status 0; 2
// for bad arguments (a date that is not one, From after To); 1 when the
// settings file cannot be read, no memory is left, or a log file or the logs'
// folder could not be read (the report is written all the same, with the
// page's line for it). A log mask that matches no file in a folder that can
// be read is no error: the report is empty, as its page would be.
#include <cstdio>
#include <cstring>

#include "app/dispatch.h"
#include "front/pages.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/sink.h"
#include "page/frame.h"
#include "page/output.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

const char* const kUsage =
    "usage: quorvane-report --settings FILE --report NAME [--format html|csv|json] [--site URL]\n"
    "                       [--from yyyy-mm-dd] [--to yyyy-mm-dd]\n"
    "  NAME: Brief, Unique, Hourly, TopN, SCode, Monthly, Robots, Browsers, RFR_1_<class> or RFR_2_<class>\n";

struct Arguments {
    const char* settings = nullptr;
    const char* report = nullptr;
    const char* format = "html";
    const char* site = nullptr;
    const char* from = nullptr;  // the period's first date; null: none
    const char* to = nullptr;    // its last date; null: none
    bool help = false;           // --help: the usage alone
};

int fail(int status, const char* message, const char* detail = "") {
    char text[kProgramPathLimit + 256];
    std::snprintf(text, sizeof text, "quorvane-report: %s%s\n", message, detail);
    writeStandardError(text);
    return status;
}

// The options, each with its value in the next argument; false with the
// message on standard error for anything else. --help ends the reading.
bool readArguments(int argc, char** argv, Arguments* arguments) {
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--help") == 0) {
            arguments->help = true;
            return true;
        }
        const char** value = std::strcmp(option, "--settings") == 0 ? &arguments->settings
                             : std::strcmp(option, "--report") == 0 ? &arguments->report
                             : std::strcmp(option, "--format") == 0 ? &arguments->format
                             : std::strcmp(option, "--site") == 0   ? &arguments->site
                             : std::strcmp(option, "--from") == 0   ? &arguments->from
                             : std::strcmp(option, "--to") == 0     ? &arguments->to
                                                                    : nullptr;
        if (!value) {
            fail(2, "unknown argument ", option);
            return false;
        }
        if (i + 1 >= argc) {
            fail(2, option, " needs a value");
            return false;
        }
        *value = argv[++i];
    }
    if (!arguments->settings || !arguments->report) {
        fail(2, "--settings and --report are needed");
        return false;
    }
    char date[kPeriodDateBytes];
    for (const char* given : {arguments->from, arguments->to}) {
        if (given && !readPeriodDate(given, date)) {
            fail(2, "not a date of the form yyyy-mm-dd: ", given);
            return false;
        }
    }
    return true;
}

// The report page `name` names as an Action does, in full: no other page, and
// for referers the form digit and a class of the FileType section.
bool namesReport(const char* name, const PageChoice& page) {
    if (page.row->kind != PageKind::kReport || page.menuRow == kNoMenuRow) return false;
    if (page.row->match != ActionMatch::kPrefix) return true;
    return hasProfileKey(program.settingsPath, "FileType", page.fileType) && std::strlen(name) > 6;
}

}  // namespace

int main(int argc, char** argv) {
    prepareProcess();
    Arguments arguments;
    if (!readArguments(argc, argv, &arguments)) {
        writeStandardError(kUsage);
        return 2;
    }
    if (arguments.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool html = std::strcmp(arguments.format, "html") == 0;
    const ExportFormat format = chooseFormat(arguments.format);
    if (!html && format == ExportFormat::kHtml) return fail(2, "unknown format ", arguments.format);
    if (std::strlen(arguments.settings) > kProgramPathLimit) return fail(2, "settings path too long: ", arguments.settings);

    clearSystemError();
    const FileHandle file = openFileForReading(arguments.settings);
    if (file == kInvalidFile) {
        char reason[kProgramPathLimit + 128];
        char text[256] = "";
        systemErrorText(lastSystemError(), text, sizeof text);
        std::snprintf(reason, sizeof reason, "%s: %s", arguments.settings, text);
        return fail(1, "cannot read the settings file ", reason);
    }
    closeFile(file);
    std::snprintf(program.settingsPath, sizeof program.settingsPath, "%s", arguments.settings);
    loadSettings();
    if (arguments.site) std::snprintf(siteUrl, sizeof siteUrl, "%s", arguments.site);

    const PageChoice page = choosePage(arguments.report);
    if (!namesReport(arguments.report, page)) return fail(2, "no such report: ", arguments.report);
    request.page = page;
    program.loggedIn = true;
    const LocalTime now = localTime();
    request.period = readRequestPeriod(arguments.from ? arguments.from : "", arguments.to ? arguments.to : "", "",
                                       CalendarDay{now.year, now.month, now.day});
    char periodText[kPeriodErrorBytes];
    if (periodError(request.period, periodText)) return fail(2, periodText);

    bool ran;
    if (html) {
        writeDocumentHead();
        const OpenPage open{page.row->footShowsTime, tickCount()};
        ran = runReport(page, reportSink(format), true);
        writePageFooter(open);
    } else {
        ran = runReport(page, reportSink(format), true);
    }
    flushStandardOutput();
    if (!ran) return fail(1, "not enough memory");
    if (logFileErrorCount() > 0) return fail(1, "the logs could not all be read; the report says which");
    return 0;
}
