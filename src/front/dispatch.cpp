/*
 * Turns one request into one HTML page. Control enters twice: locateProgram first derives the
 * settings path and script address from the program's path, then dispatchRequest loads the
 * settings, parses the request and picks a deletion, setup or report page by the Action text. The
 * handlers share the global program, whose loggedIn flag starts from the access level and is
 * cleared by the admin pages for anyone below admin. Reports run between a common header and
 * footer, over a tally table that lives for one page.
 */
#include "front/dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "admin/deletion.h"
#include "admin/setup.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/frame.h"
#include "page/output.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reports/reports.h"
#include "scan/logfiles.h"
#include "scan/tally.h"

Program program;

namespace {

// Whole-text Actions of the report pages; anything else is the Brief report.
struct ReportRule {
    const char* action;
    ReportBody body;
};

// Names are matched without regard to case; a new whole-text report needs only a row here.
const ReportRule kReportRules[] = {
    {"Unique", reportUniqueVisitors},
    {"Hourly", reportHourly},
    {"TopN", reportTopN},
    {"SCode", reportStatusCodes},
};

void writeLoginOnlyPage() {
    writePageHeader();
    pageTimer = 0;
    writePageFooter();
}

void serveDeletePage(int page) {
    if (request.accessLevel < kAccessAdmin) {
        program.loggedIn = false;
        // Below admin, page 0 still gets a page with the login block, while any other page number
        // is refused outright.
        if (page != 0)
            writeAccessForbidden();
        else
            writeLoginOnlyPage();
        return;
    }
    if (page == kNoDeletePage) {
        writeAccessForbidden();
        return;
    }
    serveDeletionPage(page);
}

void serveSetupPage() {
    // Cleared before the header is written, so a guest gets the page without the setup form.
    if (request.accessLevel < kAccessAdmin) program.loggedIn = false;
    writePageHeader();
    pageTimer = 0;
    if (program.loggedIn) {
        if (!request.setupSave.ok) {
            char reason[kProfileReasonBytes * 6];  // every character may become an entity
            escapeHtml(request.setupSave.reason, reason, sizeof reason);
            emit("<H3><P>Settings NOT saved: %s</P></H3>\r\n", reason);
        }
        writeSetupForm();
    }
    writePageFooter();
}

void serveReportPage(ReportBody body, const ReportInput& input) {
    writePageHeader();
    // Set before the table is allocated, because the table's capacity is worked out from it.
    program.totalLogBytes = logTotalSize(settings.File);
    TallyTable table;
    if (!allocateTallyTable(&table, tallyCapacityFor(program.totalLogBytes))) {
        emit("<H2>Not enough memory.</H2>");
    } else if (program.loggedIn) {
        // The caller's input is const and has no table yet, so a copy carries the pointer to the
        // body.
        ReportInput withTable = input;
        withTable.table = &table;
        body(withTable);
    }
    writePageFooter();
    // Reached after a failed allocation too, so the table must be in a state that can be freed
    // either way.
    freeTallyTable(&table);
}

}  // namespace

void locateProgram(const char* programPath) {
    char path[kProgramPathLimit + 1] = "";
    if (programPath) std::snprintf(path, sizeof path, "%s", programPath);
    std::snprintf(program.programPath, sizeof program.programPath, "%s", path);

    // Only a '.' in the last path component starts an extension; without one
    // ".cfg" is appended to the whole path.
    const int separator = lastPathSeparator(path);
    const int length = static_cast<int>(std::strlen(path));
    int dot = -1;
    // Stopping at index 1 keeps a leading '.' as part of the name: ".stats" gives ".stats.cfg",
    // "/cgi/stats.cgi" gives "/cgi/stats.cfg", and "/srv.d/stats" gives "/srv.d/stats.cfg".
    for (int i = length - 1; i >= 1 && i > separator; --i)
        if (path[i] == '.') {
            dot = i;
            break;
        }
    const int kept = dot >= 0 ? dot : length;
    std::snprintf(program.settingsPath, sizeof program.settingsPath, "%.*s.cfg", kept, path);

    const char* scriptName = environmentValue("SCRIPT_NAME");
    // Falls back to the file name alone; with no separator the index has to be -1, so that adding
    // 1 gives the start of the path.
    if (!scriptName) scriptName = path + separator + 1;
    std::snprintf(program.scriptPath, sizeof program.scriptPath, "%s", scriptName);
    // SCRIPT_NAME comes from the request line: a '"' in it must not end the attribute.
    escapeHtmlAttribute(program.scriptPath, program.scriptAttribute, sizeof program.scriptAttribute);
}

void writeAccessForbidden() {
    writeResponseHead("text/html");
    emit("<HTML><H1>Access forbidden</H1></HTML>");
}

void dispatchRequest() {
    // Settings come first because the request's login is checked against the pairs stored in them;
    // locateProgram must have set the settings path by then.
    loadSettings();
    parseRequest();
    program.loggedIn = request.accessLevel != kAccessNone;

    const char* action = request.Action;
    int deletePage = 0;
    if (readDeletePage(action, &deletePage)) {
        serveDeletePage(deletePage);
        return;
    }
    if (compareNoCase(action, "Setup") == 0) {
        serveSetupPage();
        return;
    }
    ReportInput input = {nullptr, "", false};  // serveReportPage gives it the page's table
    if (compareNoCaseN(action, "RFR_", 4) == 0 && std::strlen(action) >= 4) {
        // "RFR_1_Images" is the plain form of the class Images, "RFR_2_Images" the detailed one.
        const char* kindAndType = action + 4;
        input.detailed = kindAndType[0] == '2';
        // Skips the digit and the underscore; "RFR_" or "RFR_2" alone leaves the class empty
        // instead of pointing past the terminator.
        input.fileType = std::strlen(kindAndType) >= 2 ? kindAndType + 2 : "";
        serveReportPage(reportReferers, input);
        return;
    }
    ReportBody body = reportBrief;
    for (const ReportRule& rule : kReportRules)
        if (compareNoCase(action, rule.action) == 0) body = rule.body;
    serveReportPage(body, input);
}
