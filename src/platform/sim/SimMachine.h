#pragma once
// A simulated Windows machine behind the launcher's ports: version data,
// registry, files, programs, message boxes and a clock. Tests and the preview
// tool set it up, run the launcher against it and read what happened.
#include "base/Text.h"
#include "platform/Ports.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/SimCapture.h"
#include "platform/sim/SimDevices.h"
#include "platform/sim/SimDialogHost.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimSecurity.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimWindows.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class SimMachine;

// Everything the launcher did that a person or a child program could see, in
// order: "run <command line>", "box <caption>|<text>", ...
using SimEventLog = std::vector<std::string>;

class SimVersion : public IVersionPort {
  public:
    bool GetVersionExA(OsVersionInfo* pInfo) override;
    bool IsWow64Process2(uint16_t* pProcessMachine, uint16_t* pNativeMachine) override;
    bool IsWow64Process(bool* pbWow64) override;
    // The calling process runs under WOW64: a 32-bit process on a machine
    // of another kind.
    bool InWow64() const {
        return nProcessMachine == kImageFileMachineI386 && nNativeMachine != kImageFileMachineI386;
    }

    bool bFails = false;
    OsVersionInfo info = {5, 1, 2600, kPlatformWin32Nt, "Service Pack 3"};
    // The machine, as IsWow64Process2 tells it; systems before 10 have no
    // such call, those before XP SP2 no IsWow64Process either.
    bool bHasIsWow64Process2 = true;
    bool bHasIsWow64Process = true;
    uint16_t nNativeMachine = kImageFileMachineI386;
    // The build of the process that calls: the 32-bit Setup.exe, or its
    // 64-bit build while that runs as the removal helper.
    uint16_t nProcessMachine = kImageFileMachineI386;
};

class SimRegistry : public IRegistryPort {
  public:
    RegResult RegQueryValueExA(const char* pszPath, RegAccess access, const char* pszValueName,
                               void* pData, uint32_t* pcbData) override;

    void SetString(const std::string& path, const std::string& name, const std::string& value);
    void SetDword(const std::string& path, const std::string& name, uint32_t value);
    void SetBinary(const std::string& path, const std::string& name,
                   const std::vector<unsigned char>& data);
    // Makes a key exist without values.
    void CreateKey(const std::string& path);

    int nQueries = 0;
    // The value names queried, in order.
    std::vector<std::string> valuesQueried;

  private:
    // Keys and value names are matched without regard to case.
    std::map<std::string, std::map<std::string, std::vector<unsigned char>>> m_keys;
};

class SimClock;

class SimProcesses : public IProcessPort {
  public:
    explicit SimProcesses(SimEventLog& log, SimFiles& files, SimClock& clock)
        : m_log(log), m_files(files), m_clock(clock) {}
    ProgramRun CreateProcessAndWait(const char* pszApplication, const char* pszCommandLine,
                                    const char* pszCurrentDirectory, uint32_t* pExitCode,
                                    IProgramWait& wait) override;
    SyncHandle CreateMutexA(const char* pszName) override;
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
    bool bImagesOnly = false;
    std::vector<uint16_t> machines = {kImageFileMachineI386};
    uint16_t nSystemMajor = 5, nSystemMinor = 1;
    uint32_t nLastError = 0;
    // The exit code of the first program started, the driver setup program,
    // when no code is given for its path.
    uint32_t nFirstExitCode = 0;
    std::map<std::string, uint32_t> exitCodes;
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

    SimEventLog& m_log;
    SimFiles& m_files;
    SimClock& m_clock;
    std::map<SyncHandle, std::string> m_mutexNames;
    SyncHandle m_nNextMutex = 0x700;
};

class SimMessageBoxes : public IMessageBoxPort {
  public:
    explicit SimMessageBoxes(SimEventLog& log) : m_log(log) {}
    int MessageBoxA(WindowHandle hOwner, const char* pszText, const char* pszCaption,
                    uint32_t uType) override;

    struct Shown {
        WindowHandle owner;
        std::string text;
        std::string caption;
        uint32_t type;
    };
    std::vector<Shown> shown;
    // Answers given in turn; once they run out IDOK, or IDCANCEL for a
    // question (OK and Cancel) when questions are declined.
    std::vector<int> answers;
    bool bDeclineQuestions = false;
    // Runs while the box is up, before it is answered: what happens in the
    // meantime (a timer tick through the box's own message loop, say).
    std::function<void(const Shown&)> whileShown;

  private:
    SimEventLog& m_log;
};

class SimClock : public IClockPort {
  public:
    explicit SimClock(SimEventLog& log) : m_log(log) {}
    void Sleep(uint32_t nMilliseconds) override;
    uint32_t GetTickCount() override { return static_cast<uint32_t>(nNow); }
    void GetLocalTime(LocalTime* pTime) override { *pTime = localTime; }

    uint64_t nNow = 0;
    // Runs after each sleep: the world moves on while the launcher sleeps.
    std::function<void()> afterSleep;
    LocalTime localTime = {2026, 12, 15, 19, 25, 7, 60};

  private:
    SimEventLog& m_log;
};

class SimMachine {
  public:
    SimMachine();
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    Platform& platform() { return m_platform; }

    // Common set-ups.
    void SetXp();
    void SetVista(const char* pszServicePack = "Service Pack 2");
    // A 64-bit system: "ProgramFilesDir (x86)" is there, and the machine is
    // x64 unless a test has made it ARM64.
    void SetX64();
    void AddProgram(const std::string& path, uint32_t exitCode = 0);
    // The 64-bit build of the launcher at the path, with the launcher's own
    // version resource: started, it runs the launcher's core as a native
    // process on this machine.
    void AddSetup64(const std::string& path);

    SimEventLog events;
    SimVersion version;
    SimRegistry registry;
    SimFiles files;
    SimClock clock{events};
    SimProcesses processes{events, files, clock};
    SimMessageBoxes messages{events};
    SimDeviceList devices{events};
    SimMemory memory;
    SimCapture capture{events};

    // A capture device whose video-input filter has the name and the vendor
    // interface; its bus holds the configuration EEPROM at 0xA0.
    SimI2CBus& AttachCaptureDevice(const std::string& friendlyName = "USB R390 Device");
    SimI2CDevice& Eeprom(SimI2CBus& bus) { return bus.devices[0xA0]; }
    SimShell shell{events, files};
    SimWindows windows;
    SimDialogHost dialogs{windows, clock, events};
    SimSecurity security{events};

  private:
    Platform m_platform;
};
