#pragma once
// The transcript of /log in a plain-text file: a header, then one event a
// line behind the seconds since the run began, each written whole by one
// write. Events that repeat are written once and counted.
#include "app/RunLog.h"
#include "platform/Ports.h"

// The first line of every log of the launcher: what marks a file as one that
// a later run may replace.
extern const char kLogFirstLine[];

class CLogFile : public IRunLogSink {
  public:
    CLogFile(IFilePort& files, IClockPort& clock) : m_files(files), m_clock(clock) {}
    ~CLogFile() { Close(); }
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Opens the file, or creates it, and empties it for a new log. False,
    // with nothing written anywhere, for an empty path, one that names a
    // device instead of a file, one that cannot be opened with the user's
    // rights, and a file that is a reparse point, has another name (a hard
    // link), or is neither empty nor a log of the launcher.
    bool Open(const char* pszPath);
    bool IsOpen() const { return m_hFile != 0; }
    // Writes what repeats are still counted, then closes.
    void Close();

    // The header's bytes, in one write; EndLine ends its last line. A failed
    // or short write cuts the file back to its last whole line and ends the
    // log.
    void Write(const char* p, size_t nLength);
    void EndLine();

    void OnRunEvent(const RunEvent& event) override;

  private:
    static constexpr int kRecentLines = 4;
    static constexpr size_t kLineSize = 2048;

    bool IsReplaceable(FileHandle hFile);
    void WriteLine(uint32_t nElapsed, const char* pszText);
    // The nBack-th latest line written (1 the latest).
    char* Recent(int nBack) {
        return m_recent[(m_nNewest + kRecentLines - nBack + 1) % kRecentLines];
    }
    void Remember(const char* pszText);
    // Writes the count of a cycle's repeats and the lines of an unfinished
    // repeat.
    void EndRepeats();

    IFilePort& m_files;
    IClockPort& m_clock;
    FileHandle m_hFile = 0;
    uint32_t m_nStart = 0;
    uint32_t m_nWritten = 0; // bytes in the file
    uint32_t m_nWhole = 0;   // of them, up to the end of the last whole line

    // The latest lines, and the cycle of the latest nPeriod of them that the
    // events after them repeat: nRepeats times whole, then nMatched events of
    // the next round (at their times).
    char m_recent[kRecentLines][kLineSize] = {};
    int m_nNewest = 0;
    int m_nRecent = 0;
    int m_nPeriod = 0;
    int m_nMatched = 0;
    uint32_t m_nRepeats = 0;
    uint32_t m_nLastRepeat = 0;
    uint32_t m_matchedAt[kRecentLines] = {};
};

// Whether the path names a device of the system rather than a file: the
// device namespaces ("\\.\", "\\?\") and the reserved names (NUL, CON, PRN,
// AUX, COM1-9, LPT1-9, with or without an extension) as the last name.
bool IsDevicePath(const char* pszPath);
