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

bool CProcessTree::AddOpened(IShellPort& shell, ProcessHandle hProcess) {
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
    pSlot->bEnded = false;
    pSlot->process = static_cast<CProcessHandle&&>(process);
    return true;
}

CProcessTree::Look CProcessTree::LookAgain() {
    Look look = {true, false, false};
    bool bFollowing = false;
    // Which processes have ended is taken before the snapshot: whatever one
    // of them started before its end is then in the snapshot, if it still
    // runs.
    for (Tracked& tracked : m_tracked) {
        if (tracked.process.Get() == 0)
            continue;
        if (!tracked.bEnded)
            tracked.bEnded = tracked.process.HasEnded();
        look.bEnded = look.bEnded && tracked.bEnded;
        bFollowing = bFollowing || tracked.bFollowed;
    }
    if (bFollowing) {
        CProcessSnapshot snapshot(*m_pShell);
        if (!snapshot.Taken()) {
            // The ended processes stay, so the next look that gets a
            // snapshot still finds their children.
            look.bSnapshotFailed = true;
            return look;
        }
        // A grandchild met before its parent in the walk comes in at the next
        // look: the parent stays tracked until a look after its end.
        TakeInChildren(snapshot, &look);
    }
    // A process that had ended before this snapshot can start no more: its
    // children are in the table now, and its slot and identifier are let go.
    for (Tracked& tracked : m_tracked) {
        if (tracked.bEnded)
            tracked = Tracked();
    }
    return look;
}

void CProcessTree::TakeInChildren(CProcessSnapshot& snapshot, Look* pLook) {
    ProcessEntry entry = {};
    for (bool bMore = snapshot.First(&entry); bMore; bMore = snapshot.Next(&entry)) {
        const Tracked* pParent = FollowedWithId(entry.th32ParentProcessID);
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
        pSlot->process = static_cast<CProcessHandle&&>(process);
        pSlot->nId = entry.th32ProcessID;
        pSlot->bFollowed = true;
        pSlot->bEnded = false;
        pLook->bEnded = false;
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

const CProcessTree::Tracked* CProcessTree::FollowedWithId(uint32_t nId) const {
    for (const Tracked& tracked : m_tracked) {
        if (tracked.process.Get() != 0 && tracked.bFollowed && tracked.nId == nId)
            return &tracked;
    }
    return nullptr;
}

void CHotfixInstallers::Opened(IShellPort& shell, ProcessHandle hProcess, uint32_t nNow) {
    // Without a handle to watch (or room for one) only time can end the wait;
    // the bound counts from the latest such package.
    if (hProcess == 0 || !m_tree.AddOpened(shell, hProcess))
        StartTimeBound(nNow);
}

bool CHotfixInstallers::AllEnded(uint32_t nNow) {
    CProcessTree::Look look = m_tree.LookAgain();
    // A process beyond the table's room cannot be seen to end, only seen
    // running: the wait lasts until the bound after the last look that saw
    // one. A failed snapshot counts from the first, so a system that never
    // gives one cannot hold the wait for ever.
    if (look.bUnwatchedSeen)
        StartTimeBound(nNow);
    if (look.bSnapshotFailed && !m_bSnapshotFailed) {
        m_bSnapshotFailed = true;
        StartTimeBound(nNow);
    }
    bool bEnded = look.bEnded;
    // Unsigned difference: right across the wrap of the tick count.
    if (m_bUntracked && nNow - m_nUntrackedSince < kUntrackedInstallerWaitMs)
        bEnded = false;
    return bEnded;
}

void CHotfixInstallers::StartTimeBound(uint32_t nNow) {
    m_bUntracked = true;
    m_nUntrackedSince = nNow;
}

void CHotfixInstallers::CloseAll() {
    m_tree.CloseAll();
    m_bUntracked = false;
    m_bSnapshotFailed = false;
}
