#pragma once
// The transcript of /log in a plain-text file: one event a line, each behind
// the seconds since the run began, each written whole by one write.
#include "app/RunLog.h"
#include "platform/Ports.h"

class CLogFile : public IRunLogSink {
  public:
    CLogFile(IFilePort& files, IClockPort& clock) : m_files(files), m_clock(clock) {}
    ~CLogFile() { Close(); }
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Creates the file anew. False, with nothing written anywhere, for an
    // empty path, one that names a device instead of a file, or one that
    // cannot be created with the user's rights.
    bool Open(const char* pszPath);
    bool IsOpen() const { return m_hFile != 0; }
    void Close();

    void OnRunEvent(const RunEvent& event) override;

  private:
    IFilePort& m_files;
    IClockPort& m_clock;
    FileHandle m_hFile = 0;
    uint32_t m_nStart = 0;
};

// Whether the path names a device of the system rather than a file: the
// device namespaces ("\\.\", "\\?\") and the reserved names (NUL, CON, PRN,
// AUX, COM1-9, LPT1-9, with or without an extension) as the last name.
bool IsDevicePath(const char* pszPath);
