// The modern look's head, style sheet, menu bar and foot.
#include "page/modern_frame.h"

#include "front/pages.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/output.h"
#include "platform/clock.h"

namespace {

// The look's one style sheet. Colours are fixed, not the classic colour keys:
// text and bars keep a contrast of at least 4.5:1 on their ground. Narrow
// screens stack the bar and let tables cut their keys instead of scrolling.
const char* const kStyleSheet =
    "<style>\r\n"
    ":root{--ink:#1b2430;--muted:#4a5565;--ground:#f4f6f9;--card:#ffffff;--line:#d5dbe3;"
    "--accent:#1d4ed8;--bar:#2563eb;--track:#e3e8ef;--head:#e9eef5}\r\n"
    "*{box-sizing:border-box}\r\n"
    "body{margin:0;font:15px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif;color:var(--ink);"
    "background:var(--ground)}\r\n"
    "a{color:var(--accent);text-decoration:none}a:hover{text-decoration:underline}\r\n"
    ".top{background:#172033;color:#fff;padding:10px 16px;display:flex;flex-wrap:wrap;align-items:center;"
    "gap:8px 20px}\r\n"
    ".top h1{font-size:1.25em;margin:0;font-weight:600;overflow-wrap:anywhere}\r\n"
    ".top form{display:flex;flex-wrap:wrap;align-items:center;gap:6px 10px;margin:0}\r\n"
    ".top label{display:flex;align-items:center;gap:4px;color:#e6ebf2}\r\n"
    ".top select,.top input{font:inherit;padding:3px 6px;border:1px solid #8d99ab;border-radius:4px;"
    "max-width:100%}\r\n"
    ".top input[type=submit]{background:#3b82f6;color:#fff;border-color:#3b82f6;padding:3px 14px;cursor:pointer}\r\n"
    ".notice{color:#ffd2d2;font-weight:600;flex-basis:100%}\r\n"
    "main{max-width:1200px;margin:0 auto;padding:8px 16px 24px}\r\n"
    "h2{font-size:1.15em;margin:26px 0 8px;font-weight:600}\r\n"
    "h2 .period{color:var(--muted);font-weight:400;font-size:.9em}\r\n"
    ".cards{display:grid;grid-template-columns:repeat(auto-fit,minmax(160px,1fr));gap:12px;margin:16px 0}\r\n"
    ".card{background:var(--card);border:1px solid var(--line);border-radius:8px;padding:12px 14px}\r\n"
    ".card .name{color:var(--muted);font-size:.85em;text-transform:uppercase;letter-spacing:.04em}\r\n"
    ".card .value{font-size:1.6em;font-weight:600;font-variant-numeric:tabular-nums}\r\n"
    ".card .avg{color:var(--muted);font-size:.85em}\r\n"
    "table{width:100%;border-collapse:collapse;background:var(--card);border:1px solid var(--line);"
    "table-layout:fixed}\r\n"
    "th,td{padding:5px 8px;border-bottom:1px solid var(--line);text-align:left;vertical-align:top;"
    "overflow-wrap:anywhere}\r\n"
    "th{background:var(--head);font-weight:600;font-size:.9em;overflow-wrap:normal}\r\n"
    "td.num,th.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap;width:7.5em}\r\n"
    "th.share{width:32%}\r\n"
    ".cut{display:block;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}\r\n"
    ".share div{display:flex;align-items:center;gap:8px}\r\n"
    ".share .pct{font-variant-numeric:tabular-nums;min-width:3.6em;text-align:right}\r\n"
    ".track{flex:1;height:10px;background:var(--track);border-radius:5px;overflow:hidden}\r\n"
    ".fill{height:100%;background:var(--bar)}\r\n"
    ".error{background:#fdecec;color:#8a1010;border:1px solid #f0b7b7;border-radius:6px;padding:8px 12px;"
    "margin:12px 0;overflow-wrap:anywhere}\r\n"
    ".prose pre{white-space:pre-wrap;overflow-wrap:anywhere;font:inherit}\r\n"
    "svg{max-width:100%;height:auto;display:block}\r\n"
    ".grid{background:var(--card);border:1px solid var(--line);padding:8px;margin-top:8px}\r\n"
    ".foot{display:flex;flex-wrap:wrap;justify-content:space-between;gap:6px 16px;padding:10px 16px;"
    "background:#172033;color:#e6ebf2;font-size:.85em}\r\n"
    ".foot a{color:#ffd866;font-weight:600}\r\n"
    "@media (max-width:640px){body{font-size:14px}main{padding:6px 8px 20px}th.share{width:38%}"
    "td.num,th.num{width:6.2em}.share .pct{min-width:3em}th,td{padding:4px 5px}}\r\n"
    "</style>\r\n";

}  // namespace

