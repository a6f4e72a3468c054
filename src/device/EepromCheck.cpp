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

const char kEepromPart[] = "the device's EEPROM";
} // namespace

bool CLauncherApp::WriteEepromByte(int32_t nOffset, int32_t nValue) {
    if (WriteI2CByte(kEeprom, nOffset, nValue) == kChannelOk)
        return true;
    m_status.RecordFailure(kEepromPart, RunReason::EepromWriteFailed, kExitPartFailed);
    return false;
}

int CLauncherApp::CheckEepromAudioConfig() {
    const LauncherSettings& s = m_settings;
    int nRePlug = 0;
    if (!OpenDeviceChannel(Sys(), m_log))
        return 0;

    uint32_t nProbe = 0;
    CheckI2CDevice(kEeprom, &nProbe);
    int32_t nByteStatus = ReadI2CByte(kEeprom, kAudioConfigOffset, 0);
    int32_t nPairStatus = ReadI2CBytePair(kEeprom, kVolumeFirstOffset, 0);
    // The device answered for its vendor interface: it is there, and the
    // check it needs could not be made.
    if (nByteStatus != kChannelOk || nPairStatus != kChannelOk)
        m_status.RecordFailure(kEepromPart, RunReason::EepromReadFailed, kExitPartFailed);

    if (s.DelAudioRegKey) {
        RemoveMatchedDevices();
        if (s.DelAudioRegKeyMessage)
            nRePlug = 1;
    }
    if (nPairStatus != kChannelOk) {
        CloseDeviceChannel();
        return nRePlug;
    }
    int nRewritten = 0;

    if (s.EnableXPAudioClass) {
        // The device changes its audio class: its old entries must go.
        if (g_nByteValue == kAudioXp && WriteEepromByte(kAudioConfigOffset, kAudioClass)) {
            RemoveMatchedDevices();
            nRePlug = nRewritten = 1;
        }
        bool bVolumeAsWanted = g_nPairSecond == 1 && g_nPairFirst == 0;
        if (s.EnableAudioVol && !bVolumeAsWanted) {
            // The EEPROM needs time between writes.
            Sys().clock.Sleep(kWritePause);
            WriteEepromByte(kVolumeSecondOffset, 1);
            Sys().clock.Sleep(kWritePause);
            if (WriteEepromByte(kVolumeFirstOffset, 0))
                nRePlug = nRewritten = 1;
        }
    } else if (m_state.m_bVista) {
        if (g_nByteValue == kAudioXp && WriteEepromByte(kAudioConfigOffset, kAudioClass))
            nRePlug = nRewritten = 1;
    } else {
        if (g_nByteValue == kAudioClass && WriteEepromByte(kAudioConfigOffset, kAudioXp))
            nRePlug = nRewritten = 1;
    }

    // A device still plugged in keeps the configuration it read at its
    // start; where no one re-plugs it, a restart does.
    if (nRewritten)
        m_status.RecordRestartNeeded(kEepromPart, RunReason::EepromRewritten);
    CloseDeviceChannel();
    return nRePlug;
}
