/*
 * Keeps a table of processes and lets callers start, watch and list them through handles. Both
 * ways of opening a file add a row to the table, bind a handle to that row and record the opening,
 * which is how a test later finds the process by its file. Ending a process marks its row and
 * removes nothing, so a handle can still report the end and the exit code. Snapshots copy the
 * running rows at one moment and are walked with a position of their own.
 */
#include "platform/sim/SimShell.h"

#include "platform/sim/SimFiles.h"
#include "platform/sim/SimPath.h"
#include "platform/sim/SimProcesses.h"

SimShell::SimShell(std::vector<std::string>& log, SimFiles& files, const SimProcesses& processes)
    : m_log(log), m_files(files), m_starts(processes) {
    // What every system runs: the idle process, its own parent, the system
    // process, the desktop shell and the launcher it started.
    m_processes = {{0, 0, 0, false, "[System Process]", 0},
                   {4, 0, 0, false, "System", 0},
                   {kDesktopShellId, 0x150, 500, false, "explorer.exe", 0},
                   {kLauncherId, kDesktopShellId, 900, false, "Setup.exe", 0}};
}

bool SimShell::ShellExecuteExA(const char* pszVerb, const char* pszFile, const char* pszParameters,
                               int nShow, ProcessHandle* phProcess) {
    *phProcess = {};
    // The parameters stay unset for a null pointer, so a test can tell none from an empty string.
    Opened entry{pszVerb, pszFile, std::nullopt, nShow, {}, 0, "", "", ""};
    if (pszParameters != nullptr)
        entry.parameters = pszParameters;
    // A .msu package opens only where an installer is associated with it.
    std::optional<std::string> key = ResolvePath(pszFile, 0, m_files.codePage);
    // The length check comes first, as subtracting 4 from a shorter path's size would wrap round.
    bool bMsu = key && key->size() >= 4 && key->compare(key->size() - 4, 4, ".msu") == 0;
    if (m_files.Look(pszFile, true) != SimFiles::PathKind::File || failing.count(pszFile) != 0 ||
        (bMsu && !bMsuInstaller)) {
        m_log.push_back(std::string("open failed ") + pszFile);
        return false;
    }
    // A file listed in withoutProcess still opens: the caller gets true with an empty handle, and
    // the entry keeps process identifier 0.
    if (withoutProcess.count(pszFile) == 0) {
        entry.processId = Start(kLauncherId, 0, "installer.exe");
        // Start appends its row, so the new process is the last one in the table.
        entry.process = NewHandle(m_processes.size() - 1);
        *phProcess = entry.process;
    }
    m_log.push_back(std::string("open ") + pszFile +
                    (pszParameters != nullptr ? std::string(" ") + pszParameters : ""));
    opened.push_back(entry);
    return true;
}

bool SimShell::CreateProcessA(const char* pszApplication, const char* pszCommandLine,
                              const char* pszCurrentDirectory, ProcessHandle* phProcess) {
    *phProcess = {};
    if (m_starts.StartError(pszApplication) != 0 || failing.count(pszApplication) != 0) {
        m_log.push_back(std::string("start failed ") + pszApplication);
        return false;
    }
    // The package: the quoted argument after the quoted program.
    std::string line = pszCommandLine;
    // For "C:\a.exe" "C:\b.msu" the program's closing quote is at 9, the search from 10 finds the
    // opening quote at 11 and the closing one at 20, which gives the 8 characters C:\b.msu. With
    // no second quoted argument the file is empty.
    size_t nOpen = line.find('"', line.find('"', 1) + 1);
    size_t nClose = nOpen == std::string::npos ? nOpen : line.find('"', nOpen + 1);
    std::string file =
        nClose == std::string::npos ? "" : line.substr(nOpen + 1, nClose - nOpen - 1);
    std::string name = pszApplication;
    // Without a backslash rfind gives npos, and adding 1 makes it 0, so the whole name is kept.
    name = name.substr(name.rfind('\\') + 1);
    Opened entry{"run",
                 file,
                 std::nullopt,
                 kSwShow,
                 {},
                 0,
                 pszApplication,
                 pszCommandLine,
                 pszCurrentDirectory != nullptr ? pszCurrentDirectory : ""};
    entry.processId = Start(kLauncherId, 0, name);
    entry.process = NewHandle(m_processes.size() - 1);
    *phProcess = entry.process;
    m_log.push_back(std::string("run ") + pszCommandLine);
    opened.push_back(entry);
    return true;
}

