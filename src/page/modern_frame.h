// The frame of the modern look (HTML:Theme=modern): the document head with
// its one style sheet (no script, nothing served apart, so the page's
// Content-Security-Policy is the classic page's), the bar at the top with the
// escaped PageTitle as the heading and the menu form (the same fields under
// the same names as the classic form: Action, From, To, Period, and Login and
// Password, hidden or as the login block), and the foot. The include files
// stand where the classic page has them. page/frame calls these in place of
// its own when the look is modern; the tables go to kModernSink.
#pragma once

#include "page/frame.h"

// The HTML head, the style sheet, the opening of the body and the top include file.
void writeModernDocumentHead();

// The bar with the heading and the menu form for `page`, then the opening of the
// page's main part; what the foot needs.
OpenPage writeModernMenuBar(const PageChoice& page);

// The close of the main part, the foot (elapsed time, product line, date), the
// bottom include file and the closing tags.
void writeModernFooter(const OpenPage& open);
