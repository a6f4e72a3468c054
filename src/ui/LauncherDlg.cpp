#include "ui/LauncherDlg.h"

CLauncherDlg::CLauncherDlg(CLauncherApp& app, CWnd*) : m_app(app) {}

// NOT BUILT YET: the completion dialog, its auto-confirm timer and the restart
// question. Until then the run ends here without a window.
int CLauncherDlg::DoModal() {
    (void)m_app;
    return kIdOk;
}
