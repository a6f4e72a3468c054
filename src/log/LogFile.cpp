// The writing of the log: lines whole or not at all, repeats counted.
#include "log/LogFile.h"

#include <cstring>

const char kLogFirstLine[] = "Saldrin setup log";
const char kLogSeparator[] = "========================================";

void CLogFile::Close() {
    if (m_file.IsValid())
        EndRepeats();
    m_file.Reset();
    m_nPeriod = m_nMatched = m_nRecent = 0;
    m_nRepeats = 0;
}

void CLogFile::Write(const char* p, size_t nLength) {
    if (!m_file.IsValid())
        return;
    if (nLength <= UINT32_MAX - m_nWritten &&
        m_files.WriteFile(m_file.Get(), p, static_cast<uint32_t>(nLength))) {
        m_nWritten += static_cast<uint32_t>(nLength);
        return;
    }
    // What reached the file of the line goes again, and nothing follows: a
    // reader sees whole lines only.
    m_files.SetEndOfFile(m_file.Get(), m_nWhole);
    m_file.Reset();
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
    if (!m_file.IsValid())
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
