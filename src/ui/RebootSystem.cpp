#include "ui/LauncherDlg.h"

#include "platform/PortHandles.h"

void CLauncherDlg::RebootSystem() {
    ISecurityPort& security = Sys().security;
    PrivilegeLuid luid = {};
    bool bLuid = security.LookupPrivilegeValueA("SeShutdownPrivilege", &luid);
    // Adjusting privileges needs no more than these two rights of the token.
    CTokenHandle token(security, security.OpenProcessToken(kTokenAdjustPrivileges | kTokenQuery));
    if (bLuid && IsHandle(token.Get()))
        security.AdjustTokenPrivileges(token.Get(), luid, kSePrivilegeEnabled);
    // A refused privilege shows in the refused restart; neither is shown to
    // the user, but a refused restart leaves the restart still to be done.
    // A planned restart for an installation, as the system's records should
    // show it; a program that hangs cannot hold it up.
    bool bAccepted = security.ExitWindowsEx(kEwxReboot | kEwxForceIfHung, kShtdnReasonInstallation);
    m_restart = bAccepted ? RestartOutcome::Requested : RestartOutcome::NotRequested;
    m_run.log.Record(RunEventKind::Restart, nullptr, nullptr, bAccepted ? 1 : 0);
}
