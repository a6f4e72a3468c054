#pragma once
#include "app/CommandLine.h"
#include "app/HotfixInstallers.h"
#include "app/LauncherState.h"
#include "app/RunLog.h"
#include "base/Text.h"
#include "device/RemovalHelper.h"
#include "platform/WinApp.h"
#include "settings/LauncherSettings.h"

constexpr int kMatchedDevIDCount = 10;

// What the launcher returns to its starter when the driver setup program did
// not run or failed; otherwise it returns that program's own failure code.
// The values are the installer codes that deployment tools already know.
constexpr uint32_t kExitSetupNotStarted = 1603;  // ERROR_INSTALL_FAILURE
constexpr uint32_t kExitLogNotWritten = 1622;    // ERROR_INSTALL_LOG_FAILURE
constexpr uint32_t kExitNoSetupForSystem = 1633; // ERROR_INSTALL_PLATFORM_UNSUPPORTED
// /timeout passed while a program of the run still ran; it is left running.
constexpr uint32_t kExitTimedOut = 1460; // ERROR_TIMEOUT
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
// whether a part of the run (a companion, an installer, the device check)
// needs one and the worst failure of the other parts: a failure of the
// setup, then one of a part, then a restart requested, then a restart needed.
uint32_t RunExitStatus(uint32_t nStatus, RestartOutcome restart, bool bRestartNeeded = false,
                       uint32_t nPartFailure = 0);

// The system's installer of .msu packages, wusa.exe, by its full path: the
// native one (through Sysnative from a 32-bit launcher on 64-bit Windows),
// else System32's; false where the system has none.
bool FindHotfixInstaller(IModulePort& module, IFilePort& files, char (&path)[kPathSize]);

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

    // What every part of the run reports to the status. A part beside the
    // driver setup program failed: logged, and the worst such failure
    // becomes the status unless the setup failed (kExitPartFailed and the
    // reason of the failure, for most).
    void RecordFailure(const char* pszPart, RunReason why, uint32_t nStatus);
    // A part of the run needs the computer restarted: logged, and the status
    // is kExitRestartNeeded unless something worse happened.
    void RecordRestartNeeded(const char* pszPart, RunReason why);
    // HotfixMustRebootMessage's question is called for: a hotfix package was
    // opened whose installer did not answer that there was nothing to do.
    bool HotfixRestartWarranted() const;

    // The transcript of the run; the package check and /log listen to it.
    CRunLog m_log;
    // The installers of the packages opened; the completion dialog waits for
    // them.
    CHotfixInstallers m_hotfixInstallers{m_log};
    // Set by the entry point where the system could not restrict the DLL
    // search to the system folder (no SetDefaultDllDirectories).
    bool m_bDllSearchUnrestricted = false;
    // No message box is shown: set by /quiet.
    bool m_bQuiet = false;
    // Set by /norestart, /forcerestart and /promptrestart.
    RestartMode m_restartMode = RestartMode::Prompt;
    // The tick count at which /timeout ends the run; valid with m_bDeadline.
    uint32_t m_nDeadline = 0;
    bool m_bDeadline = false;
    uint32_t m_nTimeoutMinutes = 0;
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
    // Starts the hotfix installer for the package; false where the package
    // is not there, the command line does not fit or the start failed.
    bool StartHotfixInstaller(const char* pszInstaller, const char* pszFile,
                              const char* pszParameters, ProcessHandle* phProcess);
    void RecordSwitches();
    void ShowMessage(const char* pszText);
    void RecordMatchedDevID(const char* pszPrefix, int32_t& nMatches);
    // The removal pass in this process, and its hand-off to the 64-bit
    // build where this process runs under WOW64, which returns why the
    // removal failed (RunReason::None when it did not).
    RemovalTally RemoveMatchedDevicesHere(bool* pbListObtained);
    RunReason HandRemovalToHelper(int32_t nPrefixes);
    bool RunsUnderWow64();
    // The run of the 64-bit build as the removal helper: the exit code is
    // its report.
    uint32_t RunAsRemovalHelper();
    // One EEPROM byte written; a failure goes to the status.
    bool WriteEepromByte(int32_t nOffset, int32_t nValue);
    // The run ends where it stands: a restart under way, or /timeout passed.
    bool Stopped() const { return m_restart == RestartOutcome::Requested || m_bTimedOut; }

    uint32_t m_nPartFailure = 0;
    bool m_bRestartNeeded = false;
    bool m_bTimedOut = false;
    // ReadFinishInstall closed the gate for want of the value the driver
    // setup program should have left.
    bool m_bGateValueMissing = false;
    // This process is the removal helper, which never hands the removal on.
    bool m_bRemovalHelper = false;
    // The launcher's path does not survive the ANSI code page.
    bool m_bFolderNotInCodePage = false;

    char m_szLauncherFolder[kPathSize] = {};
};
