#include "app/LogFile.h"

namespace {
const char* const kReservedNames[] = {"CON", "PRN", "AUX", "NUL"};
const char* const kNumberedNames[] = {"COM", "LPT"};

// The last name of the path up to its first dot, without trailing blanks or
// a colon: what the system compares with its device names.
bool IsReservedName(const char* pszName) {
    size_t nLength = 0;
    while (pszName[nLength] != '\0' && pszName[nLength] != '.')
        ++nLength;
    while (nLength > 0 && (pszName[nLength - 1] == ' ' || pszName[nLength - 1] == ':'))
        --nLength;
    for (const char* pszReserved : kReservedNames) {
        if (nLength == 3 && TextStartsWithNoCase(pszName, nLength, pszReserved))
            return true;
    }
    for (const char* pszNumbered : kNumberedNames) {
        if (nLength == 4 && TextStartsWithNoCase(pszName, nLength, pszNumbered) &&
            pszName[3] >= '1' && pszName[3] <= '9')
            return true;
    }
    return false;
}
} // namespace

bool IsDevicePath(const char* pszPath) {
    if (TextStartsWith(pszPath, "\\\\.\\") || TextStartsWith(pszPath, "\\\\?\\") ||
        TextStartsWith(pszPath, "//./") || TextStartsWith(pszPath, "//?/"))
        return true;
    const char* pszName = pszPath;
    for (const char* p = pszPath; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || (*p == ':' && p == pszPath + 1))
            pszName = p + 1;
    }
    return IsReservedName(pszName);
}

bool CLogFile::Open(const char* pszPath) {
    Close();
    if (pszPath[0] == '\0' || IsDevicePath(pszPath))
        return false;
    m_hFile = m_files.CreateFileA(pszPath);
    // A name the system maps to a device after all is no log either.
    if (m_hFile != 0 && m_files.GetFileType(m_hFile) != kFileTypeDisk)
        Close();
    m_nStart = m_clock.GetTickCount();
    return m_hFile != 0;
}

void CLogFile::Close() {
    if (m_hFile != 0)
        m_files.CloseHandle(m_hFile);
    m_hFile = 0;
}

void CLogFile::OnRunEvent(const RunEvent& event) {
    if (m_hFile == 0)
        return;
    // Unsigned difference: right across the wrap of the tick count.
    uint32_t nElapsed = m_clock.GetTickCount() - m_nStart;
    char szLine[2048];
    CTextBuilder line(szLine, sizeof(szLine));
    char szSeconds[16];
    CTextBuilder seconds(szSeconds, sizeof(szSeconds));
    seconds.AddDecimal(nElapsed / 1000).Add('.');
    for (uint32_t nDivisor = 100; nDivisor > 0; nDivisor /= 10)
        seconds.Add(static_cast<char>('0' + nElapsed / nDivisor % 10));
    for (size_t n = seconds.Length(); n < 9; ++n)
        line.Add(' ');
    line.Add(szSeconds).Add(' ');
    FormatRunEvent(event, line);
    line.Add("\r\n");
    if (!line.Ok())
        CTextBuilder(szLine, sizeof(szLine)).Add("(an event too long for a line)\r\n");
    m_files.WriteFile(m_hFile, szLine, static_cast<uint32_t>(TextLength(szLine)));
}
