#include "run/ProcessTree.h"

#include "run/RunStatus.h"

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
    pSlot->bSeen = false;
    pSlot->nParentId = 0;
    pSlot->nHeldAfter = m_nSnapshots;
    pSlot->process = static_cast<CProcessHandle&&>(process);
    ++m_nInstallers;
    ++m_nInstallersRunning;
    return true;
}

CProcessTree::Look CProcessTree::LookAgain(CRunLog* pLog) {
    Look look = {true, false, false};
    bool bFollowing = false;
    for (LetGo& letGo : m_letGo)
        letGo = LetGo();
    // Which processes have ended is taken before the snapshot: whatever one
    // of them started before its end is then in the snapshot, if it still
    // runs.
    for (Tracked& tracked : m_tracked) {
        if (!IsHandle(tracked.process.Get()))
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
        bFollowing = bFollowing || tracked.bFollowed || tracked.nParentId != 0;
    }
    look.bInstallersEnded = m_nInstallers != 0 && m_nInstallersRunning == 0;
    // Each snapshot after one that opened children confirms them and looks
    // for theirs; each opens one process at least, so the table bounds the
    // rounds.
    for (bool bOpened = bFollowing; bOpened;) {
        CProcessSnapshot snapshot(*m_pShell);
        if (!snapshot.Taken()) {
            // Tried again at the next look; the ended processes stay, so it
            // still finds their children.
            look.bEnded = false;
            return look;
        }
        ++m_nSnapshots;
        // A grandchild met before its parent in the walk comes in at the
        // next round.
        bOpened = TakeInChildren(snapshot, &look);
    }
    // A process that had ended before this snapshot can start no more: its
    // children are in the table now, and its slot and identifier are let go.
    // Its handle is held until the next look, so that its identifier, and
    // a dialog of it the passes of this tick may still meet, stay its own.
    for (int i = 0; i < kCapacity; ++i) {
        Tracked& tracked = m_tracked[i];
        if (!tracked.bEnded)
            continue;
        bool bWatched = tracked.bFollowed || tracked.pszPackage != nullptr;
        m_letGo[i].nId = bWatched ? tracked.nId : 0;
        m_letGo[i].process = static_cast<CProcessHandle&&>(tracked.process);
        tracked = Tracked();
    }
    return look;
}

