#include "ui/LauncherDlg.h"

CLauncherDlg::CLauncherDlg(Platform& sys, const CompletionRun& run, CWnd* pParent)
    : CDialog(sys, kIddLauncherDialog, pParent), m_hIcon(), m_run(run) {
    // With no one at the screen there is nothing to show.
    m_bKeepHidden = run.bQuiet;
}

int CLauncherDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Only a dialog that was made shows the icon.
    m_hIcon = Sys().paint.LoadIconA(kIdrMainFrame);
    IWindowPort& windows = Sys().windows;
    windows.SendMessageA(m_hWnd, kWmSetIcon, kIconBig, static_cast<intptr_t>(m_hIcon));
    windows.SendMessageA(m_hWnd, kWmSetIcon, kIconSmall, static_cast<intptr_t>(m_hIcon));
    Begin();
    return kTrue;
}

RestartOutcome CLauncherDlg::Run() {
    // A dialog that would end in its WM_INITDIALOG, asking nothing, is never
    // seen: it is not made, and the system's windowing and common controls
    // stay out of the run. Its end handling runs as it would have there.
    if (!Waits() && !AsksRestart()) {
        Begin();
        return m_restart;
    }
    // A dialog that came up has done its part, whatever DoModal says.
    if (DoModal() != -1 || m_bBegun)
        return m_restart;
    m_run.log.Record(RunEventKind::Notice, RunReason::DialogNotCreated);
    // The ticks come from the launcher's own sleeps; with no window, hiding
    // it and killing its timer do nothing, and a question has no owner.
    IClockPort& clock = Sys().clock;
    for (uint32_t nPeriod = Begin(); !m_bEndHandled;) {
        clock.Sleep(nPeriod);
        OnTimer(kAutoConfirmTimer);
    }
    return m_restart;
}

bool CLauncherDlg::Waits() const {
    // A quiet run waits for the installers it opened in any case: its exit
    // status must not come before their end.
    return m_run.bHotfixOpened && (m_run.settings.EnableTimer || m_run.bQuiet);
}

bool CLauncherDlg::AsksRestart() const {
    // The question is for a hotfix that was installed: after none, or only
    // ones already there or not for this system, a quiet run needs no
    // restart. Where someone is at the screen it is asked as always.
    return m_run.restartMode != RestartMode::Force && m_run.restartMode != RestartMode::Never &&
           m_run.settings.HotfixMustRebootMessage && (RestartWarranted() || !m_run.bQuiet);
}

uint32_t CLauncherDlg::Begin() {
    m_bBegun = true;
    const LauncherSettings& settings = m_run.settings;
    m_bConfirm = m_run.bHotfixOpened && settings.EnableTimer;
    if (Waits()) {
        // The system runs a period below USER_TIMER_MINIMUM at that minimum;
        // 0 too asks for a timer, not for none. Asking for the minimum here
        // keeps a negative WaitTimer from passing as an unsigned period above
        // USER_TIMER_MAXIMUM, which the system would cut to nearly 25 days.
        uint32_t nPeriod = !m_bConfirm ? kQuietWaitPeriod
                           : settings.WaitTimer > static_cast<int32_t>(kMinimumTimerPeriod)
                               ? static_cast<uint32_t>(settings.WaitTimer)
                               : kMinimumTimerPeriod;
        m_run.log.Record(RunEventKind::Dialog, nullptr, nullptr, nPeriod);
        // Without a window the system would make a thread timer of it.
        if (IsHandle(m_hWnd))
            Sys().windows.SetTimer(m_hWnd, kAutoConfirmTimer, nPeriod);
        return nPeriod;
    }
    m_run.log.Record(RunEventKind::Dialog);
    OnOK();
    return 0;
}

