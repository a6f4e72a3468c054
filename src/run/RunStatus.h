#pragma once
// The status a run ends with, and the one place that records what decides
// it. Every exit code the launcher returns is here: deployment tools know
// them as the installer codes whose system texts say what happened. The
// usage text (the /? box) lists them in the order they rank.
#include "run/RunLog.h"

#include <cstdint>

// Before anything of the package ran.
constexpr uint32_t kExitLogNotWritten = 1622;     // ERROR_INSTALL_LOG_FAILURE
constexpr uint32_t kExitInstallInProgress = 1618; // ERROR_INSTALL_ALREADY_RUNNING
// /timeout passed while a program of the run still ran; it is left running.
constexpr uint32_t kExitTimedOut = 1460; // ERROR_TIMEOUT
// The driver setup program did not run; otherwise its own failure code is
// the status.
constexpr uint32_t kExitSetupNotStarted = 1603;  // ERROR_INSTALL_FAILURE
constexpr uint32_t kExitNoSetupForSystem = 1633; // ERROR_INSTALL_PLATFORM_UNSUPPORTED
// A part of the package beside the driver setup program failed. These rank
// below any failure of the driver setup program and above the restart codes,
// and among themselves in this order: a part that never ran says more about
// the package than one that ran and failed.
constexpr uint32_t kExitCompanionNotStarted = 1619; // ERROR_INSTALL_PACKAGE_OPEN_FAILED
constexpr uint32_t kExitHotfixNotOpened = 1635;     // ERROR_PATCH_PACKAGE_OPEN_FAILED
// A companion program or a quiet hotfix installer ended with a failure code,
// or another part of the run failed.
constexpr uint32_t kExitPartFailed = 1627; // ERROR_FUNCTION_FAILED
// A run that succeeded and needs a restart ends with one of these, as other
// installers report a restart; from the driver setup program, a companion or
// a hotfix installer they are success too.
constexpr uint32_t kExitRestartRequested = 1641; // ERROR_SUCCESS_REBOOT_INITIATED
constexpr uint32_t kExitRestartNeeded = 3010;    // ERROR_SUCCESS_REBOOT_REQUIRED

// Every status above, in the order the usage gives them: the first that
// holds is the run's (a failure of the driver setup program, with its own
// code, ranks between the timeout and kExitSetupNotStarted).
constexpr uint32_t kRunExitCodes[] = {
    kExitLogNotWritten,    kExitInstallInProgress,   kExitTimedOut,        kExitSetupNotStarted,
    kExitNoSetupForSystem, kExitCompanionNotStarted, kExitHotfixNotOpened, kExitPartFailed,
    kExitRestartRequested, kExitRestartNeeded,
};

// What the end of the run does about a restart.
enum class RestartMode {
    Prompt, // the restart question, when Setting.ini asks for it
    Never,  // no question and no restart: /norestart
    Force,  // a restart without a question: /forcerestart
};

// What became of the restart question of the completion dialog.
enum class RestartOutcome { NotAsked, NotRequested, Requested };

// The worse of two failures of the parts, 0 for none.
uint32_t WorsePartFailure(uint32_t nFirst, uint32_t nSecond);

// The status of a run from the status of its driver setup, the restart,
// whether a part of the run (a companion, an installer, the device check)
// needs one and the worst failure of the other parts: a failure of the
// setup, then one of a part, then a restart requested, then a restart needed.
uint32_t RunExitStatus(uint32_t nStatus, RestartOutcome restart, bool bRestartNeeded = false,
                       uint32_t nPartFailure = 0);

// What every part of the run reports to the status: the start-up sequence,
// the device check, the companions and the completion dialog all record
// here, and the run's status is read from here at its end.
class CRunStatus {
  public:
    constexpr explicit CRunStatus(CRunLog& log) : m_log(log) {}

    // A part beside the driver setup program failed: logged, and the worst
    // such failure becomes the status unless the setup failed
    // (kExitPartFailed and the reason of the failure, for most).
    void RecordFailure(const char* pszPart, RunReason why, uint32_t nStatus);
    // A part of the run needs the computer restarted: logged, and the status
    // is kExitRestartNeeded unless something worse happened.
    void RecordRestartNeeded(const char* pszPart, RunReason why);
    // A failure already logged by its part counts too.
    void CountFailure(uint32_t nStatus) {
        m_nPartFailure = WorsePartFailure(m_nPartFailure, nStatus);
    }

    uint32_t PartFailure() const { return m_nPartFailure; }
    bool RestartNeeded() const { return m_bRestartNeeded; }

  private:
    CRunLog& m_log;
    uint32_t m_nPartFailure = 0;
    bool m_bRestartNeeded = false;
};
