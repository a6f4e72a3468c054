/*
 * Picks one of four system variants from two flags of the run's state and reads the settings that
 * belong to it. GetDriverSetup goes from state to variant, from variant to keys and from keys to
 * texts, then lays the ARM64 texts over the result.
 */
#include "app/OsVariant.h"

#include "platform/Ports.h"
#include "settings/SettingKeys.h"

OsVariant GetOsVariant(const LauncherState& state) {
    if (state.m_bVista)
        return state.m_bX64 ? OsVariant::Vista_x64 : OsVariant::Vista_x86;
    return state.m_bX64 ? OsVariant::XP_x64 : OsVariant::XP_x86;
}

const char* OsVariantName(OsVariant variant) {
    switch (variant) {
    case OsVariant::Vista_x64:
        return "Vista_x64";
    case OsVariant::Vista_x86:
        return "Vista_x86";
    case OsVariant::XP_x64:
        return "XP_x64";
    case OsVariant::XP_x86:
        break;
    }
    return "XP_x86";
}

VariantKeys GetVariantKeys(OsVariant variant) {
    // The key tables list the variants in the order of the enumeration.
    size_t i = static_cast<size_t>(variant);
    // Two text keys per variant, path before exe: XP_x64 is 2, so it takes texts 4 and 5 and
    // companion table 2.
    return {kSetupTextKeys[2 * i], kSetupTextKeys[2 * i + 1], kCompanionKeys[i]};
}

VariantSetup GetVariantSetup(const LauncherSettings& s, OsVariant variant) {
    VariantKeys keys = GetVariantKeys(variant);
    // Nothing is copied: the pointers returned are good only as long as the settings they were
    // read from.
    return {s.*keys.path.field, s.*keys.exe.field, s.*keys.companions.table};
}

bool HasArm64Setup(const LauncherSettings& s) {
    return s.SetupVistaARM64Path[0] != '\0' || s.SetupVistaARM64Exe[0] != '\0';
}

VariantSetup GetDriverSetup(const LauncherSettings& s, const LauncherState& state) {
    VariantSetup setup = GetVariantSetup(s, GetOsVariant(state));
    if (state.m_bArm64) {
        // Each text is replaced on its own, so an empty ARM64 key leaves the variant's text in
        // place.
        if (s.SetupVistaARM64Path[0] != '\0')
            setup.pszPath = s.SetupVistaARM64Path;
        if (s.SetupVistaARM64Exe[0] != '\0')
            setup.pszExe = s.SetupVistaARM64Exe;
    }
    return setup;
}
