#include "app/LauncherApp.h"

namespace {
const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char kCurrentVersionKey32[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion";

bool IsNt6(const OsVersionInfo& info) {
    return info.dwPlatformId == kPlatformWin32Nt && info.dwMajorVersion == 6;
}
} // namespace

int CLauncherApp::IsVista() {
    OsVersionInfo info = {};
    return Sys().version.GetVersionExA(&info) && IsNt6(info) ? 1 : 0;
}

int CLauncherApp::IsVistaSp1() {
    OsVersionInfo info = {};
    if (!Sys().version.GetVersionExA(&info) || !IsNt6(info))
        return 0;
    info.szCSDVersion[sizeof(info.szCSDVersion) - 1] = '\0';
    return TextEqualsNoCase(info.szCSDVersion, "Service Pack 1") ? 1 : 0;
}

int CLauncherApp::IsX64() {
    // One byte beyond the value's room keeps a terminator behind 256 bytes of
    // data that carry none of their own.
    char szFolder[kSettingTextSize + 1] = {};
    uint32_t cb = kSettingTextSize;
    if (Sys().registry.RegQueryValueExA(kCurrentVersionKey, RegAccess::QueryValue,
                                        "ProgramFilesDir (x86)", szFolder, &cb) != RegResult::Ok)
        szFolder[0] = '\0';
    const char* pszParen = nullptr;
    for (const char* p = szFolder; *p != '\0'; ++p) {
        if (*p == '(')
            pszParen = p;
    }
    return pszParen != nullptr && TextEqualsNoCase(pszParen, "(x86)") ? 1 : 0;
}

int CLauncherApp::ReadFinishInstall() {
    const char* pszKey = m_state.m_bX64 ? kCurrentVersionKey32 : kCurrentVersionKey;
    unsigned char data[4] = {};
    uint32_t cb = sizeof(data);
    RegResult result =
        Sys().registry.RegQueryValueExA(pszKey, RegAccess::QueryValue, "FinishInstall", data, &cb);
    if (result == RegResult::KeyNotOpened)
        return 1;
    uint32_t nValue = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                      static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    m_state.m_bFinishInstall = (result == RegResult::Ok && nValue == 1) ? 1 : 0;
    return 1;
}