// A handle that is not open counts as a misuse and reads as ended.
bool SimShell::HasProcessEnded(ProcessHandle hProcess) {
    ++nQueries;
    std::optional<size_t> process = ProcessOf(hProcess);
    return !process || m_processes[*process].ended;
}

void SimShell::CloseProcess(ProcessHandle hProcess) {
    // Closing drops the handle alone; the process keeps its row and goes on running.
    if (openHandles.erase(hProcess) == 0)
        ++nMisuses;
    m_handles.erase(hProcess);
}

bool SimShell::GetProcessId(ProcessHandle hProcess, uint32_t* pProcessId) {
    std::optional<size_t> process = ProcessOf(hProcess);
    if (!process || bNoGetProcessId)
        return false;
    *pProcessId = m_processes[*process].id;
    return true;
}

bool SimShell::GetProcessTimes(ProcessHandle hProcess, uint64_t* pCreationTime) {
    std::optional<size_t> process = ProcessOf(hProcess);
    if (!process)
        return false;
    bool bStarting = startingIds.count(m_processes[*process].id) != 0;
    *pCreationTime = bStarting ? 0x5555555555555555ull : m_processes[*process].created;
    return true;
}

bool SimShell::GetExitCodeProcess(ProcessHandle hProcess, uint32_t* pExitCode) {
    std::optional<size_t> process = ProcessOf(hProcess);
    if (!process || exitCodeUnreadable.count(m_processes[*process].id) != 0)
        return false;
    // STILL_ACTIVE while it runs, as the system says.
    *pExitCode = m_processes[*process].ended ? m_processes[*process].exitCode : 259;
    return true;
}

ProcessHandle SimShell::OpenProcess(uint32_t nProcessId) {
    processesOpened.push_back(nProcessId);
    if (beforeOpen)
        beforeOpen(nProcessId);
    std::optional<size_t> process = Running(nProcessId);
    if (!process || refusedIds.count(nProcessId) != 0)
        return {};
    // The handle holds the row, not the identifier, so it still means this process after the
    // identifier is reused.
    return NewHandle(*process);
}

SnapshotHandle SimShell::CreateToolhelp32Snapshot() {
    ++nSnapshots;
    // Each failure uses up one of nSnapshotFailures: with 2, two calls fail and the third
    // succeeds. While bSnapshotFails is set the count is not touched.
    if (bSnapshotFails || (nSnapshotFailures > 0 && nSnapshotFailures-- > 0))
        return {};
    // The system promises no order; newest first is the harder one, in which
    // a walk meets children before their parents.
    Snapshot snapshot{{}, 0};
    for (auto p = m_processes.rbegin(); p != m_processes.rend(); ++p) {
        if (p->ended)
            continue;
        ProcessEntry entry = {p->id, p->parentId, {}};
        // copy writes no terminator; the zeroed array and the byte held back supply it, and a
        // longer name is cut.
        p->exeFile.copy(entry.szExeFile, sizeof(entry.szExeFile) - 1);
        snapshot.entries.push_back(entry);
    }
    SnapshotHandle h{m_nNext};
    m_nNext += 4;
    // A copy, so processes started or ended later do not change a walk under way.
    m_snapshots[h] = snapshot;
    openSnapshots.insert(h);
    return h;
}

