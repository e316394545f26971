// quorvane-report: writes one report to standard output, for cron and static
// sites, with no web server and no login:
//   quorvane-report --settings FILE --report NAME [--format html|csv|json] [--site URL]
//                   [--from yyyy-mm-dd] [--to yyyy-mm-dd]
//   quorvane-report [--settings FILE] --list-reports
// NAME is the report's Action, as the page catalogue names its reports
// (Brief, TopN, ..., RFR_1_<class> or RFR_2_<class>). HTML is the report page
// without the menu, the login and the forms; CSV and JSON are the report's
// tables as a CSV or JSON request answers them, without the response head.
// --site gives the site's address that a page takes from the web server
// (SERVER_NAME and the rest): the Brief report's site line, and the referers
// from inside the site that the plain referer report leaves out; without it the environment's SERVER_NAME
// counts as on a page. --from and --to bound the period whose lines count,
// as the From and To of a request do, both dates included. --help prints the
// usage on standard output and does nothing else; --list-reports prints the
// report names one a line, in menu order, with the referers reports' once for
// each class of the settings file's FileType section (without a settings
// file, once with "<class>"), for scripts that run every report. Exit status 0; 2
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
    "       quorvane-report [--settings FILE] --list-reports\n";

constexpr int kFileTypeSectionRoom = 32000;  // the whole FileType section, as the menu reads it
constexpr int kNamesBytes = 1024;            // the report names of the usage, one line

// Calls `take` with each report name an Action gives, in menu order: a
// whole-text report's Action, and a referers report's two forms for each
// class in `classes` (key=value entries, each ended by a zero byte, then one
// more zero byte).
template <typename Take>
void forEachReportName(const char* classes, Take take) {
    char name[kActionLimit + 1];
    for (int i = 0; i < kPageRows; ++i) {
        const PageRow& row = kPages[i];
        if (row.kind != PageKind::kReport) continue;
        if (row.match != ActionMatch::kPrefix) {
            take(row.action);
            continue;
        }
        for (const char* entry = classes; *entry; entry += std::strlen(entry) + 1)
            for (char form : {'1', '2'}) {
                std::snprintf(name, sizeof name, "%s%c_%.*s", row.action, form,
                              static_cast<int>(std::strcspn(entry, "=")), entry);
                take(name);
            }
    }
}

// The class a name stands for when there is no settings file to list them.
const char kAnyClass[] = "<class>\0";

void writeUsage(std::FILE* out) {
    std::fputs(kUsage, out);
    char names[kNamesBytes] = "";
    forEachReportName(kAnyClass, [&names](const char* name) {
        const std::size_t used = std::strlen(names);
        std::snprintf(names + used, sizeof names - used, "%s%s", used ? ", " : "", name);
    });
    std::fprintf(out, "  NAME: %s\n", names);
}

// The report names, one a line: with a settings file, each referers form for
// each of its classes.
void listReports(const char* settingsPath) {
    static char classes[kFileTypeSectionRoom];
    std::memcpy(classes, kAnyClass, sizeof kAnyClass);
    if (settingsPath) {
        std::snprintf(program.settingsPath, sizeof program.settingsPath, "%s", settingsPath);
        if (readProfileSection(program.settingsPath, "FileType", classes, sizeof classes) == 0) classes[0] = '\0';
    }
    forEachReportName(classes, [](const char* name) { std::printf("%s\n", name); });
}

struct Arguments {
    const char* settings = nullptr;
    const char* report = nullptr;
    const char* format = "html";
    const char* site = nullptr;
    const char* from = nullptr;  // the period's first date; null: none
    const char* to = nullptr;    // its last date; null: none
    bool help = false;           // --help: the usage alone
    bool list = false;           // --list-reports: the report names alone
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
        if (std::strcmp(option, "--list-reports") == 0) {
            arguments->list = true;
            continue;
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
    if (arguments->list) return true;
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
        writeUsage(stderr);
        return 2;
    }
    if (arguments.help) {
        writeUsage(stdout);
        return 0;
    }
    if (arguments.list) {
        if (arguments.settings && std::strlen(arguments.settings) > kProgramPathLimit)
            return fail(2, "settings path too long: ", arguments.settings);
        listReports(arguments.settings);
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
    if (!ran || memoryShortCount() > 0) return fail(1, "not enough memory");
    if (logFileErrorCount() > 0) return fail(1, "the logs could not all be read; the report says which");
    return 0;
}
