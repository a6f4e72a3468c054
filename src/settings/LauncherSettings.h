#pragma once
// Every value of Setting.ini, section "Const"; each field bears its key's name.
#include "base/Text.h"
#include <cstdint>

constexpr int kDevDrvIDCount = 10;
constexpr int kAnotherAPCount = 5;

struct LauncherSettings {
    int32_t DeviceIDNum;
    char DevDrvID[kDevDrvIDCount][kSettingTextSize];

    char SetupVistax64Path[kSettingTextSize];
    char SetupVistax64Exe[kSettingTextSize];
    char SetupVistax86Path[kSettingTextSize];
    char SetupVistax86Exe[kSettingTextSize];
    char SetupXPx64Path[kSettingTextSize];
    char SetupXPx64Exe[kSettingTextSize];
    char SetupXPx86Path[kSettingTextSize];
    char SetupXPx86Exe[kSettingTextSize];
    // An ARM64 system's driver setup program, in place of the variant's; both
    // empty: none.
    char SetupVistaARM64Path[kSettingTextSize];
    char SetupVistaARM64Exe[kSettingTextSize];

    int32_t EnableAudioClass;
    int32_t EnableXPAudioClass;
    int32_t DelAudioRegKey;
    int32_t DelAudioRegKeyMessage;
    int32_t EnableAudioVol;
    int32_t EnableTimer;
    int32_t WaitTimer;
    int32_t CheckFinishInstall;
    int32_t AnotherAPNum;
    int32_t HotfixSilenceMode;

    char AnotherAPVistax64Exe[kAnotherAPCount][kSettingTextSize];
    char AnotherAPVistax86Exe[kAnotherAPCount][kSettingTextSize];
    char AnotherAPXPx64Exe[kAnotherAPCount][kSettingTextSize];
    char AnotherAPXPx86Exe[kAnotherAPCount][kSettingTextSize];

    char Setup[kSettingTextSize];
    char NoSetupPath[kSettingTextSize];
    char RePlugin[kSettingTextSize];
    char HotfixReBoot[kSettingTextSize];
    char LaunchAnotherAPParam[kSettingTextSize];
    // How the driver setup program's exit code is read (SetupExitCodes.h).
    char SetupExitCodes[kSettingTextSize];

    int32_t MustRePlugin;
    int32_t HotfixMustRebootMessage;
};