bool SimShell::Process32First(SnapshotHandle hSnapshot, ProcessEntry* pEntry) {
    // Rewinds, so a walk can be started again on the same snapshot. An unknown handle is left to
    // NextEntry, which counts the misuse once.
    auto snapshot = m_snapshots.find(hSnapshot);
    if (snapshot != m_snapshots.end())
        snapshot->second.next = 0;
    return NextEntry(hSnapshot, pEntry);
}

bool SimShell::Process32Next(SnapshotHandle hSnapshot, ProcessEntry* pEntry) {
    return NextEntry(hSnapshot, pEntry);
}

void SimShell::CloseSnapshot(SnapshotHandle hSnapshot) {
    if (openSnapshots.erase(hSnapshot) == 0)
        ++nMisuses;
    m_snapshots.erase(hSnapshot);
}

void SimShell::EndProcessOf(const std::string& file, uint32_t nExitCode) {
    // Ends the process of every opening of the file, whereas ProcessIdOf answers with the first
    // one.
    for (const Opened& entry : opened) {
        if (entry.file == file && entry.processId != 0)
            End(entry.processId, nExitCode);
    }
}

uint32_t SimShell::ProcessIdOf(const std::string& file) const {
    for (const Opened& entry : opened) {
        if (entry.file == file && entry.processId != 0)
            return entry.processId;
    }
    return 0;
}

uint32_t SimShell::Start(uint32_t nParentId, uint32_t nId, const std::string& exeFile) {
    if (nId == 0) {
        nId = m_nNextId;
        m_nNextId += 4;
    }
    // The clock steps before it is read: the first process started gets 1001, later than the
    // built-in ones, which end at 900.
    StartAs(nId, nParentId, ++m_nClock, exeFile);
    return nId;
}

void SimShell::StartAs(uint32_t nId, uint32_t nParentId, uint64_t nCreated,
                       const std::string& exeFile) {
    m_processes.push_back({nId, nParentId, nCreated, false, exeFile, 0});
}

void SimShell::End(uint32_t nId, uint32_t nExitCode) {
    // An identifier with no running process is ignored, so a second end cannot overwrite the first
    // exit code.
    std::optional<size_t> process = Running(nId);
    if (process) {
        m_processes[*process].ended = true;
        m_processes[*process].exitCode = nExitCode;
    }
}

uint64_t SimShell::CreationTimeOf(uint32_t nId) const {
    std::optional<size_t> process = Running(nId);
    return process ? m_processes[*process].created : 0;
}

std::optional<size_t> SimShell::ProcessOf(ProcessHandle hProcess) {
    auto handle = m_handles.find(hProcess);
    if (handle == m_handles.end()) {
        ++nMisuses;
        return std::nullopt;
    }
    return handle->second;
}

std::optional<size_t> SimShell::Running(uint32_t nId) const {
    // Searches from the newest row and skips ended ones, so a reused identifier finds its present
    // holder. The test lowers i before the body uses it: with 3 rows it visits 2, 1 and 0, then
    // stops without wrapping.
    for (size_t i = m_processes.size(); i-- > 0;) {
        if (m_processes[i].id == nId && !m_processes[i].ended)
            return i;
    }
    return std::nullopt;
}

ProcessHandle SimShell::NewHandle(size_t nProcess) {
    ProcessHandle h{m_nNext};
    m_nNext += 4;
    // Rows are only ever appended, so this index stays valid for as long as the handle is open.
    m_handles[h] = nProcess;
    openHandles.insert(h);
    return h;
}

bool SimShell::NextEntry(SnapshotHandle hSnapshot, ProcessEntry* pEntry) {
    auto snapshot = m_snapshots.find(hSnapshot);
    if (snapshot == m_snapshots.end()) {
        ++nMisuses;
        return false;
    }
    Snapshot& s = snapshot->second;
    // The end of the list is the normal way a walk finishes and counts as no misuse.
    if (s.next >= s.entries.size())
        return false;
    *pEntry = s.entries[s.next++];
    return true;
}
