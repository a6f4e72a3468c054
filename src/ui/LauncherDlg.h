#pragma once
#include "platform/WinApp.h"

class CLauncherApp;

class CLauncherDlg : public CWnd {
  public:
    CLauncherDlg(CLauncherApp& app, CWnd* pParent);
    int DoModal();

  private:
    CLauncherApp& m_app;
};
