// Expected page pieces, written out by hand from the page templates, for the
// default look unless a test says otherwise.
#pragma once

#include <string>

struct Look {
    std::string cLink = "brown", cVisited = "#000080", cActive = "blue", cHover = "#CC0000";
    std::string title = "Quorvane", cBody = "#DFDFBF", cText = "black";
};

// How the head begins: with the header lines, as a CGI program answers, or
// with the status line, as a program named "nph-..." answers.
enum class HeadForm { cgi, nph };

// The response head of every answer: the status line in the nph form,
// Content-Type, the security headers with `scriptSources` in the policy's
// script-src, and the blank line.
inline std::string expectedResponseHead(const std::string& contentType = "text/html; charset=windows-1251",
                                        const std::string& scriptSources = "'none'",
                                        HeadForm form = HeadForm::cgi) {
    return std::string(form == HeadForm::nph ? "HTTP/1.0 200 OK\r\n" : "") + "Content-Type: " + contentType + "\r\n"
           "Content-Security-Policy: script-src " + scriptSources + "; object-src 'none'; base-uri 'none'\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Cache-Control: no-store\r\n"
           "\r\n";
}

// The head of a CSV or JSON answer: the response head with, after its
// Content-Type, the Content-Disposition that saves it as `fileName`.
inline std::string expectedExportHead(const std::string& contentType, const std::string& fileName) {
    const std::string typeLine = "Content-Type: " + contentType + "\r\n";
    return typeLine + "Content-Disposition: attachment; filename=\"" + fileName + "\"\r\n" +
           expectedResponseHead(contentType).substr(typeLine.size());
}

inline std::string expectedHead(const Look& look = Look()) {
    return expectedResponseHead() +
           "<html>\r\n<head>\r\n<style>\r\n"
           "A:link{ text-decoration: none; color: \"" + look.cLink + "\"; }\r\n"
           "A:visited{ text-decoration: none; color: \"" + look.cVisited + "\"; }\r\n"
           "A:active{ text-decoration: none; color: \"" + look.cActive + "\"; }\r\n"
           "A:hover{ text-decoration: underline; color: \"" + look.cHover + "\"; }\r\n"
           "</style>\r\n<title>" + look.title + "</title>\r\n</head>\r\n"
           "<body bgcolor=\"" + look.cBody + "\" text=\"" + look.cText + "\" link=\"" + look.cLink +
           "\" vlink=\"" + look.cVisited + "\" alink=\"" + look.cActive + "\">\r\n";
}

inline std::string expectedFormOpening(const std::string& scriptPath) {
    return "<form method=\"POST\" action=\"" + scriptPath + "\" target=\"_top\">\r\n"
           "<center><select name=\"Action\" size=\"1\">\r\n";
}

// One menu option; `selected` marks it.
inline std::string option(bool selected, const std::string& value, const std::string& label) {
    return std::string("<option ") + (selected ? "selected" : "") + " value=\"" + value + "\">" + label +
           "</option>\r\n";
}

// The menu rows; `selectedRow` is 1 to 9 (0: none), `refererOptions` stands at row 6.
// With `monthlyOption` (MonthlyView on) the monthly summary, row 10, follows row 5; with
// `agentOptions` (AgentViews on) the robots and browsers reports, rows 11 and 12, follow it.
inline std::string expectedMenu(int selectedRow, const std::string& refererOptions = "", bool monthlyOption = false,
                                bool agentOptions = false) {
    return option(selectedRow == 1, "Brief", "Brief report") +
           option(selectedRow == 2, "Unique", "Unique visitors") +
           option(selectedRow == 3, "Hourly", "Hourly requests") +
           option(selectedRow == 4, "TopN", "Top files/referers") +
           option(selectedRow == 5, "SCode", "Status code report") +
           (monthlyOption ? option(selectedRow == 10, "Monthly", "Monthly summary") : "") +
           (agentOptions ? option(selectedRow == 11, "Robots", "Robots") + option(selectedRow == 12, "Browsers", "Browsers")
                         : "") +
           refererOptions +
           option(selectedRow == 7, "%20", "-------------------") +
           option(selectedRow == 8, "Setup", "Preferences") + option(selectedRow == 9, "Delete", "Delete Log");
}