// Begins a page both for the menu pages and for a report without a menu, so it opens no main
// element; that is left to writeModernMenuBar.
void writeModernDocumentHead() {
    // Six characters of room for each title character, as an entity such as "&quot;" takes, and
    // one for the terminator.
    char title[6 * kPageTitleLimit + 1];
    escapeHtml(settings.PageTitle, title, sizeof title);
    // The style sheet goes in as an argument because its own per cent signs ("width:100%") would
    // be read as conversions inside the format.
    emit("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
         "%s<title>%s</title>\r\n</head>\r\n<body>\r\n",
         kStyleSheet, title);
    // Comes after the body tag, so the include's markup lands inside the body, above the menu bar.
    writeIncludeFile(true);
}

// Writes one form from the heading down to the OK button. The helpers called in between emit only
// fields or options, so their order here is the order on the page.
OpenPage writeModernMenuBar(const PageChoice& page) {
    char title[6 * kPageTitleLimit + 1];
    escapeHtml(settings.PageTitle, title, sizeof title);
    // POST keeps the Login and Password fields out of the address. The script's address is written
    // as it stands, so it must already be fit for a quoted attribute.
    emit("<header class=\"top\"><h1>%s</h1>\r\n<form method=\"POST\" action=\"%s\" target=\"_top\">\r\n"
         "<select name=\"Action\" size=\"1\" aria-label=\"Report\">\r\n",
         title, program.scriptAttribute);
    writeMenuOptions(page);
    emit("</select>\r\n");
    // Just one branch writes From and To, so neither name is submitted twice.
    if (settings.PeriodChoice) {
        const RequestPeriod& period = request.period;
        // A date input accepts only a yyyy-mm-dd value; with any other text the browser shows the
        // field empty.
        emit("<label>From <input type=\"date\" name=\"From\" value=\"%s\"></label>"
             "<label>To <input type=\"date\" name=\"To\" value=\"%s\"></label>"
             "<select name=\"Period\" size=\"1\" aria-label=\"Period\">\r\n",
             period.dates.from, period.dates.to);
        // The kDates row is marked whatever the request chose, since the two fields above already
        // hold the period's bounds.
        for (const PeriodPresetRow& row : kPeriodPresets)
            emit("<option %s value=\"%s\">%s</option>\r\n", row.preset == PeriodPreset::kDates ? "selected" : "",
                 row.value, row.label);
        emit("</select>\r\n");
    } else {
        writePeriodFields(request.period);
    }
    if (program.loggedIn) {
        writeCredentialFields();
        // The credential fields come without a line end, so it is added here.
        emit("\r\n");
    } else {
        // Only the first `count` entries are filled, so the loop must not run to kLoginNoticesMax.
        const char* notices[kLoginNoticesMax];
        const int count = loginNotices(notices);
        // The notices are written unescaped, so loginNotices has to return text that is fit as
        // markup.
        for (int i = 0; i < count; ++i) emit("<span class=\"notice\">%s</span>\r\n", notices[i]);
        emit("<label>Login <input type=\"text\" name=\"Login\" size=\"10\"></label>"
             "<label>Password <input type=\"password\" name=\"Password\" size=\"10\"></label>\r\n");
    }
    // The form is closed before the main part opens, because HTML forbids nested forms and the
    // page's body may hold its own.
    emit("<input type=\"submit\" value=\"OK\">\r\n</form></header>\r\n<main>\r\n");
    // The tick count is taken after the bar is written, so the foot's time leaves out the head and
    // menu. `page.row` is read unchecked and must be set. The final true obliges the foot to close
    // the main element.
    return OpenPage{page.row->footShowsTime, tickCount(), true};
}

void writeModernFooter(const OpenPage& open) {
    // Taken before anything of the foot is written, so the elapsed time covers neither the foot
    // nor the bottom include file.
    const FootTexts texts = footTexts(open);
    // A page begun without the menu bar keeps mainOpen at its default of false, and a closing tag
    // there would match nothing.
    if (open.mainOpen) emit("</main>\r\n");
    // The elapsed text may be "&nbsp;", so it is written as markup, not escaped.
    emit("<footer class=\"foot\"><span class=\"elapsed\">%s</span>"
         "<a href=\"%s\" target=\"_top\">Generated by Quorvane %s</a><span class=\"date\">%s</span></footer>\r\n",
         texts.elapsed, productHomeUrl, kProductVersion, texts.date);
    // Stands below the foot bar but before the body closes, so the included markup still belongs
    // to the document.
    writeIncludeFile(false);
    emit("</body>\r\n</html>\r\n");
}
