#include "app/CommandLine.h"

void CLauncherCommandLineInfo::SetLogFile(const char* pszFile) {
    m_bLog = true;
    // A path that does not fit is no path: a cut one would name another file.
    if (!CopyText(m_szLogFile, sizeof(m_szLogFile), pszFile))
        m_szLogFile[0] = '\0';
}

void CLauncherCommandLineInfo::ParseParam(const char* pszParam, bool bFlag, bool bLast) {
    if (m_bLogFileNext) {
        m_bLogFileNext = false;
        // The file of /log is never the silence word.
        if (!bFlag) {
            SetLogFile(pszParam);
            return;
        }
    }
    if (bFlag) {
        if (TextEqualsNoCase(pszParam, "log")) {
            SetLogFile("");
            m_bLogFileNext = !bLast;
        } else if (TextStartsWithNoCase(pszParam, "log:")) {
            SetLogFile(pszParam + 4);
        } else if (TextEqualsNoCase(pszParam, "quiet") || TextEqualsNoCase(pszParam, "q")) {
            m_bQuiet = true;
        } else if (TextEquals(pszParam, "?") || TextEqualsNoCase(pszParam, "help") ||
                   TextEqualsNoCase(pszParam, "h")) {
            m_bHelp = true;
        }
    }
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
}
