#include "platform/WinApp.h"

void CCommandLineInfo::ParseParam(const char* pszParam, bool bFlag, bool) {
    // Only the first word counts, even when it cannot be kept.
    if (bFlag || m_bFileNameSeen)
        return;
    m_bFileNameSeen = true;
    // A name too long for the buffer is kept empty rather than cut: a cut
    // name could read as a word it is not.
    if (CopyText(m_strFileName, sizeof(m_strFileName), pszParam))
        m_nShellCommand = FileOpen;
}

void CWinApp::Attach(Platform& platform, int argc, const char* const* argv) {
    m_pPlatform = &platform;
    m_argc = argc;
    m_argv = argv;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
    // argv[0] is the program itself.
    for (int i = 1; i < m_argc; ++i) {
        const char* psz = m_argv[i];
        bool bFlag = IsFlagArgument(psz);
        info.ParseParam(bFlag ? psz + 1 : psz, bFlag, i + 1 == m_argc);
    }
}

int CWinApp::ProcessShellCommand(const CCommandLineInfo& info) const {
    return info.m_nShellCommand == CCommandLineInfo::FileNothing ? 1 : 0;
}
