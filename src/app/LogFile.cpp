#include "app/LogFile.h"

#include <cstring>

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

const char kLogFirstLine[] = "Saldrin setup log";

bool CLogFile::Open(const char* pszPath) {
    Close();
    if (pszPath[0] == '\0' || IsDevicePath(pszPath))
        return false;
    // Everything is asked of the one handle that is then written: no other
    // file can take the name's place in between.
    FileHandle hFile = m_files.CreateFileA(pszPath);
    if (hFile == 0)
        return false;
    if (!IsReplaceable(hFile) || !m_files.SetEndOfFile(hFile, 0)) {
        m_files.CloseHandle(hFile);
        return false;
    }
    m_hFile = hFile;
    m_nStart = m_clock.GetTickCount();
    m_nWritten = m_nWhole = 0;
    return true;
}

bool CLogFile::IsReplaceable(FileHandle hFile) {
    // A name the system maps to a device after all is no log either; a
    // reparse point or a second name would steer the writes of an elevated
    // process into a file the user could not write.
    FileInformation info = {};
    if (m_files.GetFileType(hFile) != kFileTypeDisk ||
        !m_files.GetFileInformationByHandle(hFile, &info) ||
        (info.nAttributes & kFileAttributeReparsePoint) != 0 || info.nLinks != 1)
        return false;
    if (info.nSize == 0)
        return true;
    // Anything else that has content is someone's file: only a log of the
    // launcher may go.
    constexpr uint32_t nHead = sizeof(kLogFirstLine) + 1;
    char head[nHead];
    return m_files.ReadFile(hFile, head, nHead) == nHead &&
           memcmp(head, kLogFirstLine, nHead - 2) == 0 && head[nHead - 2] == '\r' &&
           head[nHead - 1] == '\n';
}

void CLogFile::Close() {
    if (m_hFile != 0)
        EndRepeats();
    if (m_hFile != 0)
        m_files.CloseHandle(m_hFile);
    m_hFile = 0;
    m_nPeriod = m_nMatched = m_nRecent = 0;
    m_nRepeats = 0;
}

void CLogFile::Write(const char* p, size_t nLength) {
    if (m_hFile == 0)
        return;
    if (nLength <= UINT32_MAX - m_nWritten &&
        m_files.WriteFile(m_hFile, p, static_cast<uint32_t>(nLength))) {
        m_nWritten += static_cast<uint32_t>(nLength);
        return;
    }
    // What reached the file of the line goes again, and nothing follows: a
    // reader sees whole lines only.
    m_files.SetEndOfFile(m_hFile, m_nWhole);
    m_files.CloseHandle(m_hFile);
    m_hFile = 0;
}

void CLogFile::EndLine() {
    Write("\r\n", 2);
    m_nWhole = m_nWritten;
}

void CLogFile::WriteLine(uint32_t nElapsed, const char* pszText) {
    // The seconds with their milliseconds, right-aligned in nine places.
    char szTime[16];
    char* p = szTime + sizeof(szTime);
    *--p = '\0';
    for (int nDigit = 0; nDigit < 4 || nElapsed != 0; ++nDigit) {
        if (nDigit == 3)
            *--p = '.';
        *--p = static_cast<char>('0' + nElapsed % 10);
        nElapsed /= 10;
    }
    while (p > szTime + sizeof(szTime) - 10)
        *--p = ' ';
    char szLine[kLineSize + sizeof(szTime) + 4];
    CTextBuilder line(szLine, sizeof(szLine));
    line.Add(p).Add(' ').Add(pszText).Add("\r\n");
    Write(szLine, line.Length());
    m_nWhole = m_nWritten;
}

void CLogFile::Remember(const char* pszText) {
    m_nNewest = (m_nNewest + 1) % kRecentLines;
    // A line of an unfinished repeat may already lie in the slot it goes to.
    if (m_recent[m_nNewest] != pszText)
        CopyText(m_recent[m_nNewest], kLineSize, pszText);
    if (m_nRecent < kRecentLines)
        ++m_nRecent;
}

void CLogFile::EndRepeats() {
    int nPeriod = m_nPeriod;
    int nMatched = m_nMatched;
    int nFirst = (m_nNewest + kRecentLines - nPeriod + 1) % kRecentLines;
    m_nPeriod = m_nMatched = 0;
    if (m_nRepeats > 0) {
        char szText[80];
        CTextBuilder text(szText, sizeof(szText));
        text.Add("(the ");
        if (nPeriod > 1)
            text.AddDecimal(nPeriod).Add(" lines");
        else
            text.Add("line");
        text.Add(" above repeated ")
            .AddDecimal(m_nRepeats)
            .Add(m_nRepeats == 1 ? " more time)" : " more times)");
        WriteLine(m_nLastRepeat, szText);
        m_nRepeats = 0;
        // A later cycle starts below the count: "the lines above" are events.
        m_nRecent = 0;
    }
    // The lines of the unfinished round, in their slots until each is
    // remembered again (which overwrites only lines already written).
    for (int i = 0; i < nMatched; ++i) {
        const char* pszText = m_recent[(nFirst + i) % kRecentLines];
        WriteLine(m_matchedAt[i], pszText);
        Remember(pszText);
    }
}

void CLogFile::OnRunEvent(const RunEvent& event) {
    if (m_hFile == 0)
        return;
    // Unsigned difference: right across the wrap of the tick count.
    uint32_t nElapsed = m_clock.GetTickCount() - m_nStart;
    char szText[kLineSize];
    CTextBuilder text(szText, sizeof(szText));
    FormatRunEvent(event, text);
    if (!text.Ok())
        CTextBuilder(szText, sizeof(szText)).Add("(an event too long for a line)");
    // The event goes on the cycle the latest lines repeat, or starts one with
    // the latest few lines; a line the recent ones do not hold is written.
    if (m_nPeriod > 0 && !TextEquals(szText, Recent(m_nPeriod - m_nMatched)))
        EndRepeats();
    for (int nBack = 1; m_nPeriod == 0 && nBack <= m_nRecent; ++nBack) {
        if (TextEquals(szText, Recent(nBack)))
            m_nPeriod = nBack;
    }
    if (m_nPeriod == 0) {
        WriteLine(nElapsed, szText);
        Remember(szText);
        return;
    }
    m_matchedAt[m_nMatched++] = nElapsed;
    if (m_nMatched == m_nPeriod) {
        ++m_nRepeats;
        m_nMatched = 0;
        m_nLastRepeat = nElapsed;
    }
}
