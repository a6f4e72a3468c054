#pragma once
#include "app/CommandLine.h"
#include "app/HotfixInstallers.h"
#include "app/LauncherState.h"
#include "app/RunLog.h"
#include "base/Text.h"
#include "platform/WinApp.h"
#include "settings/LauncherSettings.h"

constexpr int kMatchedDevIDCount = 10;

// What the launcher returns to its starter when the driver setup program did
// not run or failed; otherwise it returns that program's own failure code.
// The values are the installer codes that deployment tools already know.
constexpr uint32_t kExitSetupNotStarted = 1603;  // ERROR_INSTALL_FAILURE
constexpr uint32_t kExitLogNotWritten = 1622;    // ERROR_INSTALL_LOG_FAILURE
constexpr uint32_t kExitNoSetupForSystem = 1633; // ERROR_INSTALL_PLATFORM_UNSUPPORTED
// A run that succeeded and needs a restart ends with one of these, as other
// installers report a restart; from the driver setup program they are
// success too.
constexpr uint32_t kExitRestartNeeded = 3010;    // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr uint32_t kExitRestartRequested = 1641; // ERROR_SUCCESS_REBOOT_INITIATED

// A part of the package beside the driver setup program failed. These rank
// below any failure of the driver setup program and above the restart codes,
// and among themselves in this order: a part that never ran says more about
// the package than one that ran and failed. The codes are the installer codes
// whose system texts say what happened.
constexpr uint32_t kExitCompanionNotStarted = 1619; // ERROR_INSTALL_PACKAGE_OPEN_FAILED
constexpr uint32_t kExitHotfixNotOpened = 1635;     // ERROR_PATCH_PACKAGE_OPEN_FAILED
// kExitPartFailed (1627, HotfixInstallers.h): a companion program or a quiet
// hotfix installer ended with a failure code.

// The worse of two failures of the parts, 0 for none.
uint32_t WorsePartFailure(uint32_t nFirst, uint32_t nSecond);

// What became of the restart question of the completion dialog.
enum class RestartOutcome { NotAsked, NotRequested, Requested };

// The status of a run from the status of its driver setup, the restart,
// whether a hotfix installer asked for one and the worst failure of the other
// parts: a failure of the setup, then one of a part, then a restart requested,
// then a restart needed.
uint32_t RunExitStatus(uint32_t nStatus, RestartOutcome restart, bool bInstallerRestart = false,
                       uint32_t nPartFailure = 0);

// 1 when the text from the last separator of the name to its end is the
// extension, byte for byte; 0 otherwise and for a name without the separator.
int HasExtension(const char* pszName, char chSeparator, const char* pszExtension);

class CLauncherApp : public CWinApp {
  public:
    CLauncherApp();

    int InitInstance() override;

    // Settings file.
    int ReadSettings();

    // System probes and the finish-install gate.
    int IsVista();
    int IsX64();
    int IsVistaSp1();
    int IsArm64();
    int ReadFinishInstall();

    // The folder that holds the launcher, or null when the launcher's own path
    // could not be taken whole.
    const char* GetLauncherFolder();

    // Starts the program that the package-relative text names below the
    // folder, with the text's own arguments and then the parameters (none
    // when null), appending " Silence" in silent mode, and waits for its end.
    // 1 when it ran, 0 when it could not be started or its command line does
    // not fit; a null folder or text is never started.
    int LaunchAndWait(const char* pszFolder, const char* pszText, const char* pszParameters,
                      uint32_t* pExitCode = nullptr);

    // Device maintenance.
    int CollectMatchedDevIDs();
    int RemoveMatchedDevices();
    int CheckEepromAudioConfig();

    // Companion programs and hotfix packages.
    void RunCompanions(const char* pszFolder, const char* pszHotfixParams);

    // Reached by the platform entry point and the completion dialog.
    using CWinApp::Sys;

    // The transcript of the run; the package check and /log listen to it.
    CRunLog m_log;
    // The installers of the packages opened; the completion dialog waits for
    // them.
    CHotfixInstallers m_hotfixInstallers{m_log};
    // No message box is shown: set by /quiet.
    bool m_bQuiet = false;
    // Set by /norestart, /forcerestart and /promptrestart.
    RestartMode m_restartMode = RestartMode::Prompt;
    // Set by the completion dialog's end handling.
    RestartOutcome m_restart = RestartOutcome::NotAsked;

    LauncherSettings m_settings = {};
    LauncherState m_state = {};
    char MatchedDevID[kMatchedDevIDCount][kPathSize] = {};
    int32_t MatchedDevIDNum;

  private:
    // The system IsVistaSp1 answered yes for is Windows 7 SP1 (6.1), not
    // Vista SP1: the transcript names the one it saw.
    bool m_bSp1OnSeven = false;

    // The start-up sequence from the settings to the completion dialog.
    void RunSequence(const char* pszWord, const char* pszFailedLog);
    void RunDriverSetup(const char* pszFolder);
    void OpenHotfix(const char* pszEntry, const char* pszFile, const char* pszParameters);
    void RecordSwitches();
    void ShowMessage(const char* pszText);
    void RecordMatchedDevID(const char* pszPrefix, int32_t& nMatches);
    // A part beside the driver setup program failed: logged, and the worst
    // such failure becomes the status unless the setup failed.
    void RecordFailure(const char* pszPart, RunReason why, uint32_t nStatus);

    uint32_t m_nPartFailure = 0;

    char m_szLauncherFolder[kPathSize] = {};
};
