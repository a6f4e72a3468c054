#pragma once
#include "app/LauncherState.h"
#include "settings/LauncherSettings.h"

enum class OsVariant { Vista_x64, Vista_x86, XP_x64, XP_x86 };

OsVariant GetOsVariant(const LauncherState& state);

const char* OsVariantName(OsVariant variant);

// The settings texts that belong to one variant.
struct VariantSetup {
    const char* pszPath;
    const char* pszExe;
    const char (*companions)[kSettingTextSize];
};
VariantSetup GetVariantSetup(const LauncherSettings& settings, OsVariant variant);

// Whether the package names an ARM64 driver setup program: either of its two
// keys set. Of the two, one left empty keeps the variant's text, so
// SetupVistaARM64Path alone names that folder's program of the x64 name.
bool HasArm64Setup(const LauncherSettings& settings);
// The run's driver setup program: the variant's, or on an ARM64 machine the
// package's ARM64 one where it has one.
VariantSetup GetDriverSetup(const LauncherSettings& settings, const LauncherState& state);

// The keys of Setting.ini that belong to one variant.
struct TextKey;
struct TableKey;
struct VariantKeys {
    const TextKey& path;
    const TextKey& exe;
    const TableKey& companions;
};
VariantKeys GetVariantKeys(OsVariant variant);
