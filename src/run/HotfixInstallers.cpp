#include "run/HotfixInstallers.h"

#include "run/ProgramWait.h"

void CHotfixInstallers::Opened(IShellPort& shell, ProcessHandle hProcess, uint32_t nNow,
                               const char* pszPackage) {
    ++m_nOpened;
    // Without a handle to watch (or room for one) only time can end the wait;
    // the bound counts from the latest such package.
    if (!IsHandle(hProcess) || !m_tree.AddOpened(shell, hProcess, pszPackage)) {
        m_bUntracked = true;
        m_nUntrackedSince = nNow;
        m_pszUntracked = pszPackage;
    }
}

bool CHotfixInstallers::AllEnded(uint32_t nNow) {
    CProcessTree::Look look = m_tree.LookAgain(m_bReadExitCodes ? &m_log : nullptr);
    // A process beyond the table's room cannot be seen to end, only seen
    // running: the wait lasts until the bound after the last look that saw
    // one. A snapshot that failed is tried again at the next look.
    if (look.bUnwatchedSeen) {
        m_bTreeUnseen = true;
        m_nTreeUnseenSince = nNow;
    }
    if (look.bInstallersEnded && !m_bInstallersEnded) {
        m_bInstallersEnded = true;
        m_nInstallersEndedAt = nNow;
    }
    // Unsigned differences: right across the wrap of the tick count. A
    // package without a process is given its whole bound.
    bool bEnded =
        look.bEnded && !(m_bTreeUnseen && nNow - m_nTreeUnseenSince < kUntrackedInstallerWaitMs);
    if (m_bUntracked && nNow - m_nUntrackedSince < kUntrackedInstallerWaitMs)
        bEnded = false;
    // What the installers left behind holds the wait no longer than its
    // bound, whether it is watched or could not be; the bound is the reason
    // only where a process of theirs still runs.
    else if (!bEnded && m_bInstallersEnded && nNow - m_nInstallersEndedAt >= kLeftBehindWaitMs) {
        // Every installer has ended: the name is of a process they left.
        m_tree.RunningName(&m_boundProcess);
        m_bEndedByBound = m_tree.RecordLeftRunning(m_log) > 0;
        return true;
    }
    if (bEnded)
        return true;
    // An installer that never ends holds no run past its /timeout.
    if (m_pDeadline != nullptr && m_pDeadline->Passed(nNow)) {
        // The name is a package's entry, or of the entry kept here.
        m_pszTimedOut = m_tree.RunningName(&m_boundProcess);
        if (m_pszTimedOut == nullptr)
            m_pszTimedOut = m_pszUntracked != nullptr ? m_pszUntracked : "the hotfix installers";
        m_tree.RecordLeftRunning(m_log);
        m_bTimedOut = true;
        return true;
    }
    // A long wait says now and then what it still waits for.
    if (!m_bWaiting) {
        m_bWaiting = true;
        m_nWaitStart = m_nWaitReported = nNow;
    } else if (nNow - m_nWaitReported >= kStillWaitingMs) {
        m_nWaitReported += kStillWaitingMs;
        ProcessEntry entry = {};
        const char* pszName = m_tree.RunningName(&entry);
        m_log.Record(RunEventKind::StillWaiting, pszName != nullptr ? pszName : m_pszUntracked,
                     nullptr, (nNow - m_nWaitStart) / 60000u);
    }
    return false;
}

void CHotfixInstallers::CloseAll() {
    m_tree.CloseAll();
    m_bUntracked = false;
    m_bTreeUnseen = false;
}
