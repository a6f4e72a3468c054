#include "app/LauncherApp.h"

// NOT BUILT YET: the collection and removal passes over the system's device
// list come with device maintenance. Until then nothing is collected and
// nothing is removed.
int CLauncherApp::CollectMatchedDevIDs() {
    return 0;
}
int CLauncherApp::RemoveMatchedDevices() {
    return 0;
}