void CLauncherDlg::OnTimer(uintptr_t nIDEvent) {
    Sys().windows.ShowWindow(m_hWnd, kSwHide);
    if (nIDEvent != kAutoConfirmTimer)
        return;
    // Taken before the passes: an installer that has ended left its last
    // dialogs before this tick, so these passes are the last that may find
    // one.
    CHotfixInstallers& installers = m_run.installers;
    bool bInstallersEnded = installers.AllEnded(Sys().clock.GetTickCount());
    if (m_bConfirm)
        AutoConfirm();
    if (bInstallersEnded)
        EndWaiting(installers.TimedOut()       ? RunReason::WaitDeadline
                   : installers.EndedByBound() ? RunReason::WaitBound
                                               : RunReason::InstallersEnded,
                   installers.EndedByBound() ? &installers.BoundProcess() : nullptr);
}

void CLauncherDlg::EndWaiting(RunReason why, const ProcessEntry* pStillRunning) {
    Sys().windows.KillTimer(m_hWnd, kAutoConfirmTimer);
    if (!m_bEndHandled)
        m_run.log.Record(RunEvent{
            RunEventKind::WaitEnd, pStillRunning != nullptr ? pStillRunning->szExeFile : nullptr,
            nullptr, pStillRunning != nullptr ? pStillRunning->th32ProcessID : 0, 0, 0, why});
    OnOK();
}

void CLauncherDlg::OnOK() {
    if (m_bEndHandled)
        return;
    m_bEndHandled = true;
    // Past /timeout the run ends where it stands: no restart, no question.
    if (m_run.installers.TimedOut()) {
        CDialog::OnCancel();
        return;
    }
    const LauncherSettings& settings = m_run.settings;
    if (m_run.restartMode == RestartMode::Force) {
        RebootSystem();
        CDialog::OnCancel();
        return;
    }
    // The question is for a hotfix that was installed: after none, or only
    // ones already there or not for this system, a quiet run needs no
    // restart. Where someone is at the screen it is asked as always, but
    // declined it leaves no restart to do.
    bool bWarranted = RestartWarranted();
    if (settings.HotfixMustRebootMessage && !bWarranted && m_run.bQuiet)
        m_run.log.Record(RunEventKind::Notice, RunReason::NoHotfixInstalled);
    if (!settings.HotfixMustRebootMessage || (!bWarranted && m_run.bQuiet)) {
        CDialog::OnOK();
        return;
    }
    RestartOutcome declined = bWarranted ? RestartOutcome::NotRequested : RestartOutcome::NotAsked;
    if (m_run.restartMode == RestartMode::Never) {
        // The restart the question would have offered for an installed
        // hotfix is still to be done.
        m_restart = declined;
        CDialog::OnCancel();
        return;
    }
    int nAnswer =
        Sys().messages.MessageBoxA(m_hWnd, settings.HotfixReBoot, settings.Setup, kMbOkCancel);
    m_restart = declined;
    if (nAnswer == kIdOk)
        RebootSystem();
    CDialog::OnCancel();
}

bool CLauncherDlg::RestartWarranted() const {
    return m_run.bHotfixOpened && m_run.installers.AnyInstalled();
}

bool CLauncherDlg::OnPaint() {
    IWindowPort& windows = Sys().windows;
    if (!windows.IsIconic(m_hWnd))
        return false;
    IPaintPort& paint = Sys().paint;
    CPaintDC dc(paint, m_hWnd);
    windows.SendMessageA(m_hWnd, kWmIconEraseBkgnd, HandleValue(dc.m_hDC), 0);
    int cxIcon = paint.GetSystemMetrics(kSmCxIcon);
    int cyIcon = paint.GetSystemMetrics(kSmCyIcon);
    WindowRect rect = {};
    windows.GetClientRect(m_hWnd, &rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    paint.DrawIcon(dc.m_hDC, x, y, m_hIcon);
    return true;
}

bool CLauncherDlg::OnQueryDragIcon(IconHandle* phIcon) {
    *phIcon = m_hIcon;
    return true;
}
