#include "app/CommandLine.h"

namespace {
struct SwitchName {
    const char* pszName;
    LauncherSwitch kind;
};
// Administrators type the quiet switch of whatever installer they know.
const SwitchName kSwitches[] = {
    {"log", LauncherSwitch::Log},
    {"quiet", LauncherSwitch::Quiet},
    {"q", LauncherSwitch::Quiet},
    {"qn", LauncherSwitch::Quiet},
    {"s", LauncherSwitch::Quiet},
    {"silent", LauncherSwitch::Quiet},
    {"verysilent", LauncherSwitch::Quiet},
    // There is no progress-only mode: these run as quiet.
    {"passive", LauncherSwitch::Quiet},
    {"qb", LauncherSwitch::Quiet},
    // msiexec's user-interface levels: none of them leaves a box to answer.
    {"qn+", LauncherSwitch::Quiet},
    {"qb!", LauncherSwitch::Quiet},
    {"qb-", LauncherSwitch::Quiet},
    {"qb+", LauncherSwitch::Quiet},
    {"qb!-", LauncherSwitch::Quiet},
    {"qr", LauncherSwitch::Quiet},
    {"suppressmsgboxes", LauncherSwitch::Quiet},
    {"timeout", LauncherSwitch::Timeout},
    {"?", LauncherSwitch::Help},
    {"help", LauncherSwitch::Help},
    {"h", LauncherSwitch::Help},
    {"norestart", LauncherSwitch::NoRestart},
    {"forcerestart", LauncherSwitch::ForceRestart},
    {"promptrestart", LauncherSwitch::PromptRestart},
};
} // namespace

LauncherSwitch ClassifySwitch(const char* pszName) {
    // --quiet, as programs of other systems spell their switches.
    if (*pszName == '-')
        ++pszName;
    if (TextStartsWithNoCase(pszName, "log:"))
        return LauncherSwitch::LogWithFile;
    if (TextStartsWithNoCase(pszName, "timeout:"))
        return LauncherSwitch::TimeoutWithMinutes;
    for (const SwitchName& name : kSwitches) {
        if (TextEqualsNoCase(pszName, name.pszName))
            return name.kind;
    }
    return LauncherSwitch::Unknown;
}

void CLauncherCommandLineInfo::SetLogFile(const char* pszFile) {
    m_bLog = true;
    // A path that does not fit is no path: a cut one would name another file.
    if (!CopyText(m_szLogFile, sizeof(m_szLogFile), pszFile))
        m_szLogFile[0] = '\0';
}

void CLauncherCommandLineInfo::SetTimeout(const char* pszMinutes) {
    // Digits only, no sign or blank: anything else names no time.
    uint32_t nMinutes = 0;
    const char* p = pszMinutes;
    for (; *p >= '0' && *p <= '9' && nMinutes <= kMaxTimeoutMinutes; ++p)
        nMinutes = nMinutes * 10 + static_cast<uint32_t>(*p - '0');
    m_nTimeoutMinutes =
        *p == '\0' && p != pszMinutes && nMinutes <= kMaxTimeoutMinutes ? nMinutes : 0;
}

void CLauncherCommandLineInfo::ParseParam(const char* pszParam, bool bFlag, bool bLast) {
    if (m_bTimeoutNext) {
        m_bTimeoutNext = false;
        if (!bFlag) {
            SetTimeout(pszParam);
            return;
        }
    }
    if (m_bLogFileNext) {
        m_bLogFileNext = false;
        // The file of /log is never the silence word.
        if (!bFlag) {
            SetLogFile(pszParam);
            return;
        }
    }
    if (bFlag) {
        switch (ClassifySwitch(pszParam)) {
        case LauncherSwitch::Log:
            SetLogFile("");
            m_bLogFileNext = !bLast;
            break;
        case LauncherSwitch::LogWithFile:
            SetLogFile(pszParam + 4);
            break;
        case LauncherSwitch::Quiet:
            m_bQuiet = true;
            break;
        case LauncherSwitch::Timeout:
            m_nTimeoutMinutes = 0;
            m_bTimeoutNext = !bLast;
            break;
        case LauncherSwitch::TimeoutWithMinutes:
            SetTimeout(pszParam + 8);
            break;
        case LauncherSwitch::Help:
            m_bHelp = true;
            break;
        case LauncherSwitch::NoRestart:
            m_restart = RestartMode::Never;
            break;
        case LauncherSwitch::ForceRestart:
            m_restart = RestartMode::Force;
            break;
        case LauncherSwitch::PromptRestart:
            m_restart = RestartMode::Prompt;
            break;
        case LauncherSwitch::Unknown:
            break;
        }
    }
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
}
