#pragma once
// A modal dialog on a resource template. The dialog host hands every message
// of the window to OnMessage, which routes the few that dialogs here handle
// to their handlers; the rest go to the system's default dialog handling.
#include "platform/WinApp.h"
#include "platform/WindowPorts.h"

class CDialog : public CWnd {
  public:
    CDialog(Platform& platform, uint32_t nIDTemplate, CWnd* pParentWnd);
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog until EndDialog; the result given there, or -1 when the
    // dialog could not be created.
    int DoModal();

    // True when the dialog handled the message, with its result in *pResult;
    // false leaves the message to the default dialog handling.
    bool OnMessage(uint32_t nMessage, uintptr_t wParam, intptr_t lParam, intptr_t* pResult);

    // A dialog that keeps hidden is never shown, whatever its template says;
    // the host sees to it.
    bool KeepsHidden() const { return m_bKeepHidden; }

  protected:
    // Results of OnInitDialog: TRUE lets the system give the focus to the
    // first control.
    static constexpr int kTrue = 1;

    virtual int OnInitDialog();
    virtual void DoDataExchange() {}
    // IDOK and IDCANCEL commands: the buttons, Enter, Escape, the close box.
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int nResult);

    // Handlers a dialog may take over; the base leaves each to the default.
    virtual bool OnPaint() { return false; }
    virtual bool OnQueryDragIcon(IconHandle*) { return false; }
    virtual void OnTimer(uintptr_t) {}

    Platform& Sys() const { return m_platform; }

    bool m_bKeepHidden = false;

  private:
    Platform& m_platform;
    uint32_t m_nIDTemplate;
    CWnd* m_pParentWnd;
};

// The paint context of one WM_PAINT, from BeginPaint to EndPaint.
class CPaintDC {
  public:
    CPaintDC(IPaintPort& paint, WindowHandle hWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    DeviceContext m_hDC;

  private:
    IPaintPort& m_paint;
    WindowHandle m_hWnd;
    PaintContext m_context;
};
