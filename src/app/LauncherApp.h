#pragma once
// The application object: one for the run, holding what the run reads and
// decides, and the start-up sequence that runs the run's steps. Its members'
// bodies are spread over the rooms of the steps they serve:
//
//   app/RunSetup.cpp         InitInstance (the run's set-up around the
//                            sequence: the removal helper's run, who is at the
//                            screen, boxes through the transcript, deadline,
//                            log, switches, usage, install lock), RecordSwitches,
//                            RunAsRemovalHelper
//   app/LauncherApp.cpp      RunSequence (the start-up sequence), RunDriverSetup,
//                            GetLauncherFolder, LaunchAndWait, ShowMessage
//   app/Probes.cpp           IsVista, IsX64, IsVistaSp1, IsArm64, ReadFinishInstall
//   app/Companions.cpp       RunCompanions
//   app/HotfixOpen.cpp       OpenHotfix, StartHotfixInstaller
//   settings/ReadSettings.cpp  ReadSettings
//   device/StaleDevices.cpp  CollectMatchedDevIDs, RecordMatchedDevID,
//                            RemoveMatchedDevices, RemoveMatchedDevicesHere
//   device/EepromCheck.cpp   CheckEepromAudioConfig, WriteEepromByte
//
// What the steps share beyond the application lives in run/ (the transcript's
// vocabulary, the status, the waits) and log/ (the file of /log); the
// completion dialog (ui/) is handed what it reads, and the WOW64 hand-off of
// the removal (device/RemovalHelper.h) what it needs.
#include "app/CommandLine.h"
#include "app/LauncherState.h"
#include "base/Text.h"
#include "device/RemovalHelper.h"
#include "platform/WinApp.h"
#include "run/HotfixInstallers.h"
#include "run/RunStatus.h"
#include "settings/LauncherSettings.h"

constexpr int kMatchedDevIDCount = 10;

// The box of a program that was not started.
extern const char kCreateProcessFailed[];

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
    // 1 when it ran, 2 when it ran but its exit code could not be read (*pExitCode
    // 0, the failure in the status), 0 when it could not be started or its
    // command line does not fit; a null folder or text is never started.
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
    // Set by the entry point where the system could not restrict the DLL
    // search to the system folder (no SetDefaultDllDirectories).
    bool m_bDllSearchUnrestricted = false;

    LauncherSettings m_settings = {};
    LauncherState m_state = {};
    char MatchedDevID[kMatchedDevIDCount][kPathSize] = {};
    int32_t MatchedDevIDNum;

  private:
    // What the parts of the run report to its status.
    CRunStatus m_status{m_log};
    // The installers of the packages opened; the completion dialog waits for
    // them.
    CHotfixInstallers m_hotfixInstallers{m_log};
    // No message box is shown: set by /quiet, or for a run no one can see.
    bool m_bQuiet = false;
    // Set by /norestart, /forcerestart and /promptrestart.
    RestartMode m_restartMode = RestartMode::Prompt;
    // When /timeout ends the run; valid with m_bDeadline.
    RunDeadline m_deadline;
    bool m_bDeadline = false;
    uint32_t m_nTimeoutMinutes = 0;
    // What the completion dialog's end handling made of the restart.
    RestartOutcome m_restart = RestartOutcome::NotAsked;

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
    // The removal pass in this process (where it runs under WOW64 the
    // removal is handed to the 64-bit build: device/RemovalHelper.h).
    RemovalTally RemoveMatchedDevicesHere(bool* pbListObtained);
    // The run of the 64-bit build as the removal helper: the exit code is
    // its report.
    uint32_t RunAsRemovalHelper();
    // One EEPROM byte written; a failure goes to the status.
    bool WriteEepromByte(int32_t nOffset, int32_t nValue);
    // The run ends where it stands: a restart under way, or /timeout passed.
    bool Stopped() const { return m_restart == RestartOutcome::Requested || m_bTimedOut; }

    bool m_bTimedOut = false;
    // ReadFinishInstall closed the gate for want of the value the driver
    // setup program should have left.
    bool m_bGateValueMissing = false;
    // This process is the removal helper, which never hands the removal on.
    bool m_bRemovalHelper = false;
    // The launcher's path does not survive the ANSI code page.
    bool m_bFolderNotInCodePage = false;
    // Setting.ini is there, but the profile reader could not open it.
    bool m_bSettingsUnreadable = false;

    char m_szLauncherFolder[kPathSize] = {};
};
