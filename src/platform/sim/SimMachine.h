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

class SimFiles : public IModulePort, public IProfilePort, public IFilePort {
  public:
    static constexpr uint32_t kFileAttributeNormal = 0x80;

    uint32_t GetModuleFileNameA(char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetModuleFileNameW(char* pBuffer, uint32_t nCapacity, bool* pbLossy) override;
    uint32_t GetPrivateProfileStringA(const char* pszSection, const char* pszKey,
                                      const char* pszDefault, char* pDest, uint32_t nCapacity,
                                      const char* pszPath) override;
    uint32_t GetFileAttributesA(const char* pszPath) override;
    FileHandle CreateFileA(const char* pszPath, FileOpen how) override;
    bool DeleteFileByHandle(FileHandle hFile) override;
    uint32_t GetLongPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetFileType(FileHandle hFile) override;
    bool WriteFile(FileHandle hFile, const void* pData, uint32_t nBytes) override;
    void CloseHandle(FileHandle hFile) override;

    void Write(const std::string& path, const std::string& content);
    // An empty folder (a folder also exists when a file lies below it).
    void MakeFolder(const std::string& path);
    bool Exists(const std::string& path) const;
    // The file's content, empty when there is none.
    std::string Read(const std::string& path) const;

    // What a path names, read as the system's file calls read it, with the
    // ANSI calls' length limit or without; the file's content goes to
    // *pContent.
    enum class PathKind { File, Device, Folder, Missing, NoFolder, Refused };
    PathKind Look(const char* pszPath, bool bLengthLimit, std::string* pContent = nullptr) const;
    // What GetFileAttributesA reports of a path of the kind.
    static uint32_t AttributesOf(PathKind kind);

    // Files that cannot be written; names that open a character device
    // (lower case, as the last name of a path: "nul", "con").
    std::set<std::string> readOnly;
    std::set<std::string> devices = {"nul", "con"};
    std::set<FileHandle> openFiles;
    // Every WriteFile call's bytes, in order, by file.
    std::map<std::string, std::vector<std::string>> writes;

    std::string modulePath = "C:\\Pkg\\Setup.exe";
    // The module path as the wide one converts without best fit, where a
    // character of it has no form in the code page ('?' stands in for it);
    // empty: the same as modulePath.
    std::string modulePathNoBestFit;
    bool bModuleFails = false;
    std::vector<std::string> profileKeysRead;

  private:
    bool IsFolder(const std::string& key) const;

    std::map<std::string, std::string> m_files; // by resolved path (SimPath.h)
    std::set<std::string> m_folders;            // made empty, by resolved path
    // Each settings file is parsed once for all its reads.
    std::map<std::string, CIniIndex> m_indexes;
    std::map<FileHandle, std::string> m_handles; // resolved path, or a device name
    FileHandle m_nNextFile = 0x500;

  public:
    bool FindResourceA(uint32_t nType, uint32_t nId, const void** ppData,
                       uint32_t* pcbData) override;
    const char* GetCommandLineA() override { return commandLine.c_str(); }
    bool GetFileInformationByHandle(FileHandle hFile, FileInformation* pInfo) override;
    uint32_t ReadFile(FileHandle hFile, void* pData, uint32_t nBytes) override;
    bool SetEndOfFile(FileHandle hFile, uint32_t nSize) override;

    // The launcher's version resource (empty: none) and command line.
    std::string versionResource = SimVersionResource(1, 0, 0, 0);
    std::string commandLine = "\"C:\\Pkg\\Setup.exe\"";
    // Files (lower case) that are reparse points, and files with more names
    // than one, by their number of links.
    std::set<std::string> reparsePoints;
    std::map<std::string, uint32_t> links;
    // Files (lower case) that cannot grow beyond a size, as on a full disk: a
    // write takes what fits and fails.
    std::map<std::string, size_t> room;
    // Files (lower case) whose reads from an offset on fail, as on a disk
    // with a bad sector.
    std::map<std::string, size_t> readFailsFrom;

    bool GetComputerNameA(char* pBuffer, uint32_t nCapacity) override;
    bool GetUserNameA(char* pBuffer, uint32_t nCapacity) override;
    bool GetCurrentDirectoryA(char* pBuffer, uint32_t nCapacity) override;
    bool GetSystemDirectoryA(char* pBuffer, uint32_t nCapacity) override {
        return CopyText(pBuffer, nCapacity, systemDirectory.c_str());
    }
    bool GetSystemWindowsDirectoryA(char* pBuffer, uint32_t nCapacity) override {
        return CopyText(pBuffer, nCapacity, windowsDirectory.c_str());
    }
    uint32_t GetACP() override { return codePage; }
    bool GetComputerNameExA(char* pBuffer, uint32_t nCapacity) override;
    bool GetAccountDomainA(char* pBuffer, uint32_t nCapacity) override;
    bool ProcessIdToSessionId(uint32_t* pSessionId) override;
    uint32_t GetCurrentProcessId() override { return processId; }
    uint32_t GetLastError() override { return lastError; }
    bool SetFilePointer(FileHandle hFile, uint32_t nPosition) override;
    uint32_t GetFullPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetFinalPathNameByHandleA(FileHandle hFile, char* pBuffer,
                                       uint32_t nCapacity) override;
    // The launcher's own file answers with versionResource; another file
    // with the resource set for it, and none without.
    uint32_t GetFileVersionInfoA(const char* pszPath, void* pData, uint32_t nCapacity) override;
    void SetVersionResource(const std::string& path, const std::string& resource);

    // Who and where the launcher runs.
    std::string computerName = "PC-0042";
    std::string userName = "Administrator";
    std::string currentDirectory = "C:\\Pkg";
    // A 32-bit launcher on 64-bit Windows also sees Sysnative below the
    // Windows folder, if a test puts a file there.
    std::string systemDirectory = "C:\\Windows\\System32";
    std::string windowsDirectory = "C:\\Windows";
    uint32_t codePage = 1252;
    std::string dnsName = "pc-0042.corp.example";
    std::string accountDomain = "CORP";
    // The session the launcher runs in (a service's is 0); bSessionFails:
    // the system cannot tell.
    uint32_t sessionId = 1;
    bool bSessionFails = false;
    uint32_t processId = 4242;
    // 8.3 names: the resolved path of a short name (lower case, its folder
    // in the long form) and the long name it stands for ("c:\\users\\admi~gz1"
    // -> "c:\\users\\administrator"). Every call but GetFullPathNameA reads
    // a path through them.
    std::map<std::string, std::string> shortNames;
    // A system without SetFileInformationByHandle (XP), or one that
    // refuses it.
    bool bNoDeleteByHandle = false;
    // Files created, by resolved path, with whether they got their own DACL
    // (FileOpen::NewProtected); a folder where no DACL can be set.
    std::map<std::string, bool> created;
    // Folders (lower case) where a file cannot be created with a DACL of its
    // own: the system answers with this error.
    std::map<std::string, uint32_t> noDaclFolders;
    // The error of the latest CreateFileA that failed: a file already open
    // for writing cannot be opened for writing again (sharing violation),
    // a missing folder is ERROR_PATH_NOT_FOUND, a folder or a file that
    // cannot be written ERROR_ACCESS_DENIED.
    uint32_t lastError = 0;
    // Named pipes a server offers (\\.\pipe\NAME, lower case); a system
    // without GetFinalPathNameByHandleA (XP); final paths that differ from
    // the path opened (a folder on the way is a junction), by resolved path.
    std::set<std::string> pipes;
    bool bNoFinalPathCall = false;
    std::map<std::string, std::string> finalPaths;
    // The full path as the system makes it of a relative one (against the
    // current folder), resolved (SimPath.h); \\?\ is taken off.
    std::string FullPathOf(const std::string& path) const;

    // A version resource (VS_VERSIONINFO) that gives the file version a.b.c.d.
    static std::string SimVersionResource(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

    // The path with its 8.3 names in their long form.
    std::string LongForm(const std::string& resolved) const;

  private:
    std::map<FileHandle, size_t> m_positions;
    std::map<std::string, std::string> m_versionResources; // by resolved path
    // The system hands out more room than the resource needs, and what lies
    // beyond it differs from call to call.
    uint8_t m_nScratch = 0;
    // Handles of files opened as new, and those to delete at their close.
    std::set<FileHandle> m_newFiles;
    std::set<FileHandle> m_deleteOnClose;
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
