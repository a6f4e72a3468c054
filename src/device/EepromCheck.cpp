#include "app/LauncherApp.h"
#include "device/DeviceChannel.h"

namespace {
const int32_t kEeprom = 0xA0;
const int32_t kAudioConfigOffset = 8;
const int32_t kVolumeFirstOffset = 37;
const int32_t kVolumeSecondOffset = 38;
const int32_t kAudioXp = 0xD0;    // what XP is moved to without EnableXPAudioClass
const int32_t kAudioClass = 0x50; // what Vista, or EnableXPAudioClass, asks for
const uint32_t kWritePause = 200;

bool Write(int32_t nOffset, int32_t nValue) {
    return WriteI2CByte(kEeprom, nOffset, nValue) == kChannelOk;
}
} // namespace

int CLauncherApp::CheckEepromAudioConfig() {
    const LauncherSettings& s = m_settings;
    int nRePlug = 0;
    if (!OpenDeviceChannel(Sys(), m_log))
        return 0;

    uint32_t nProbe = 0;
    CheckI2CDevice(kEeprom, &nProbe);
    ReadI2CByte(kEeprom, kAudioConfigOffset, 0);
    int32_t nPairStatus = ReadI2CBytePair(kEeprom, kVolumeFirstOffset, 0);

    if (s.DelAudioRegKey) {
        RemoveMatchedDevices();
        if (s.DelAudioRegKeyMessage)
            nRePlug = 1;
    }
    if (nPairStatus != kChannelOk) {
        CloseDeviceChannel();
        return nRePlug;
    }

    if (s.EnableXPAudioClass) {
        // The device changes its audio class: its old entries must go.
        if (g_nByteValue == kAudioXp && Write(kAudioConfigOffset, kAudioClass)) {
            RemoveMatchedDevices();
            nRePlug = 1;
        }
        bool bVolumeAsWanted = g_nPairSecond == 1 && g_nPairFirst == 0;
        if (s.EnableAudioVol && !bVolumeAsWanted) {
            // The EEPROM needs time between writes.
            Sys().clock.Sleep(kWritePause);
            Write(kVolumeSecondOffset, 1);
            Sys().clock.Sleep(kWritePause);
            if (Write(kVolumeFirstOffset, 0))
                nRePlug = 1;
        }
    } else if (m_state.m_bVista) {
        if (g_nByteValue == kAudioXp && Write(kAudioConfigOffset, kAudioClass))
            nRePlug = 1;
    } else {
        if (g_nByteValue == kAudioClass && Write(kAudioConfigOffset, kAudioXp))
            nRePlug = 1;
    }

    CloseDeviceChannel();
    return nRePlug;
}
