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

namespace {
bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p))
        ++p;
    return p;
}

// The end of the piece of an argument that begins at p. A flag's name ends at
// a blank or at a '/' that glues the next flag to it, but a flag that takes a
// value after ':' runs to the end of the argument, since a path may hold
// both. A word runs to a blank that a flag follows.
const char* PieceEnd(const char* p) {
    bool bFlag = IsFlagArgument(p);
    const char* pEnd = bFlag ? p + 1 : p;
    for (; *pEnd != '\0'; ++pEnd) {
        if (bFlag && *pEnd == ':')
            return pEnd + TextLength(pEnd);
        if (bFlag && *pEnd == '/')
            return pEnd;
        if (IsBlank(*pEnd) &&
            (bFlag || IsFlagArgument(SkipBlanks(pEnd)) || *SkipBlanks(pEnd) == '\0'))
            return pEnd;
    }
    return pEnd;
}
} // namespace

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
    // argv[0] is the program itself.
    for (int i = 1; i < m_argc; ++i) {
        const char* psz = m_argv[i];
        // A word stands whole, blanks and all, as the system split it.
        if (!IsFlagArgument(psz)) {
            info.ParseParam(psz, false, i + 1 == m_argc);
            continue;
        }
        // Flags glued together (/quiet/norestart), or several given as one
        // argument ("/quiet /log x"), are read as the arguments they join.
        // A piece too long for the buffer is kept one character longer than
        // any text of the launcher may be, so it is refused, not misread.
        for (const char* p = psz; *p != '\0';) {
            const char* pEnd = PieceEnd(p);
            char szPiece[kPathSize + 1];
            size_t nLength = static_cast<size_t>(pEnd - p);
            if (nLength > kPathSize)
                nLength = kPathSize;
            CTextBuilder(szPiece, sizeof(szPiece)).Add(p, nLength);
            p = SkipBlanks(pEnd);
            bool bFlag = IsFlagArgument(szPiece);
            info.ParseParam(bFlag ? szPiece + 1 : szPiece, bFlag, *p == '\0' && i + 1 == m_argc);
        }
    }
}

int CWinApp::ProcessShellCommand(const CCommandLineInfo& info) const {
    return info.m_nShellCommand == CCommandLineInfo::FileNothing ? 1 : 0;
}
