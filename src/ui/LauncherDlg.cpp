#include "ui/LauncherDlg.h"

#include "app/LauncherApp.h"

CLauncherDlg::CLauncherDlg(CLauncherApp& app, CWnd* pParent)
    : CDialog(app.Sys(), kIddLauncherDialog, pParent),
      m_hIcon(app.Sys().paint.LoadIconA(kIdrMainFrame)), m_app(app) {
    // With no one at the screen there is nothing to show.
    m_bKeepHidden = app.m_bQuiet;
}

int CLauncherDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    IWindowPort& windows = Sys().windows;
    windows.SendMessageA(m_hWnd, kWmSetIcon, kIconBig, static_cast<intptr_t>(m_hIcon));
    windows.SendMessageA(m_hWnd, kWmSetIcon, kIconSmall, static_cast<intptr_t>(m_hIcon));

    const LauncherSettings& settings = m_app.m_settings;
    if (m_app.m_state.m_bHotfixOpened && settings.EnableTimer) {
        // The system runs a period below USER_TIMER_MINIMUM at that minimum;
        // 0 too asks for a timer, not for none. Asking for the minimum here
        // keeps a negative WaitTimer from passing as an unsigned period above
        // USER_TIMER_MAXIMUM, which the system would cut to nearly 25 days.
        uint32_t nPeriod = settings.WaitTimer > static_cast<int32_t>(kMinimumTimerPeriod)
                               ? static_cast<uint32_t>(settings.WaitTimer)
                               : kMinimumTimerPeriod;
        m_app.m_log.Record(RunEventKind::Dialog, nullptr, nullptr, nPeriod);
        windows.SetTimer(m_hWnd, kAutoConfirmTimer, nPeriod);
    } else {
        m_app.m_log.Record(RunEventKind::Dialog);
        OnOK();
    }
    return kTrue;
}

void CLauncherDlg::OnTimer(uintptr_t nIDEvent) {
    Sys().windows.ShowWindow(m_hWnd, kSwHide);
    if (nIDEvent != kAutoConfirmTimer)
        return;
    // Taken before the passes: an installer that has ended left its last
    // dialogs before this tick, so these passes are the last that may find
    // one.
    bool bInstallersEnded = m_app.m_hotfixInstallers.AllEnded(Sys().clock.GetTickCount());
    AutoConfirm();
    if (bInstallersEnded)
        EndWaiting(RunReason::InstallersEnded);
}

void CLauncherDlg::EndWaiting(RunReason why) {
    Sys().windows.KillTimer(m_hWnd, kAutoConfirmTimer);
    if (!m_bEndHandled)
        m_app.m_log.Record(RunEventKind::WaitEnd, why);
    OnOK();
}

void CLauncherDlg::OnOK() {
    if (m_bEndHandled)
        return;
    m_bEndHandled = true;
    const LauncherSettings& settings = m_app.m_settings;
    if (!settings.HotfixMustRebootMessage) {
        CDialog::OnOK();
        return;
    }
    int nAnswer =
        Sys().messages.MessageBoxA(m_hWnd, settings.HotfixReBoot, settings.Setup, kMbOkCancel);
    m_app.m_restart = RestartOutcome::NotRequested;
    if (nAnswer == kIdOk)
        RebootSystem();
    CDialog::OnCancel();
}

bool CLauncherDlg::OnPaint() {
    IWindowPort& windows = Sys().windows;
    if (!windows.IsIconic(m_hWnd))
        return false;
    IPaintPort& paint = Sys().paint;
    CPaintDC dc(paint, m_hWnd);
    windows.SendMessageA(m_hWnd, kWmIconEraseBkgnd, dc.m_hDC, 0);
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
