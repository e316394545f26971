// The request's flow from the settings to the one page its Action chooses.
#include "app/dispatch.h"

#include <cstdio>
#include <cstring>

#include "admin/deletion.h"
#include "admin/setup.h"
#include "front/access.h"
#include "front/pages.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/export.h"
#include "page/frame.h"
#include "page/output.h"
#include "platform/files.h"
#include "platform/process.h"
#include "reports/reports.h"
#include "scan/logfiles.h"
#include "scan/tally.h"

Program program;

namespace {

// The page of a visitor below the page's access: the menu and the login block.
void writeLoginOnlyPage(const PageChoice& page) {
    writePageFooter(writePageHeader(page));
}

void serveDeletePage(const PageChoice& page, const char* requestText) {
    if (page.deletePage == kNoDeletePage || (!program.loggedIn && page.deletePage != kDeletionFrameset)) {
        writeAccessForbidden();
        return;
    }
    if (!program.loggedIn) {
        writeLoginOnlyPage(page);
        return;
    }
    switch (page.deletePage) {
        case kDeletionFrameset:
            writeDeletionFrameset();
            break;
        case kDeletionButtons: {
            const OpenPage open = writePageHeader(page);
            writeDeletionButtons();
            writePageFooter(open);
            break;
        }
        case kDeletionRun:
            runDeletion(requestText);
            break;
    }
}

void serveSetupPage(const PageChoice& page, const SetupSave& save) {
    const OpenPage open = writePageHeader(page);
    if (program.loggedIn) {
        if (!save.write.ok) {
            char reason[kProfileReasonBytes * 6];  // every character may become an entity
            escapeHtml(save.write.reason, reason, sizeof reason);
            emit("<H3><P>Settings NOT saved: %s</P></H3>\r\n", reason);
        } else if (save.posted) {
            emit("<H3><P>Settings saved.</P></H3>\r\n");
        }
        writeSetupForm();
    }
    writePageFooter(open);
}

// A report's tables as CSV or JSON, for a visitor the page admits; anyone
// else gets the page itself, whose login block CSV and JSON cannot carry.
void serveReportExport(const PageChoice& page, const ExportFormatRow& format) {
    char fileName[kExportFileNameBytes];
    makeExportFileName(page, request.period.dates, format, fileName);
    writeResponseHead(format.contentType, fileName);
    runReport(page, reportSink(format.format), true);
}

// The page's tally table lives from the head to the foot of a report page.
// The head and the menu go to the web server before the scan, which may take
// seconds, so that the browser draws the frame at once.
void serveReportPage(const PageChoice& page) {
    const ExportFormatRow* format = exportFormatRow(request.format);
    if (format && program.loggedIn) {
        serveReportExport(page, *format);
        return;
    }
    const OpenPage open = writePageHeader(page);
    if (program.loggedIn) flushStandardOutput();
    if (runReport(page, reportSink(ExportFormat::kHtml), program.loggedIn) && settings.ExportLinks)
        writeExportLinks(page);
    writePageFooter(open);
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
    for (int i = length - 1; i >= 1 && i > separator; --i)
        if (path[i] == '.') {
            dot = i;
            break;
        }
    const int kept = dot >= 0 ? dot : length;
    std::snprintf(program.settingsPath, sizeof program.settingsPath, "%.*s.cfg", kept, path);
    // Servers decide by the name of the file they run, case and all, not by
    // the URL that reached it.
    program.nonParsedHeaders = std::strncmp(path + separator + 1, "nph-", 4) == 0;

    const char* scriptName = environmentValue("SCRIPT_NAME");
    if (!scriptName) scriptName = path + separator + 1;
    std::snprintf(program.scriptPath, sizeof program.scriptPath, "%s", scriptName);
    // SCRIPT_NAME comes from the request line: a '"' in it must not end the attribute.
    escapeHtmlAttribute(program.scriptPath, program.scriptAttribute, sizeof program.scriptAttribute);
}

void writeAccessForbidden() {
    writeResponseHead("text/html");
    emit("<HTML><H1>Access forbidden</H1></HTML>");
}

SetupSave takeRequest(char* requestText) {
    loadSettings();
    parseRequest(requestText);
    const PageChoice& page = request.page;
    program.loggedIn = request.accessLevel >= page.row->access;
    // The page token was made before the save, from the credentials the
    // request came with, and the form then shows the settings as saved.
    SetupSave save = {false, {true, ""}};
    if (page.row->kind == PageKind::kPreferences && program.loggedIn) {
        save = saveSetup(requestText);
        loadSettings();
    }
    return save;
}

void dispatchRequest() {
    // Kept until the page is written: the deletion's checked files are read from it.
    static char requestText[kRequestTextLimit + 1];
    const SetupSave save = takeRequest(requestText);
    const PageChoice& page = request.page;
    switch (page.row->kind) {
        case PageKind::kDeletion:
            serveDeletePage(page, requestText);
            break;
        case PageKind::kPreferences:
            serveSetupPage(page, save);
            break;
        case PageKind::kReport:
            serveReportPage(page);
            break;
        case PageKind::kMenuOnly:  // no Action names it
            break;
    }
    wipeSecret(requestText, sizeof requestText);
}

const TableSink& reportSink(ExportFormat format) {
    switch (format) {
        case ExportFormat::kCsv: return kCsvSink;
        case ExportFormat::kJson: return kJsonSink;
        case ExportFormat::kHtml: break;
    }
    return settings.Theme == kThemeModern ? kModernSink : kHtmlSink;
}

bool runReport(const PageChoice& page, const TableSink& sink, bool runsBody) {
    sink.begin();
    program.totalLogBytes = logTotalSize(settings.File, &program.plainLogBytes);
    TallyTable table;
    bool ran = false;
    char error[kPeriodErrorBytes];
    if (!allocateTallyTable(&table, tallyCapacityFor(program.totalLogBytes))) {
        writeMemoryShort(sink);
    } else if (runsBody && periodError(request.period, error)) {
        // A period that holds no date is an error, not an empty report.
        sink.error(SinkError::kPeriod, "", error);
    } else if (runsBody) {
        page.row->report(ReportInput{&sink, &table, page.fileType, page.detailed, page.row->counted});
        ran = true;
    }
    freeTallyTable(&table);
    sink.end();
    return ran;
}
