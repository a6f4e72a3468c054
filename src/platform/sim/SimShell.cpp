#include "platform/sim/SimShell.h"

#include "platform/sim/SimMachine.h"
#include "platform/sim/SimPath.h"

SimShell::SimShell(std::vector<std::string>& log, SimFiles& files) : m_log(log), m_files(files) {
    // What every system runs: the idle process, its own parent, the system
    // process, the desktop shell and the launcher it started.
    m_processes = {{0, 0, 0, false},
                   {4, 0, 0, false},
                   {kDesktopShellId, 0x150, 500, false},
                   {kLauncherId, kDesktopShellId, 900, false}};
}

bool SimShell::ShellExecuteExA(const char* pszVerb, const char* pszFile, const char* pszParameters,
                               int nShow, ProcessHandle* phProcess) {
    *phProcess = 0;
    Opened entry{pszVerb, pszFile, std::nullopt, nShow, 0, 0};
    if (pszParameters != nullptr)
        entry.parameters = pszParameters;
    // A .msu package opens only where an installer is associated with it.
    std::optional<std::string> key = ResolvePath(pszFile, 0);
    bool bMsu = key && key->size() >= 4 && key->compare(key->size() - 4, 4, ".msu") == 0;
    if (m_files.Look(pszFile, true) != SimFiles::PathKind::File || failing.count(pszFile) != 0 ||
        (bMsu && !bMsuInstaller)) {
        m_log.push_back(std::string("open failed ") + pszFile);
        return false;
    }
    if (withoutProcess.count(pszFile) == 0) {
        entry.processId = Start(kLauncherId);
        entry.process = NewHandle(m_processes.size() - 1);
        *phProcess = entry.process;
    }
    m_log.push_back(std::string("open ") + pszFile +
                    (pszParameters != nullptr ? std::string(" ") + pszParameters : ""));
    opened.push_back(entry);
    return true;
}

bool SimShell::HasProcessEnded(ProcessHandle hProcess) {
    ++nQueries;
    std::optional<size_t> process = ProcessOf(hProcess);
    return !process || m_processes[*process].ended;
}

void SimShell::CloseProcess(ProcessHandle hProcess) {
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

ProcessHandle SimShell::OpenProcess(uint32_t nProcessId) {
    processesOpened.push_back(nProcessId);
    std::optional<size_t> process = Running(nProcessId);
    if (!process || refusedIds.count(nProcessId) != 0)
        return 0;
    return NewHandle(*process);
}

SnapshotHandle SimShell::CreateToolhelp32Snapshot() {
    ++nSnapshots;
    if (bSnapshotFails)
        return 0;
    // The system promises no order; newest first is the harder one, in which
    // a walk meets children before their parents.
    Snapshot snapshot{{}, 0};
    for (auto p = m_processes.rbegin(); p != m_processes.rend(); ++p) {
        if (!p->ended)
            snapshot.entries.push_back({p->id, p->parentId});
    }
    SnapshotHandle h = m_nNext;
    m_nNext += 4;
    m_snapshots[h] = snapshot;
    openSnapshots.insert(h);
    return h;
}

bool SimShell::Process32First(SnapshotHandle hSnapshot, ProcessEntry* pEntry) {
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

void SimShell::EndProcessOf(const std::string& file) {
    for (const Opened& entry : opened) {
        if (entry.file == file && entry.processId != 0)
            End(entry.processId);
    }
}

uint32_t SimShell::ProcessIdOf(const std::string& file) const {
    for (const Opened& entry : opened) {
        if (entry.file == file && entry.processId != 0)
            return entry.processId;
    }
    return 0;
}

uint32_t SimShell::Start(uint32_t nParentId, uint32_t nId) {
    if (nId == 0) {
        nId = m_nNextId;
        m_nNextId += 4;
    }
    StartAs(nId, nParentId, ++m_nClock);
    return nId;
}

void SimShell::StartAs(uint32_t nId, uint32_t nParentId, uint64_t nCreated) {
    m_processes.push_back({nId, nParentId, nCreated, false});
}

void SimShell::End(uint32_t nId) {
    std::optional<size_t> process = Running(nId);
    if (process)
        m_processes[*process].ended = true;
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
    for (size_t i = m_processes.size(); i-- > 0;) {
        if (m_processes[i].id == nId && !m_processes[i].ended)
            return i;
    }
    return std::nullopt;
}

ProcessHandle SimShell::NewHandle(size_t nProcess) {
    ProcessHandle h = m_nNext;
    m_nNext += 4;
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
    if (s.next >= s.entries.size())
        return false;
    *pEntry = s.entries[s.next++];
    return true;
}
