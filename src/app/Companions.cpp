#include "app/LauncherApp.h"

// NOT BUILT YET: companion programs and hotfix packages come with the
// completion step. Until then none is started or opened.
void CLauncherApp::RunCompanions(const char*, const char*) {}
