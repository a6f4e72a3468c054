#include "app/HotfixInstallers.h"

CProcessHandle& CProcessHandle::operator=(CProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_pShell = other.m_pShell;
        m_h = other.m_h;
        other.m_h = 0;
    }
    return *this;
}

void CProcessHandle::Close() {
    if (m_h != 0)
        m_pShell->CloseProcess(m_h);
    m_h = 0;
}

CProcessSnapshot::~CProcessSnapshot() {
    if (m_h != 0)
        m_shell.CloseSnapshot(m_h);
}

bool CProcessTree::AddOpened(IShellPort& shell, ProcessHandle hProcess, const char* pszPackage) {
    m_pShell = &shell;
    CProcessHandle process(shell, hProcess);
    Tracked* pSlot = FreeSlot();
    if (pSlot == nullptr)
        return false;
    uint32_t nId = 0;
    // Where the system cannot name the process (GetProcessId came with XP
    // SP1), its children cannot be told from strangers: the installer alone is
    // watched, as before the tree was followed.
    pSlot->bFollowed = shell.GetProcessId(hProcess, &nId);
    pSlot->nId = nId;
    pSlot->pszPackage = pszPackage;
    pSlot->bEnded = false;
    pSlot->bKept = false;
    pSlot->process = static_cast<CProcessHandle&&>(process);
    ++m_nInstallers;
    ++m_nInstallersRunning;
    return true;
}

CProcessTree::Look CProcessTree::LookAgain(CRunLog* pLog) {
    Look look = {true, false, false, false};
    bool bFollowing = false;
    // Which processes have ended is taken before the snapshot: whatever one
    // of them started before its end is then in the snapshot, if it still
    // runs.
    for (Tracked& tracked : m_tracked) {
        if (tracked.process.Get() == 0)
            continue;
        if (!tracked.bEnded) {
            tracked.bEnded = tracked.process.HasEnded();
            if (tracked.bEnded && tracked.pszPackage != nullptr) {
                --m_nInstallersRunning;
                if (pLog != nullptr)
                    InstallerEnded(tracked, *pLog);
            }
        }
        look.bEnded = look.bEnded && tracked.bEnded;
        bFollowing = bFollowing || tracked.bFollowed;
    }
    look.bInstallersEnded = m_nInstallers != 0 && m_nInstallersRunning == 0;
    if (bFollowing) {
        // Taken just before the snapshot: a process created later is not the
        // one the snapshot showed.
        uint64_t nSnapshotTime = m_pShell->GetSystemTimeAsFileTime();
        CProcessSnapshot snapshot(*m_pShell);
        if (!snapshot.Taken()) {
            // The ended processes stay, so the next look that gets a
            // snapshot still finds their children.
            look.bSnapshotFailed = true;
            return look;
        }
        // A grandchild met before its parent in the walk comes in at the next
        // look: the parent stays tracked until a look after its end.
        TakeInChildren(snapshot, nSnapshotTime, &look);
    }
    // A process that had ended before this snapshot can start no more: its
    // children are in the table now, and its slot and identifier are let go.
    for (Tracked& tracked : m_tracked) {
        if (tracked.bEnded && !tracked.bKept)
            tracked = Tracked();
        tracked.bKept = false;
    }
    return look;
}

void CProcessTree::InstallerEnded(const Tracked& tracked, CRunLog& log) {
    uint32_t nExitCode = 0;
    if (!m_pShell->GetExitCodeProcess(tracked.process.Get(), &nExitCode))
        return;
    log.Record(RunEventKind::InstallerExit, tracked.pszPackage, nullptr, nExitCode);
    if (nExitCode == kInstallerRestartNeeded || nExitCode == kInstallerRestartStarted) {
        m_bRestartNeeded = true;
    } else if (nExitCode == kInstallerAlreadyInstalled || nExitCode == kInstallerNotApplicable) {
        log.Record(RunEvent{RunEventKind::InstallerNoFailure, tracked.pszPackage, nullptr,
                            nExitCode, 0, 0,
                            nExitCode == kInstallerNotApplicable ? RunReason::NotApplicable
                                                                 : RunReason::AlreadyInstalled});
    } else if (nExitCode != 0) {
        m_bFailed = true;
        log.Record(RunEvent{RunEventKind::Failure, tracked.pszPackage, nullptr, kExitPartFailed, 0,
                            0, RunReason::InstallerFailed});
    }
}

