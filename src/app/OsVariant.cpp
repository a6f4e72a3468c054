#include "app/OsVariant.h"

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

VariantSetup GetVariantSetup(const LauncherSettings& s, OsVariant variant) {
    switch (variant) {
    case OsVariant::Vista_x64:
        return {s.SetupVistax64Path, s.SetupVistax64Exe, s.AnotherAPVistax64Exe};
    case OsVariant::Vista_x86:
        return {s.SetupVistax86Path, s.SetupVistax86Exe, s.AnotherAPVistax86Exe};
    case OsVariant::XP_x64:
        return {s.SetupXPx64Path, s.SetupXPx64Exe, s.AnotherAPXPx64Exe};
    case OsVariant::XP_x86:
        break;
    }
    return {s.SetupXPx86Path, s.SetupXPx86Exe, s.AnotherAPXPx86Exe};
}
