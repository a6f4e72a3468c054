#pragma once
// The launcher's command line: the silence word of old, and the switches of
// an unattended run. Switch names count in any letter case, after '/' or '-';
// a repeated switch's last value wins, and a switch the launcher does not
// know is ignored (the transcript names it).
#include "platform/WinApp.h"
#include "run/RunStatus.h"

// The switches, by their name without the leading '/' or '-'.
enum class LauncherSwitch {
    Unknown,
    Log,                // log: the file is the next argument
    LogWithFile,        // log:FILE
    Quiet,              // quiet, q, and the habits of other installers: s, silent, verysilent, qn
    Timeout,            // timeout: the minutes are the next argument
    TimeoutWithMinutes, // timeout:MINUTES
    Help,               // ?, help, h
    NoRestart,
    ForceRestart,
    PromptRestart,
};
LauncherSwitch ClassifySwitch(const char* pszName);

// The longest /timeout, 30 days: a tick count counts 49.7 days, and the time
// since the run's start must be told from a wrap of it (run/Deadline.h).
constexpr uint32_t kMaxTimeoutMinutes = 30u * 24u * 60u;
static_assert(uint64_t{kMaxTimeoutMinutes} * 60000u < (uint64_t{1} << 32),
              "a tick count holds the longest /timeout");

class CLauncherCommandLineInfo : public CCommandLineInfo {
  public:
    // /log FILE, /log:FILE: the transcript goes to FILE. The file is the next
    // argument unless that is a switch; a /log without a file leaves
    // m_szLogFile empty.
    void ParseParam(const char* pszParam, bool bFlag, bool bLast) override;

    bool m_bQuiet = false;
    bool m_bHelp = false;
    bool m_bLog = false;
    RestartMode m_restart = RestartMode::Prompt;
    // /timeout MINUTES, /timeout:MINUTES: a run whose program still runs
    // that long after the start ends, leaving it running. 0 for none, also
    // when the minutes are not a whole number from 1 to kMaxTimeoutMinutes.
    uint32_t m_nTimeoutMinutes = 0;
    // Empty when /log named no file or one too long to be kept whole.
    char m_szLogFile[kPathSize] = {};

  private:
    void SetLogFile(const char* pszFile);
    void SetTimeout(const char* pszMinutes);
    bool m_bLogFileNext = false;
    bool m_bTimeoutNext = false;
};
