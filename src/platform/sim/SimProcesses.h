#pragma once
// The simulated programs and named mutexes: the programs the launcher starts
// run on the machine's files and clock, and other processes hold mutexes.
#include "platform/Ports.h"
#include "platform/sim/SimEventLog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class SimClock;
class SimFiles;

class SimProcesses : public IProcessPort {
  public:
    explicit SimProcesses(SimEventLog& log, SimFiles& files, SimClock& clock)
        : m_log(log), m_files(files), m_clock(clock) {}
    ProgramRun CreateProcessAndWait(const char* pszApplication, const char* pszCommandLine,
                                    const char* pszCurrentDirectory, uint32_t* pExitCode,
                                    IProgramWait& wait) override;
    SyncHandle CreateMutexA(const char* pszName) override;
    SyncHandle CreateMutexInPrivateNamespaceA(const char* pszAlias, const char* pszName,
                                              bool* pbNoSuchCall) override;
    WaitResult WaitForMutex(SyncHandle hMutex, uint32_t nMilliseconds) override;
    void ReleaseMutex(SyncHandle hMutex) override;
    void CloseMutex(SyncHandle hMutex) override;
    uint32_t SetErrorMode(uint32_t nMode) override {
        uint32_t nBefore = nErrorMode;
        nErrorMode = nMode;
        return nBefore;
    }

    // The error mode the programs started inherit.
    uint32_t nErrorMode = 0;
    // A program exists when its file exists (and, with bImagesOnly, is a
    // program image the system's loader takes: one of its machines, asking
    // for no later system than its own); it exits with the code given here
    // (0 otherwise) after running the optional action. A program that does
    // not start leaves the system's error code in nLastError.
    // A batch file (.bat, .cmd) named as the program is started by the
    // system through its command interpreter, as CreateProcess does.
    bool bImagesOnly = false;
    std::vector<uint16_t> machines = {kImageFileMachineI386};
    uint16_t nSystemMajor = 5, nSystemMinor = 1;
    uint32_t nLastError = 0;
    // The exit code of the first program started, the driver setup program,
    // when no code is given for its path.
    uint32_t nFirstExitCode = 0;
    std::map<std::string, uint32_t> exitCodes;
    // Programs whose end the system cannot tell (GetExitCodeProcess fails).
    std::map<std::string, bool> codeUnread;
    std::map<std::string, std::function<void()>> actions;
    // How long a program runs, in milliseconds of the clock (0 otherwise);
    // the waits asked for in turn, and the programs left running.
    std::map<std::string, uint64_t> durations;
    std::vector<uint32_t> waits;
    std::vector<std::string> leftRunning;

    // Named mutexes as other processes hold them: held until the clock
    // reaches nReleasedAt (0: for ever), then free, or abandoned by an owner
    // that ended without releasing it. Names match case-sensitively, as
    // the system's object names do.
    struct Mutex {
        bool bHeldByOther = false;
        uint64_t nReleasedAt = 0;
        bool bAbandoned = false;
        bool bOwned = false; // by the launcher
    };
    std::map<std::string, Mutex> mutexes;
    bool bMutexRefused = false;
    // Names another account holds with an object the launcher cannot open
    // as its mutex (an event, a semaphore, a mutex whose DACL grants
    // nothing): CreateMutexA fails for them.
    std::set<std::string> squatted;
    // The private namespace calls are there, as on Vista and later; XP and
    // Wine 8 lack them. A mutex in it is named "alias\name"; no other
    // account can hold or squat it.
    bool bPrivateNamespaces = true;
    std::set<SyncHandle> openMutexes;

    struct Started {
        std::string application;
        std::string commandLine;
        // Empty: the launcher's own.
        std::string currentDirectory;
    };
    std::vector<Started> started;
    // Every call, whether the program started or not.
    std::vector<Started> tried;

  private:
    bool LoaderTakes(const std::string& content) const;

  public:
    // The system's error code for starting the file as a program (0: it
    // starts), the one check of every start the machine makes: the
    // launcher's own and the hotfix installer's.
    uint32_t StartError(const char* pszApplication) const;

  private:
    SimEventLog& m_log;
    SimFiles& m_files;
    SimClock& m_clock;
    std::map<SyncHandle, std::string> m_mutexNames;
    uintptr_t m_nNextMutex = 0x700;
};
