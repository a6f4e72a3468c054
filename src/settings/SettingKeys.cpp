/*
 * Tables that pair key names of Setting.ini with the LauncherSettings members that receive their
 * values. CLauncherApp::ReadSettings walks them row by row and stores through the member pointer,
 * so a plain new setting needs a field and a row, not more reading code. Row order is also the
 * order in which values reach the transcript.
 */
#include "settings/SettingKeys.h"

namespace {
// Shared by four rows below; a package that names this same program gets no transcript line, since
// only values that differ from the default are recorded.
const char kSetupExeDefault[] = "SetupDrv.exe";
}

// The bound must match the rows: a missing one would be zero-filled and still be read, with a null
// key name.
const TextKey kSetupTextKeys[10] = {
    {"SetupVistax64Path", "Vista_x64", &LauncherSettings::SetupVistax64Path},
    {"SetupVistax64Exe", kSetupExeDefault, &LauncherSettings::SetupVistax64Exe},
    {"SetupVistax86Path", "Vista_x86", &LauncherSettings::SetupVistax86Path},
    {"SetupVistax86Exe", kSetupExeDefault, &LauncherSettings::SetupVistax86Exe},
    {"SetupXPx64Path", "XP_x64", &LauncherSettings::SetupXPx64Path},
    {"SetupXPx64Exe", kSetupExeDefault, &LauncherSettings::SetupXPx64Exe},
    {"SetupXPx86Path", "XP_x86", &LauncherSettings::SetupXPx86Path},
    {"SetupXPx86Exe", kSetupExeDefault, &LauncherSettings::SetupXPx86Exe},
    {kArm64PathKey, "", &LauncherSettings::SetupVistaARM64Path},
    {kArm64ExeKey, "", &LauncherSettings::SetupVistaARM64Exe},
};

// No default column: an absent key reads as "0". AnotherAPNum has to be read before
// kCompanionKeys, whose loop it limits.
const IntKey kSwitchKeys[10] = {
    {"EnableAudioClass", &LauncherSettings::EnableAudioClass},
    {"EnableXPAudioClass", &LauncherSettings::EnableXPAudioClass},
    {"DelAudioRegKey", &LauncherSettings::DelAudioRegKey},
    {"DelAudioRegKeyMessage", &LauncherSettings::DelAudioRegKeyMessage},
    {"EnableAudioVol", &LauncherSettings::EnableAudioVol},
    {"EnableTimer", &LauncherSettings::EnableTimer},
    {"WaitTimer", &LauncherSettings::WaitTimer},
    {"CheckFinishInstall", &LauncherSettings::CheckFinishInstall},
    {kAnotherAPNumKey, &LauncherSettings::AnotherAPNum},
    {"HotfixSilenceMode", &LauncherSettings::HotfixSilenceMode},
};

// Stems, not whole keys: with AnotherAPNum=2 the first row reads AnotherAPVistax64Exe0 and
// AnotherAPVistax64Exe1.
const TableKey kCompanionKeys[4] = {
    {"AnotherAPVistax64Exe", &LauncherSettings::AnotherAPVistax64Exe},
    {"AnotherAPVistax86Exe", &LauncherSettings::AnotherAPVistax86Exe},
    {"AnotherAPXPx64Exe", &LauncherSettings::AnotherAPXPx64Exe},
    {"AnotherAPXPx86Exe", &LauncherSettings::AnotherAPXPx86Exe},
};

// LaunchAnotherAPParam is kept as text, so its default is the string "0", not a number.
const TextKey kMessageTextKeys[6] = {
    {"Setup", "SetupDrv", &LauncherSettings::Setup},
    {"NoSetupPath", "The driver of this version does not support this operating system.",
     &LauncherSettings::NoSetupPath},
    {"RePlugin", "Please Re-Plugin the USB device on your computer.", &LauncherSettings::RePlugin},
    {"HotfixReBoot", "Please Reboot your computer.", &LauncherSettings::HotfixReBoot},
    {"LaunchAnotherAPParam", "0", &LauncherSettings::LaunchAnotherAPParam},
    {"SetupExitCodes", "", &LauncherSettings::SetupExitCodes},
};

// Read last, after the message texts.
const IntKey kLateSwitchKeys[2] = {
    {"MustRePlugin", &LauncherSettings::MustRePlugin},
    {"HotfixMustRebootMessage", &LauncherSettings::HotfixMustRebootMessage},
};
