#include "app/LauncherApp.h"
#include "app/OsVariant.h"
#include "app/RegistryLocations.h"
#include "run/OsVersionText.h"

namespace {
bool IsNt6(const OsVersionInfo& info) {
    return info.dwPlatformId == kPlatformWin32Nt && info.dwMajorVersion == 6;
}

const char* YesNo(int n) {
    return n != 0 ? "yes" : "no";
}
} // namespace

int CLauncherApp::IsVista() {
    OsVersionInfo info = {};
    bool bKnown = Sys().version.GetVersionExA(&info);
    char szVersion[200];
    CTextBuilder version(szVersion, sizeof(szVersion));
    AddOsVersionText(version, bKnown ? &info : nullptr);
    m_log.Record(RunEventKind::Probe, "version", szVersion);
    int nVista = bKnown && IsNt6(info) ? 1 : 0;
    m_log.Record(RunEventKind::Probe, "Vista family", YesNo(nVista));
    return nVista;
}

int CLauncherApp::IsVistaSp1() {
    OsVersionInfo info = {};
    int nSp1 = 0;
    if (Sys().version.GetVersionExA(&info) && IsNt6(info)) {
        info.szCSDVersion[sizeof(info.szCSDVersion) - 1] = '\0';
        nSp1 = TextEqualsNoCase(info.szCSDVersion, "Service Pack 1") ? 1 : 0;
        m_bSp1OnSeven = nSp1 != 0 && info.dwMinorVersion >= 1;
    }
    m_log.Record(RunEventKind::Probe, "Vista SP1", YesNo(nSp1));
    return nSp1;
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
    m_log.Record(RunEventKind::Probe, "ProgramFilesDir (x86)", szFolder);
    int nX64 = pszParen != nullptr && TextEqualsNoCase(pszParen, "(x86)") ? 1 : 0;
    m_log.Record(RunEventKind::Probe, "64-bit", YesNo(nX64));
    return nX64;
}

int CLauncherApp::IsArm64() {
    // A 32-bit program learns the machine only from this call; where the
    // system lacks it, there is no ARM64 to learn of. The transcript tells
    // of ARM64 where the driver setup program is chosen, and of nothing
    // elsewhere, so it reads as before on every other machine.
    uint16_t nProcess = 0, nNative = 0;
    return Sys().version.IsWow64Process2(&nProcess, &nNative) && nNative == kImageFileMachineArm64
               ? 1
               : 0;
}

int CLauncherApp::ReadFinishInstall() {
    const char* pszKey = FinishInstallKey(m_state.m_bX64 != 0);
    unsigned char data[4] = {};
    uint32_t cb = sizeof(data);
    RegResult result = Sys().registry.RegQueryValueExA(pszKey, RegAccess::QueryValue,
                                                       kFinishInstallValue, data, &cb);
    m_bGateValueMissing = result != RegResult::Ok;
    if (result == RegResult::KeyNotOpened) {
        m_log.Record(RunEventKind::Gate, RunReason::GateKeyNotOpened, "closed");
        return 1;
    }
    uint32_t nValue = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                      static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    m_state.m_bFinishInstall = (result == RegResult::Ok && nValue == 1) ? 1 : 0;
    m_log.Record(RunEventKind::Gate,
                 result != RegResult::Ok ? RunReason::GateNoValue
                 : nValue == 1           ? RunReason::GateValueOne
                                         : RunReason::GateValueNotOne,
                 m_state.m_bFinishInstall ? "open" : "closed");
    return 1;
}
