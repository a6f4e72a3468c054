#pragma once
// The completion dialog, the last step of every run. After a hotfix package
// was opened it hides itself and confirms the installer's dialogs on a timer;
// its end handling may ask for a restart.
#include "platform/Dialog.h"
#include "run/HotfixInstallers.h"
#include "run/RunStatus.h"
#include "settings/LauncherSettings.h"

// What the completion dialog reads of the run, and the transcript it adds to.
struct CompletionRun {
    const LauncherSettings& settings;
    CRunLog& log;
    // The installers of the hotfix packages opened, which the dialog waits for.
    CHotfixInstallers& installers;
    // A hotfix package was opened (m_bHotfixOpened).
    bool bHotfixOpened;
    // No one is at the screen: nothing is shown, and no question asked.
    bool bQuiet;
    RestartMode restartMode;
};

constexpr uint32_t kIddLauncherDialog = 102;
constexpr uint32_t kIdrMainFrame = 128;
constexpr uintptr_t kAutoConfirmTimer = 300;
// The period for any WaitTimer below it, 0 and negative ones included:
// USER_TIMER_MINIMUM, the shortest period the system runs a timer at.
constexpr uint32_t kMinimumTimerPeriod = 10;
// The period at which a quiet run looks for the end of the hotfix installers
// when it does not confirm their dialogs.
constexpr uint32_t kQuietWaitPeriod = 100;

class CLauncherDlg : public CDialog {
  public:
    CLauncherDlg(Platform& sys, const CompletionRun& run, CWnd* pParent);

    // Runs the dialog modal. Where the system cannot create it, the run
    // still waits on its own clock and ends as the dialog would have.
    // Returns what became of the restart.
    RestartOutcome Run();

    // Both confirmation passes over the desktop's dialogs, once per tick.
    void AutoConfirm();
    // Enables the shutdown privilege and asks the system to restart.
    void RebootSystem();

  protected:
    int OnInitDialog() override;
    void OnOK() override;
    bool OnPaint() override;
    bool OnQueryDragIcon(IconHandle* phIcon) override;
    void OnTimer(uintptr_t nIDEvent) override;

    IconHandle m_hIcon;

  private:
    // A class-name buffer of GetClassNameA's size for the passes.
    using ClassName = char[128];

    bool IsControl(WindowHandle hWnd, const char* pszClass, int32_t nId, ClassName& szClass);
    bool IsInstallerWindow(WindowHandle hDlg);
    // Clicks the button of the installer's dialog of the layout.
    void Click(WindowHandle hDlg, WindowHandle hButton, const char* pszLayout, int32_t nId);
    void ConfirmStaticLayout();
    bool ConfirmEditLayout();
    // pStillRunning: the process that held the wait to its bound.
    void EndWaiting(RunReason why, const ProcessEntry* pStillRunning = nullptr);
    // Arms the timer, or runs the end handling at once; the period, 0 for
    // none.
    uint32_t Begin();
    // The dialog waits on its timer: for the installers of the hotfix
    // packages opened, confirming their dialogs or not.
    bool Waits() const;
    // The end handling asks the user whether to restart.
    bool AsksRestart() const;

    // The question is for a hotfix that was installed: one was opened whose
    // installer did not answer that there was nothing to do.
    bool RestartWarranted() const;

    const CompletionRun& m_run;
    RestartOutcome m_restart = RestartOutcome::NotAsked;
    // The end handling runs once per dialog, however many confirmations call
    // for it.
    bool m_bEndHandled = false;
    // The ticks confirm the installers' dialogs (EnableTimer); without it a
    // quiet run only waits for the installers' end.
    bool m_bConfirm = false;
    // The dialog came up and chose how it ends.
    bool m_bBegun = false;
};
