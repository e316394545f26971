// The log deletion pages: 0 the frameset, 1 the button bar with the hoster
// buttons, 2 deleting every log file that matches the mask.
#pragma once

// Writes deletion page 0, 1 or 2 for an admin, head and foot included.
void serveDeletionPage(int page);
