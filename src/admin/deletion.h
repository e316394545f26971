// The log deletion pages for an admin: 0 the two-frame page, whose top frame
// is addressed with a short-lived frame token; 1 the button bar with the
// hoster's pages and the Delete Log button; 2 deleting every log file the mask
// matches in its folder and reporting each outcome. Only regular files and
// links are deleted (a link as itself), and never the program's own files:
// the settings file, every file named after it with a '.' behind, and the
// program itself. In the modern look (HTML:Theme) page 2 first lists the
// files that may be deleted, each with a check box, and deletes only the
// checked ones the mask still matches when that list is posted back.
#pragma once

// The caller has checked that the visitor is an admin; none of these needs a
// tally table.

// Page 0, the whole response: the frameset, the button bar on top, addressed
// with a frame token in place of the password, and LOG:Url_Bottom below.
void writeDeletionFrameset();

// Page 1's body, between the page head and foot: each hoster button whose URL
// is set, and the Delete Log button, which posts page 2 into the bottom frame
// with the page token.
void writeDeletionButtons();

// Page 2, the whole response: deletes every entry the mask matches, in
// enumeration order; folders, FIFOs, devices and the program's own files fail
// with their reason. Restarts the log file enumeration and leaves it closed.
// In the modern look, a request without Confirm gets the list of the regular
// files and links the mask matches, none of the program's own, each with its
// size and its first and last line's dates and a checked "Log" box; one with
// Confirm deletes each posted Log name only when the mask matches that name
// now (by the same rules as above), and names every posted name with its
// result; none posted deletes nothing. `requestText` is the undecoded request
// text parseRequest left, whole unless it reached kRequestTextLimit, in which
// case nothing is deleted.
void runDeletion(const char* requestText);