inline const std::string kMenuClosing = "</select><input type=\"submit\" value=\"OK\">\r\n";

inline const std::string kLoginBlock =
    "<table border=\"0\" cellspacing=\"0\" cellpadding=\"4\">\r\n"
    "<tr><td align=\"center\"><B>Login:</B></td>\r\n"
    "<td align=\"center\"><input type=\"text\" name=\"Login\" size=\"10\"></td>\r\n"
    "<td></td></tr><tr>\r\n"
    "<td align=\"center\"><B>Password:</B></td>\r\n"
    "<td align=\"center\"><input type=\"password\" name=\"Password\" size=\"10\"></td>\r\n"
    "<td align=\"center\">&nbsp;</td>\r\n"
    "</tr></table>";

inline std::string expectedHiddenFields(const std::string& login, const std::string& password) {
    return "<input type=\"hidden\" name=\"Login\" value=\"" + login +
           "\"><input type=\"hidden\" name=\"Password\" value=\"" + password + "\">\r\n";
}

inline const std::string kFormClosing = "</form></center>\r\n";

// The foot with its elapsed cell as masked (or "&nbsp;") and the date masked.
inline std::string expectedFoot(const std::string& elapsed) {
    return "<p><br></p><p><br></p><p><br></p> <p><br></p><p><br></p><p><br></p>\r\n"
           "<center><table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"1\" bgcolor=\"black\"><tr>"
           "<td align=\"center\" width=\"25%\"><font size=\"-1\" color=\"white\">" + elapsed + "</font></td>"
           "<td align=\"center\" width=\"50%\"><a href=\"https://quorvane.example/\" target=\"_top\"><font size=\"-1\" "
           "color=\"yellow\"><B>Generated by Quorvane 1.32</B></font></a></td>"
           "<td align=\"center\" width=\"25%\"><font size=\"-1\" color=\"#CCFFCC\">DATE</font></td>"
           "</tr></table></center>\r\n";
}

inline const std::string kPageClosing = "</body>\r\n</html>\r\n";

// A framed page: the head, the menu form, a body and the foot.
struct FramedPage {
    int selectedRow = 0;                    // the marked menu row, 1 to 9 (0: none)
    std::string credentials = kLoginBlock;  // after the menu: expectedHiddenFields, or the login block and any lines above it
    std::string body = "";                  // between the form and the foot
    std::string elapsed = "ELAPSED";        // the elapsed cell as maskFooter leaves it, or "&nbsp;"
    std::string refererOptions = "";        // the FileType options at row 6
    bool monthlyOption = false;             // the menu offers the monthly summary (row 10)
    bool agentOptions = false;              // the menu offers the robots and browsers reports (rows 11, 12)
    Look look = Look();
    std::string scriptPath = "/cgi-bin/stats.cgi";
};

// The page up to the end of its menu form.
inline std::string expectedPageHead(const FramedPage& page) {
    return expectedHead(page.look) + expectedFormOpening(page.scriptPath) +
           expectedMenu(page.selectedRow, page.refererOptions, page.monthlyOption, page.agentOptions) + kMenuClosing + page.credentials + kFormClosing;
}

inline std::string expectedPage(const FramedPage& page) {
    return expectedPageHead(page) + page.body + expectedFoot(page.elapsed) + kPageClosing;
}

// A row of a report table: the first cell `firstWidth` per cent wide, the
// second 5, the third the rest.
inline std::string tableRow(int firstWidth, const std::string& first, const std::string& second,
                            const std::string& third) {
    return "<tr><td width=\"" + std::to_string(firstWidth) + "%\" align=\"center\">" + first + "</td>\r\n"
           "<td width=\"5%\" align=\"center\">" + second + "</td>\r\n"
           "<td width=\"" + std::to_string(95 - firstWidth) + "%\">" + third + "</td></tr>\r\n";
}

inline const std::string kAccessForbidden =
    expectedResponseHead("text/html") + "<HTML><H1>Access forbidden</H1></HTML>";
