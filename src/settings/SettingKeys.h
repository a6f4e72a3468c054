#pragma once
// The keys of Setting.ini, section "Const", with their defaults and fields,
// in the order the reader reads each group. The settings reader reads them
// from here and the package check knows the file's keys from here, so the two
// cannot disagree on a key.
#include "settings/LauncherSettings.h"

#include <cstddef>

struct TextKey {
    const char* pszName;
    const char* pszDefault;
    char (LauncherSettings::*field)[kSettingTextSize];
};

struct IntKey {
    const char* pszName;
    int32_t LauncherSettings::*field;
};

// A table of entries, one key a entry: the stem followed by the index.
struct TableKey {
    const char* pszStem;
    char (LauncherSettings::*table)[kAnotherAPCount][kSettingTextSize];
};

constexpr const char kDeviceIDNumKey[] = "DeviceIDNum";
constexpr const char kDevDrvIDStem[] = "DevDrvID";
constexpr const char kSilenceModeKey[] = "SilenceMode";
constexpr const char kAnotherAPNumKey[] = "AnotherAPNum";
constexpr const char kArm64PathKey[] = "SetupVistaARM64Path";
constexpr const char kArm64ExeKey[] = "SetupVistaARM64Exe";

// Read in this order, each group where the reader's steps put it. The setup
// texts and companion tables go by variant in the order of OsVariant; the
// ARM64 setup texts follow the variants' eight.
extern const TextKey kSetupTextKeys[10];
extern const IntKey kSwitchKeys[10];
extern const TableKey kCompanionKeys[4];
extern const TextKey kMessageTextKeys[6];
extern const IntKey kLateSwitchKeys[2];

template <typename T, size_t N> constexpr size_t CountOf(const T (&)[N]) {
    return N;
}
