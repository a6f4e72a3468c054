#include "run/RunStatus.h"

uint32_t WorsePartFailure(uint32_t nFirst, uint32_t nSecond) {
    // Ranked from the worst; anything else ranks below them all.
    const uint32_t kOrder[] = {kExitCompanionNotStarted, kExitHotfixNotOpened, kExitPartFailed};
    for (uint32_t nCode : kOrder) {
        if (nFirst == nCode || nSecond == nCode)
            return nCode;
    }
    return nFirst;
}

uint32_t RunExitStatus(uint32_t nStatus, RestartOutcome restart, bool bRestartNeeded,
                       uint32_t nPartFailure) {
    // A failure says more than the restart that may follow it. The driver
    // setup program's own restart codes are success.
    if (nStatus != 0 && nStatus != kExitRestartNeeded && nStatus != kExitRestartRequested)
        return nStatus;
    if (nPartFailure != 0)
        return nPartFailure;
    if (restart == RestartOutcome::Requested || nStatus == kExitRestartRequested)
        return kExitRestartRequested;
    if (restart == RestartOutcome::NotRequested || nStatus == kExitRestartNeeded || bRestartNeeded)
        return kExitRestartNeeded;
    return 0;
}

void CRunStatus::RecordFailure(const char* pszPart, RunReason why, uint32_t nStatus) {
    m_log.Record(RunEvent{RunEventKind::Failure, pszPart, nullptr, nStatus, 0, 0, why});
    CountFailure(nStatus);
}

void CRunStatus::RecordRestartNeeded(const char* pszPart, RunReason why) {
    m_log.Record(RunEventKind::RestartNeeded, why, pszPart);
    m_bRestartNeeded = true;
}
