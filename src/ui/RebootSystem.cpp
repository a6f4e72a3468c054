#include "ui/LauncherDlg.h"

#include "app/LauncherApp.h"

namespace {
// The one owner of the process token while the privilege is adjusted.
class CTokenHandle {
  public:
    CTokenHandle(ISecurityPort& security, TokenHandle hToken)
        : m_security(security), m_hToken(hToken) {}
    ~CTokenHandle() {
        if (m_hToken != 0)
            m_security.CloseToken(m_hToken);
    }
    CTokenHandle(const CTokenHandle&) = delete;
    CTokenHandle& operator=(const CTokenHandle&) = delete;

    TokenHandle Get() const { return m_hToken; }

  private:
    ISecurityPort& m_security;
    TokenHandle m_hToken;
};
} // namespace

void CLauncherDlg::RebootSystem() {
    ISecurityPort& security = Sys().security;
    PrivilegeLuid luid = {};
    bool bLuid = security.LookupPrivilegeValueA("SeShutdownPrivilege", &luid);
    // Adjusting privileges needs no more than these two rights of the token.
    CTokenHandle token(security, security.OpenProcessToken(kTokenAdjustPrivileges | kTokenQuery));
    if (bLuid && token.Get() != 0)
        security.AdjustTokenPrivileges(token.Get(), luid, kSePrivilegeEnabled);
    // A refused privilege shows in the refused restart; neither is shown to
    // the user, but a refused restart leaves the restart still to be done.
    bool bAccepted = security.ExitWindowsEx(kEwxReboot, 0);
    m_app.m_restart = bAccepted ? RestartOutcome::Requested : RestartOutcome::NotRequested;
    m_app.m_log.Record(RunEventKind::Restart, nullptr, nullptr, bAccepted ? 1 : 0);
}
