// The Action read into a page: which page, which menu option is marked, the
// referers' class and form, and the deletion page number.
#include <gtest/gtest.h>

#include <string>

#include "front/pages.h"

namespace {

// Menu rows: 0 Brief, 1 Unique, 2 Hourly, 3 TopN, 4 SCode, 5 Monthly, 6
// Robots, 7 Browsers, 8 Pages, 9 NotFound, 10 Sites, 11 Visitors, 12 the
// FileType options, 13 the separator line, 14 Setup, 15 Delete.
TEST(PagesTest, ActionChoosesThePageAndTheMarkedOption) {
    struct Case {
        const char* action;
        const char* page;  // the chosen row's text
        int menuRow;
        const char* fileType;
        bool detailed;
    } cases[] = {
        {"", "Brief", 0, "", false},
        {"brief", "Brief", 0, "", false},
        {"unique", "Unique", 1, "", false},
        {"HOURLY", "Hourly", 2, "", false},
        {"topn", "TopN", 3, "", false},
        {"SCode", "SCode", 4, "", false},
        {"monthly", "Monthly", 5, "", false},
        {"robots", "Robots", 6, "", false},
        {"BROWSERS", "Browsers", 7, "", false},
        {"pages", "Pages", 8, "", false},
        {"NotFound", "NotFound", 9, "", false},
        {"sites", "Sites", 10, "", false},
        {"VISITORS", "Visitors", 11, "", false},
        {"Not-found", "Brief", kNoMenuRow, "", false},
        {"Unique ", "Brief", kNoMenuRow, "", false},  // whole texts only
        {"R*", "Brief", kNoMenuRow, "", false},
        {"%20", "Brief", 13, "", false},  // the separator names no page, yet the menu marks it
        {"setup", "Setup", 14, "", false},
        {"Setup_", "Brief", kNoMenuRow, "", false},
        {"Delet", "Brief", kNoMenuRow, "", false},
        {"Delete", "Delete", 15, "", false},
        {"delete_2", "Delete", 15, "", false},
        {"Delete_x", "Delete", 15, "", false},
        {"Delete_", "Delete", 15, "", false},
        {"Deletex", "Delete", kNoMenuRow, "", false},
        {"Delete2", "Delete", kNoMenuRow, "", false},
        {"rfr_1_Text", "RFR_", 12, "Text", false},
        {"RFR_2_Html_Pages", "RFR_", 12, "Html_Pages", true},
        {"RFR_3_Images", "RFR_", kNoMenuRow, "Images", false},
        {"RFR_2xImages", "RFR_", kNoMenuRow, "Images", true},
        {"RFR_1_", "RFR_", 12, "", false},
        {"RFR_1", "RFR_", kNoMenuRow, "", false},
        {"RFR_", "RFR_", kNoMenuRow, "", false},
        {"RFR", "Brief", kNoMenuRow, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const PageChoice choice = choosePage(c.action);
        EXPECT_EQ(std::string(choice.row->action), c.page);
        EXPECT_EQ(choice.menuRow, c.menuRow);
        EXPECT_EQ(std::string(choice.fileType), c.fileType);
        EXPECT_EQ(choice.detailed, c.detailed);
    }
}

TEST(PagesTest, DeletePageNumberFollowsDeleteWithOrWithoutUnderscore) {
    struct Case {
        const char* action;
        int page;
    } cases[] = {
        {"Delete", 0},     {"delete_1", 1},   {"DELETE1", 1},   {"Delete_ 1", 1},
        {"Delete_+1", 1},  {"Delete_01x", 1}, {"Delete__1", 0}, {"Delete_x1", 0},
        {"Deletex", 0},    {"Delete_0002", 2}, {"Delete_-0", 0},
        // Numbers other than 0 to 2 name no page, whatever 32 bits they would wrap to.
        {"Delete-1", kNoDeletePage},          {"Delete_-1", kNoDeletePage},
        {"Delete_3", kNoDeletePage},          {"Delete_10", kNoDeletePage},
        {"Delete_4294967298", kNoDeletePage}, {"Delete_4294967296", kNoDeletePage},
        {"Delete_-4294967295", kNoDeletePage}, {"Delete_99999999999999999999992", kNoDeletePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const PageChoice choice = choosePage(c.action);
        EXPECT_EQ(choice.row->kind, PageKind::kDeletion);
        EXPECT_EQ(choice.deletePage, c.page);
    }
}

}  // namespace
