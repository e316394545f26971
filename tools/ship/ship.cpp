// quorvane-ship: sends the lines of the logs a settings file names to a
// ClickHouse table, one row per line, for the reports of many web servers:
//   quorvane-ship --settings FILE [--batch-lines N]
// The [ClickHouse] keys of the settings say where (Url, Database, Table,
// User, Password) and under which server name (Server). Only the lines that
// ClickHouse does not hold yet are sent, so it runs from cron or after
// logrotate as often as wanted; a run that is killed is made good by the
// next. The table is made when it is missing. --batch-lines sets the rows of
// one INSERT (1 to 100000; default 100000). --help prints the usage on
// standard output and does nothing else. Exit status 0 when every log was
// shipped; 2 for bad arguments or settings; 1 when a log could not be read or
// ClickHouse failed (what did is on standard error; the password never is).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front/program.h"
#include "front/settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "reports/support.h"
#include "ship/ship.h"

namespace {

const char* const kUsage =
    "usage: quorvane-ship --settings FILE [--batch-lines N]\n"
    "  sends the new lines of the settings' logs to the [ClickHouse] table; N rows per INSERT (1 to 100000)\n";

struct Arguments {
    const char* settings = nullptr;
    int batchLines = kShipBatchLines;
    bool help = false;  // --help: the usage alone
};

int fail(int status, const std::string& message) {
    writeStandardError(("quorvane-ship: " + message + "\n").c_str());
    return status;
}

bool readArguments(int argc, char** argv, Arguments* arguments) {
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--help") == 0) {
            arguments->help = true;
            return true;
        }
        const bool settings = std::strcmp(option, "--settings") == 0;
        if (!settings && std::strcmp(option, "--batch-lines") != 0) {
            fail(2, std::string("unknown argument ") + option);
            return false;
        }
        if (i + 1 >= argc) {
            fail(2, std::string(option) + " needs a value");
            return false;
        }
        const char* value = argv[++i];
        if (settings) {
            arguments->settings = value;
            continue;
        }
        char* end = nullptr;
        const long lines = std::strtol(value, &end, 10);
        if (*value == '\0' || *end != '\0' || lines < 1 || lines > kShipBatchLines) {
            fail(2, std::string("--batch-lines takes 1 to 100000, not ") + value);
            return false;
        }
        arguments->batchLines = static_cast<int>(lines);
    }
    if (!arguments->settings) {
        fail(2, "--settings is needed");
        return false;
    }
    return true;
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
    if (std::strlen(arguments.settings) > kProgramPathLimit)
        return fail(2, std::string("settings path too long: ") + arguments.settings);
    clearSystemError();
    const FileHandle file = openFileForReading(arguments.settings);
    if (file == kInvalidFile) {
        char text[256] = "";
        systemErrorText(lastSystemError(), text, sizeof text);
        return fail(2, std::string("cannot read the settings file ") + arguments.settings + ": " + text);
    }
    closeFile(file);
    std::snprintf(program.settingsPath, sizeof program.settingsPath, "%s", arguments.settings);
    loadSettings();

    ShipInput input{settings.File, requestLogFormat(), program.settingsPath, argv[0], settings.ClickHouseServer, {}};
    input.batchLines = arguments.batchLines;
    const ClickHouseSettings given{settings.ClickHouseUrl, settings.ClickHouseDatabase, settings.ClickHouseTable,
                                   settings.ClickHouseUser, settings.ClickHousePassword};
    std::string error;
    if (!makeClickHouseLink(given, &input.link, &error)) return fail(2, error);
    if (!settings.File[0]) return fail(2, "[LOG] File is not set");

    const ShipResult result = shipLogs(input);
    for (const std::string& text : result.errors) fail(1, text);
    std::printf("quorvane-ship: %llu lines sent from %d log file(s)\n", static_cast<unsigned long long>(result.lines),
                result.files);
    return result.shipped && result.errors.empty() ? 0 : 1;
}
