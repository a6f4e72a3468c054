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

bool CInstallLock::Take(bool bQuiet, Platform& sys, CRunLog& log, const char* pszCaption) {
    m_mutex.Reset(m_process.CreateMutexA(kInstallMutexName));
    if (!IsHandle(m_mutex.Get())) {
        log.Record(RunEventKind::Notice, RunReason::InstallLockNotMade);
        return true;
    }
    WaitResult result = m_process.WaitForMutex(m_mutex.Get(), 0);
    uint32_t nWaited = 0;
    bool bAnnounced = false;
    while (result == WaitResult::TimedOut) {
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
        result = m_process.WaitForMutex(m_mutex.Get(), kInstallLockReportMs);
        nWaited += kInstallLockReportMs;
        if (result == WaitResult::TimedOut)
            log.Record(RunEventKind::StillWaiting, "another installation", nullptr,
                       nWaited / 60000u);
    }
    if (result == WaitResult::Abandoned)
        log.Record(RunEventKind::Notice, RunReason::InstallLockAbandoned);
    m_bOwned = result == WaitResult::Taken || result == WaitResult::Abandoned;
    if (m_bOwned)
        return true;
    if (result == WaitResult::Failed) {
        log.Record(RunEventKind::Notice, RunReason::InstallLockNotMade);
        return true;
    }
    log.Record(RunEventKind::Notice, RunReason::InstallLockHeld);
    return false;
}
