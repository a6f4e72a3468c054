#include "app/LauncherApp.h"

// NOT BUILT YET: the EEPROM audio-configuration check comes with device
// maintenance. Until then the device is not opened and no re-plug is asked.
int CLauncherApp::CheckEepromAudioConfig() {
    return 0;
}