void CProcessTree::InstallerEnded(const Tracked& tracked, CRunLog& log) {
    uint32_t nExitCode = 0;
    if (!m_pShell->GetExitCodeProcess(tracked.process.Get(), &nExitCode)) {
        // What the installer did is unknown: it may have failed.
        m_bFailed = true;
        log.Record(RunEvent{RunEventKind::Failure, tracked.pszPackage, nullptr, kExitPartFailed, 0,
                            0, RunReason::InstallerCodeUnread});
        return;
    }
    log.Record(RunEventKind::InstallerExit, tracked.pszPackage, nullptr, nExitCode);
    if (nExitCode == kExitRestartNeeded || nExitCode == kExitRestartRequested) {
        m_bRestartNeeded = true;
    } else if (nExitCode == kInstallerAlreadyInstalled || nExitCode == kInstallerNotApplicable) {
        ++m_nUnchanged;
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

bool CProcessTree::TakeInChildren(CProcessSnapshot& snapshot, Look* pLook) {
    ProcessEntry entry = {};
    // The identifier of a process just opened is held now: its entry is that
    // process's, and must name the parent it was taken for.
    for (bool bMore = snapshot.First(&entry); bMore; bMore = snapshot.Next(&entry)) {
        Tracked* pOpened = TrackedWithId(entry.th32ProcessID);
        if (pOpened == nullptr || pOpened->nParentId == 0)
            continue;
        pOpened->bFollowed = pOpened->nParentId == entry.th32ParentProcessID;
        if (!pOpened->bFollowed)
            *pOpened = Tracked();
        pOpened->nParentId = 0;
    }
    for (Tracked& tracked : m_tracked) {
        if (tracked.nParentId != 0)
            tracked = Tracked();
    }
    bool bOpened = false;
    for (bool bMore = snapshot.First(&entry); bMore; bMore = snapshot.Next(&entry)) {
        Tracked* pParent = FollowedWithId(entry.th32ParentProcessID);
        if (pParent == nullptr || TrackedWithId(entry.th32ProcessID) != nullptr)
            continue;
        Tracked* pSlot = FreeSlot();
        if (pSlot == nullptr) {
            pLook->bUnwatchedSeen = true;
            continue;
        }
        CProcessHandle process(*m_pShell, m_pShell->OpenProcess(entry.th32ProcessID));
        // One that cannot be opened has ended since the snapshot, or is no
        // process the launcher may watch; either way it cannot be waited for.
        if (!IsHandle(process.Get()) || !IsChild(*pParent, process.Get(), entry.th32ProcessID))
            continue;
        pSlot->process = static_cast<CProcessHandle&&>(process);
        pSlot->nId = entry.th32ProcessID;
        pSlot->nParentId = entry.th32ParentProcessID;
        pSlot->nHeldAfter = m_nSnapshots;
        pLook->bEnded = false;
        bOpened = true;
    }
    for (Tracked& tracked : m_tracked)
        tracked.bSeen = tracked.bSeen || tracked.nHeldAfter < m_nSnapshots;
    return bOpened;
}

bool CProcessTree::IsChild(const Tracked& parent, ProcessHandle hProcess, uint32_t nId) {
    // The parent's creation time is read now, not when it was taken in: a
    // system may report none that holds for a process still starting (Wine
    // does), and one that has started a child has started.
    uint64_t nCreated = 0;
    uint64_t nParentCreated = 0;
    if (!m_pShell->GetProcessTimes(hProcess, &nCreated) ||
        !m_pShell->GetProcessTimes(parent.process.Get(), &nParentCreated))
        return false;
    if (parent.bSeen) {
        for (int i = 0; i < m_nStrangers; ++i) {
            if (m_strangers[i].nId == nId && m_strangers[i].nCreated == nCreated)
                return false;
        }
        if (!m_bStrangersLost)
            return true;
    }
    if (nCreated >= nParentCreated)
        return true;
    // Older than its parent in the parent's first snapshot: the child of an
    // earlier process that had the same identifier.
    if (!parent.bSeen) {
        if (m_nStrangers < kCapacity)
            m_strangers[m_nStrangers++] = {nId, nCreated};
        else
            m_bStrangersLost = true;
    }
    return false;
}

int CProcessTree::RecordLeftRunning(CRunLog& log) {
    // The names come from a snapshot of their own, so the table keeps none:
    // a tracked identifier is still its process's, held by the handle.
    ProcessEntry entry = {};
    int nNamed = 0;
    for (const Tracked& tracked : m_tracked) {
        if (!IsHandle(tracked.process.Get()) || tracked.bEnded)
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
        ++nNamed;
    }
    return nNamed;
}

const char* CProcessTree::RunningName(ProcessEntry* pEntry) {
    if (m_pShell == nullptr)
        return nullptr;
    for (const Tracked& tracked : m_tracked) {
        if (IsHandle(tracked.process.Get()) && !tracked.bEnded && tracked.pszPackage != nullptr)
            return tracked.pszPackage;
    }
    CProcessSnapshot snapshot(*m_pShell);
    for (bool bMore = snapshot.Taken() && snapshot.First(pEntry); bMore;
         bMore = snapshot.Next(pEntry)) {
        Tracked* pTracked = TrackedWithId(pEntry->th32ProcessID);
        if (pTracked != nullptr && !pTracked->bEnded)
            return pEntry->szExeFile;
    }
    return nullptr;
}

void CProcessTree::CloseAll() {
    for (Tracked& tracked : m_tracked)
        tracked = Tracked();
    for (LetGo& letGo : m_letGo)
        letGo = LetGo();
}

CProcessTree::Tracked* CProcessTree::FreeSlot() {
    for (Tracked& tracked : m_tracked) {
        if (!IsHandle(tracked.process.Get()))
            return &tracked;
    }
    return nullptr;
}

CProcessTree::Tracked* CProcessTree::FollowedWithId(uint32_t nId) {
    Tracked* pTracked = TrackedWithId(nId);
    return pTracked != nullptr && pTracked->bFollowed ? pTracked : nullptr;
}

bool CProcessTree::IsWatched(uint32_t nProcessId) const {
    if (nProcessId == 0)
        return false;
    for (const Tracked& tracked : m_tracked) {
        if (IsHandle(tracked.process.Get()) && tracked.nId == nProcessId &&
            (tracked.bFollowed || tracked.pszPackage != nullptr))
            return true;
    }
    for (const LetGo& letGo : m_letGo) {
        if (IsHandle(letGo.process.Get()) && letGo.nId == nProcessId)
            return true;
    }
    return false;
}

CProcessTree::Tracked* CProcessTree::TrackedWithId(uint32_t nId) {
    for (Tracked& tracked : m_tracked) {
        if (IsHandle(tracked.process.Get()) && tracked.nId == nId &&
            (tracked.bFollowed || tracked.nParentId != 0))
            return &tracked;
    }
    return nullptr;
}