void CProcessTree::TakeInChildren(CProcessSnapshot& snapshot, uint64_t nSnapshotTime, Look* pLook) {
    ProcessEntry entry = {};
    for (bool bMore = snapshot.First(&entry); bMore; bMore = snapshot.Next(&entry)) {
        Tracked* pParent = FollowedWithId(entry.th32ParentProcessID);
        // A tracked identifier is still that process's own, as the handle on
        // it keeps it from being reused: no newcomer bears it.
        if (pParent == nullptr || FollowedWithId(entry.th32ProcessID) != nullptr)
            continue;
        Tracked* pSlot = FreeSlot();
        if (pSlot == nullptr) {
            pLook->bUnwatchedSeen = true;
            continue;
        }
        CProcessHandle process(*m_pShell, m_pShell->OpenProcess(entry.th32ProcessID));
        // One that cannot be opened has ended since the snapshot, or is no
        // process the launcher may watch; either way it cannot be waited for.
        if (process.Get() == 0)
            continue;
        // The parent's creation time is read now, not when it was taken in:
        // a system may report none that holds for a process still starting
        // (Wine does), and one that has started a child has started.
        uint64_t nCreated = 0;
        uint64_t nParentCreated = 0;
        if (!m_pShell->GetProcessTimes(process.Get(), &nCreated) ||
            !m_pShell->GetProcessTimes(pParent->process.Get(), &nParentCreated))
            continue;
        // Older than its supposed parent: the child of an earlier process
        // that had the same identifier.
        if (nCreated < nParentCreated)
            continue;
        // Newer than the snapshot: the identifier has passed to a newcomer
        // since, or the process is still starting and tells no time that
        // holds yet. The parent stays for the next look, whose snapshot
        // shows what the identifier stands for then.
        if (nCreated > nSnapshotTime) {
            pParent->bKept = true;
            pLook->bEnded = false;
            continue;
        }
        pSlot->process = static_cast<CProcessHandle&&>(process);
        pSlot->nId = entry.th32ProcessID;
        pSlot->pszPackage = nullptr;
        pSlot->bFollowed = true;
        pSlot->bEnded = false;
        pSlot->bKept = false;
        pLook->bEnded = false;
    }
}

void CProcessTree::RecordLeftRunning(CRunLog& log) {
    // The names come from a snapshot of their own, so the table keeps none:
    // a tracked identifier is still its process's, held by the handle.
    ProcessEntry entry = {};
    for (const Tracked& tracked : m_tracked) {
        if (tracked.process.Get() == 0 || tracked.bEnded)
            continue;
        const char* pszName = "";
        CProcessSnapshot snapshot(*m_pShell);
        for (bool bMore = snapshot.Taken() && snapshot.First(&entry); bMore;
             bMore = snapshot.Next(&entry)) {
            if (entry.th32ProcessID == tracked.nId) {
                pszName = entry.szExeFile;
                break;
            }
        }
        log.Record(RunEventKind::LeftRunning, pszName, nullptr, tracked.nId);
    }
}

void CProcessTree::CloseAll() {
    for (Tracked& tracked : m_tracked)
        tracked = Tracked();
}

CProcessTree::Tracked* CProcessTree::FreeSlot() {
    for (Tracked& tracked : m_tracked) {
        if (tracked.process.Get() == 0)
            return &tracked;
    }
    return nullptr;
}

CProcessTree::Tracked* CProcessTree::FollowedWithId(uint32_t nId) {
    for (Tracked& tracked : m_tracked) {
        if (tracked.process.Get() != 0 && tracked.bFollowed && tracked.nId == nId)
            return &tracked;
    }
    return nullptr;
}

void CHotfixInstallers::Opened(IShellPort& shell, ProcessHandle hProcess, uint32_t nNow,
                               const char* pszPackage) {
    // Without a handle to watch (or room for one) only time can end the wait;
    // the bound counts from the latest such package.
    if (hProcess == 0 || !m_tree.AddOpened(shell, hProcess, pszPackage)) {
        m_bUntracked = true;
        m_nUntrackedSince = nNow;
    }
}

bool CHotfixInstallers::AllEnded(uint32_t nNow) {
    CProcessTree::Look look = m_tree.LookAgain(m_bReadExitCodes ? &m_log : nullptr);
    // A process beyond the table's room cannot be seen to end, only seen
    // running: the wait lasts until the bound after the last look that saw
    // one. A failed snapshot counts from the first, so a system that never
    // gives one cannot hold the wait for ever.
    if (look.bUnwatchedSeen || (look.bSnapshotFailed && !m_bSnapshotFailed)) {
        m_bTreeUnseen = true;
        m_nTreeUnseenSince = nNow;
    }
    m_bSnapshotFailed = m_bSnapshotFailed || look.bSnapshotFailed;
    if (look.bInstallersEnded && !m_bInstallersEnded) {
        m_bInstallersEnded = true;
        m_nInstallersEndedAt = nNow;
    }
    // Unsigned differences: right across the wrap of the tick count. A
    // package without a process is given its whole bound.
    if (m_bUntracked && nNow - m_nUntrackedSince < kUntrackedInstallerWaitMs)
        return false;
    if (look.bEnded && !(m_bTreeUnseen && nNow - m_nTreeUnseenSince < kUntrackedInstallerWaitMs))
        return true;
    // What the installers left behind holds the wait no longer than its
    // bound, whether it is watched or could not be.
    if (m_bInstallersEnded && nNow - m_nInstallersEndedAt >= kLeftBehindWaitMs) {
        m_tree.RecordLeftRunning(m_log);
        m_bEndedByBound = true;
        return true;
    }
    return false;
}

void CHotfixInstallers::CloseAll() {
    m_tree.CloseAll();
    m_bUntracked = false;
    m_bTreeUnseen = false;
    m_bSnapshotFailed = false;
}
