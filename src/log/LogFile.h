#pragma once
// The transcript of /log in a plain-text file that keeps a fleet's runs: each
// run appends a header, then one event a line behind the seconds since the
// run began, each written whole by one write. Events that repeat are written
// once and counted.
#include "platform/PortHandles.h"
#include "run/RunLog.h"

// The first line of every run's header: what marks a file as one that a
// later run may append to.
extern const char kLogFirstLine[];
// The line between two runs of one file.
extern const char kLogSeparator[];

// A log that passes kLogLimit bytes when a run opens it loses its oldest
// runs down to kLogKept bytes: one file keeps hundreds of runs, and no
// second name has to be checked, renamed or replaced.
constexpr uint32_t kLogLimit = 1024u * 1024u;
constexpr uint32_t kLogKept = kLogLimit / 2;
// A file another launcher writes is waited for this long, a try every
// kLogBusyPauseMs, before the run takes a numbered name beside it.
constexpr uint32_t kLogBusyPauseMs = 250;
constexpr int kLogBusyTries = 8;

class CLogFile : public IRunLogSink {
  public:
    CLogFile(IFilePort& files, IClockPort& clock, IMemoryPort& memory, IModulePort& module)
        : m_files(files), m_clock(clock), m_memory(memory), m_module(module) {}
    ~CLogFile() { Close(); }
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Opens the file, or creates it, for this run's log at its end. False,
    // with nothing written anywhere, for an empty path, one with a stream
    // name (a colon after the drive), one that the system opens as no file
    // on a disk (a folder, device or pipe), whose final path is another
    // than the one asked for (8.3 names read in their long form), and a
    // file that is a reparse point, has another name (a hard link), or is
    // neither empty nor a log of the launcher; a file this run created and
    // then refused is deleted through its own handle. A file another
    // launcher writes is waited for, then the log goes to the first of
    // PATH's numbered names (setup.2.log to setup.9.log) that may take it,
    // and when all are held to a name of the run's own beside them
    // (setup.COMPUTER.PID.log).
    bool Open(const char* pszPath);
    // A file created gets a DACL of its own (FileOpen::NewProtected): set
    // for an elevated run, whose log a user must not forge or delete.
    bool m_bProtect = false;
    // The file was created by this run.
    bool Created() const { return m_bCreated; }
    // The error of the creation with a DACL of its own that the system
    // refused, the file then created with its folder's; 0 for none.
    uint32_t AclError() const { return m_nAclError; }
    // Why the latest Open failed.
    RunReason Failure() const { return m_failure; }
    // The file holds runs before this one: the header starts with the
    // separator.
    bool Appends() const { return m_bAppends; }
    // The numbered name taken because the path asked for was in use; null
    // for the path asked for.
    const char* NumberedPath() const { return m_bNumbered ? m_szNumbered : nullptr; }
    // The path asked for was refused for its owner, not for its use.
    bool ForeignOwner() const { return m_bForeignOwner; }
    bool IsOpen() const { return m_file.IsValid(); }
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

    bool OpenPath(const char* pszPath);
    // Opens the file as it is or creates it; *pCreated tells which.
    FileHandle OpenOrCreate(const char* pszPath, bool* pCreated);
    bool OpenNumbered(const char* pszPath);
    // The latest open failed because another run writes the file.
    bool IsHeld();
    bool IsLogOfItsOwn(FileHandle hFile, const char* pszPath, FileInformation* pInfo);
    bool IsPathAskedFor(FileHandle hFile, const char* pszPath);
    // The size the file keeps.
    uint32_t DropOldestRuns(FileHandle hFile, uint32_t nSize);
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
    IMemoryPort& m_memory;
    IModulePort& m_module;
    CFileHandle m_file{m_files};
    bool m_bCreated = false;
    uint32_t m_nAclError = 0;
    uint32_t m_nStart = 0;
    uint32_t m_nWritten = 0; // bytes in the file
    uint32_t m_nWhole = 0;   // of them, up to the end of the last whole line
    RunReason m_failure = RunReason::None;
    bool m_bAppends = false;
    bool m_bNumbered = false;
    bool m_bForeignOwner = false;
    char m_szNumbered[kPathSize] = {};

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
