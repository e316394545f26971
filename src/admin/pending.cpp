// Administration pages not written yet: the form and the deletion pages answer
// with nothing, and a save stores nothing.
#include "admin/deletion.h"
#include "admin/setup.h"

void writeSetupForm() {}
void saveSetup(const char*) {}
void serveDeletionPage(int) {}
