// The Preferences form that shows every editable setting, and the save that
// writes the posted values into the settings file in one atomic rewrite.
#pragma once

// Writes the whole Preferences form (the page head and foot are the caller's).
void writeSetupForm();

// Stores the stp_N values of the undecoded request text in the settings file.
void saveSetup(const char* requestText);
