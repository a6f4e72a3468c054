#pragma once
// The simulated shell: opening a file starts the program associated with it,
// whose process the test ends when it likes. A process table stands in for
// the system's: identifiers, parents and creation times, so tests can let an
// installer start other processes, end, and reuse identifiers.
#include "platform/WindowPorts.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SimFiles;
class SimProcesses;

class SimShell : public IShellPort {
  public:
    // The programs it starts take the same check as every other start
    // (SimProcesses::StartError).
    SimShell(std::vector<std::string>& log, SimFiles& files, const SimProcesses& processes);

    bool ShellExecuteExA(const char* pszVerb, const char* pszFile, const char* pszParameters,
                         int nShow, ProcessHandle* phProcess) override;
    bool CreateProcessA(const char* pszApplication, const char* pszCommandLine,
                        const char* pszCurrentDirectory, ProcessHandle* phProcess) override;
    bool HasProcessEnded(ProcessHandle hProcess) override;
    void CloseProcess(ProcessHandle hProcess) override;
    bool GetProcessId(ProcessHandle hProcess, uint32_t* pProcessId) override;
    bool GetProcessTimes(ProcessHandle hProcess, uint64_t* pCreationTime) override;
    bool GetExitCodeProcess(ProcessHandle hProcess, uint32_t* pExitCode) override;
    ProcessHandle OpenProcess(uint32_t nProcessId) override;
    SnapshotHandle CreateToolhelp32Snapshot() override;
    bool Process32First(SnapshotHandle hSnapshot, ProcessEntry* pEntry) override;
    bool Process32Next(SnapshotHandle hSnapshot, ProcessEntry* pEntry) override;
    void CloseSnapshot(SnapshotHandle hSnapshot) override;

    // Ends the installer started for the file, with the exit code.
    void EndProcessOf(const std::string& file, uint32_t nExitCode = 0);
    // The identifier of the installer started for the file; 0 when none.
    uint32_t ProcessIdOf(const std::string& file) const;

    // Starts a process of the parent now, with the latest creation time and a
    // new identifier (or the one given, as the system reuses the identifier
    // of a process gone). Returns its identifier.
    uint32_t Start(uint32_t nParentId, uint32_t nId = 0, const std::string& exeFile = "child.exe");
    // Adds a running process with a creation time of the test's choosing.
    void StartAs(uint32_t nId, uint32_t nParentId, uint64_t nCreated,
                 const std::string& exeFile = "child.exe");
    // Ends the running process of the identifier, with the exit code.
    void End(uint32_t nId, uint32_t nExitCode = 0);
    uint64_t CreationTimeOf(uint32_t nId) const;
    // Steps the system clock back, as a time server may on the first start
    // of an imaged machine: processes started later are created earlier.
    void StepClockBack(uint64_t nBy) { m_nClock -= nBy; }

    // The desktop shell, and the launcher it started, parent of what the
    // launcher opens.
    static constexpr uint32_t kDesktopShellId = 0x190;
    static constexpr uint32_t kLauncherId = 0x5A0;

    struct Opened {
        std::string verb;
        std::string file;
        std::optional<std::string> parameters;
        int show;
        ProcessHandle process;
        uint32_t processId; // 0 with no process
        // Started with CreateProcessA (verb "run"): the program, its command
        // line and its current folder; file is then the first quoted
        // argument, the package the installer is given.
        std::string application;
        std::string commandLine;
        std::string currentDirectory;
    };
    std::vector<Opened> opened;
    // The system has an installer for .msu packages (Vista and later; XP
    // has none, so opening one fails there).
    bool bMsuInstaller = true;
    // Files that open but hand back no process; files that cannot be opened.
    std::set<std::string> withoutProcess;
    std::set<std::string> failing;
    // Handles given out and not yet closed, and misuses of handles (closed
    // twice, queried after closing).
    std::set<ProcessHandle> openHandles;
    int nMisuses = 0;
    int nQueries = 0;

    // A system without GetProcessId (XP before SP1); one whose snapshots
    // fail; identifiers OpenProcess refuses.
    bool bNoGetProcessId = false;
    bool bSnapshotFails = false;
    // Snapshots still to fail, one each, before they are taken again.
    int nSnapshotFailures = 0;
    std::set<uint32_t> refusedIds;
    // Processes still starting, for which GetProcessTimes succeeds with a
    // creation time that holds nothing yet (far in the future), as Wine
    // reports it for a moment.
    std::set<uint32_t> startingIds;
    // Snapshots taken and not yet closed; how many were asked for.
    std::set<SnapshotHandle> openSnapshots;
    int nSnapshots = 0;
    // Processes the launcher opened with OpenProcess, in order.
    std::vector<uint32_t> processesOpened;
    // Runs as OpenProcess is called, before it looks for the process: what
    // happens between the snapshot and the open (an identifier reused, say).
    std::function<void(uint32_t)> beforeOpen;
    // Processes whose exit code cannot be read.
    std::set<uint32_t> exitCodeUnreadable;

  private:
    struct Process {
        uint32_t id;
        uint32_t parentId;
        uint64_t created;
        bool ended;
        std::string exeFile;
        uint32_t exitCode;
    };
    struct Snapshot {
        std::vector<ProcessEntry> entries;
        size_t next;
    };

    // The index of the process a handle stands for; none for a handle that
    // is not open, which counts as a misuse.
    std::optional<size_t> ProcessOf(ProcessHandle hProcess);
    std::optional<size_t> Running(uint32_t nId) const;
    ProcessHandle NewHandle(size_t nProcess);
    bool NextEntry(SnapshotHandle hSnapshot, ProcessEntry* pEntry);

    std::vector<std::string>& m_log;
    SimFiles& m_files;
    const SimProcesses& m_starts;
    // Every process the machine has run, oldest first.
    std::vector<Process> m_processes;
    std::map<ProcessHandle, size_t> m_handles;
    std::map<SnapshotHandle, Snapshot> m_snapshots;
    uintptr_t m_nNext = 0x700;
    uint32_t m_nNextId = 0x1000;
    uint64_t m_nClock = 1000;
};
