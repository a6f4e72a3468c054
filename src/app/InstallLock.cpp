#include "app/InstallLock.h"

namespace {
const char kInProgress[] = "Another installation is in progress. Choose OK to wait for it to "
                           "end, or Cancel to end this setup.";
} // namespace

CInstallLock::~CInstallLock() {
    // Let go before the owner closes it.
    if (m_bOwned)
        m_process.ReleaseMutex(m_mutex.Get());
}

SyncHandle CInstallLock::MakeLock() {
    SyncHandle hMutex = m_process.CreateMutexInPrivateNamespaceA(kInstallLockNamespace,
                                                                 kInstallLockName, &m_bGlobal);
    // Only the calls' absence falls back: a namespace that cannot be made is
    // a lock that cannot be made.
    return m_bGlobal ? m_process.CreateMutexA(kInstallMutexName) : hMutex;
}

WaitResult CInstallLock::TryTake(IClockPort& clock, uint32_t nMilliseconds) {
    // Whoever holds the name with an object of another kind, or one this run
    // may not open, may let go of it: the lock is made again at each slice.
    if (!IsHandle(m_mutex.Get())) {
        if (nMilliseconds != 0)
            clock.Sleep(nMilliseconds);
        m_mutex.Reset(MakeLock());
        nMilliseconds = 0;
    }
    WaitResult result = IsHandle(m_mutex.Get())
                            ? m_process.WaitForMutex(m_mutex.Get(), nMilliseconds)
                            : WaitResult::Failed;
    if (result == WaitResult::Failed)
        m_mutex.Reset({});
    return result;
}

bool CInstallLock::Take(bool bQuiet, Platform& sys, CRunLog& log, const char* pszCaption,
                        const RunDeadline* pDeadline) {
    WaitResult result = TryTake(sys.clock, 0);
    bool bNotMadeSaid = false;
    uint32_t nWaited = 0;
    bool bAnnounced = false;
    // A lock that cannot be made is never taken for no lock: anyone could
    // then let launchers run side by side by making an object of its name.
    while (result == WaitResult::TimedOut || result == WaitResult::Failed) {
        if (result == WaitResult::Failed && !bNotMadeSaid) {
            log.Record(RunEventKind::Notice, RunReason::InstallLockNotMade);
            bNotMadeSaid = true;
        }
        // The wait is part of the run: past /timeout it has started nothing.
        uint32_t nSlice = kInstallLockReportMs;
        if (pDeadline != nullptr) {
            uint32_t nLeft = pDeadline->LeftMs(sys.clock.GetTickCount());
            if (nLeft == 0) {
                log.Record(RunEventKind::Notice, RunReason::InstallLockDeadline);
                return false;
            }
            if (nLeft < nSlice)
                nSlice = nLeft;
        }
        if (nWaited % kInstallLockWaitMs == 0) {
            // Where someone can see it, the wait is theirs to choose; a
            // quiet run waits once, up to its bound.
            if (bQuiet ? nWaited != 0
                       : sys.messages.MessageBoxA({}, kInProgress, pszCaption,
                                                  kMbOkCancel | kMbIconWarning) != kIdOk)
                break;
            if (!bAnnounced)
                log.Record(RunEventKind::Notice, RunReason::InstallLockWaiting);
            bAnnounced = true;
        }
        result = TryTake(sys.clock, nSlice);
        // A slice cut short by the deadline is the last: the next turn ends.
        if (nSlice != kInstallLockReportMs)
            continue;
        nWaited += kInstallLockReportMs;
        if (result == WaitResult::TimedOut || result == WaitResult::Failed)
            log.Record(RunEventKind::StillWaiting, "another installation", nullptr,
                       nWaited / 60000u);
    }
    if (result == WaitResult::Abandoned)
        log.Record(RunEventKind::Notice, RunReason::InstallLockAbandoned);
    m_bOwned = result == WaitResult::Taken || result == WaitResult::Abandoned;
    if (m_bOwned) {
        // The private namespace's lock is the rule; the weaker one is said.
        if (m_bGlobal)
            log.Record(RunEventKind::Notice, RunReason::InstallLockGlobal);
        return true;
    }
    log.Record(RunEventKind::Notice, result == WaitResult::Failed ? RunReason::InstallLockNeverMade
                                                                  : RunReason::InstallLockHeld);
    return false;
}
