/*
 * Runs a modal dialog through the dialog host port and turns its window messages into calls of
 * overridable handlers. DoModal stays in the host while messages arrive at OnMessage; OnOK and
 * OnCancel finish through EndDialog, whose result DoModal then returns. CPaintDC ties BeginPaint
 * and EndPaint to its own lifetime.
 */
#include "platform/Dialog.h"

namespace {
// WM_COMMAND codes of a button click and of an accelerator key.
constexpr uintptr_t kBnClicked = 0;
constexpr uintptr_t kAccelerator = 1;

uintptr_t LowWord(uintptr_t n) {
    return n & 0xFFFF;
}
uintptr_t HighWord(uintptr_t n) {
    return (n >> 16) & 0xFFFF;
}
} // namespace

CDialog::CDialog(Platform& platform, uint32_t nIDTemplate, CWnd* pParentWnd)
    : m_platform(platform), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

int CDialog::DoModal() {
    WindowHandle hParent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : WindowHandle{};
    int nResult = m_platform.dialogs.DialogBoxParamA(m_nIDTemplate, hParent, *this);
    // The modal run is over, so the handle is cleared and a later EndDialog does nothing.
    m_hWnd = {};
    return nResult;
}

bool CDialog::OnMessage(uint32_t nMessage, uintptr_t wParam, intptr_t lParam, intptr_t* pResult) {
    (void)lParam;
    *pResult = 0;
    switch (nMessage) {
    case kWmInitDialog:
        *pResult = OnInitDialog();
        return true;
    case kWmCommand: {
        uintptr_t nCode = HighWord(wParam);
        // A wParam of 0x00010002 splits into code 1 and identifier 2, so that accelerator reaches
        // OnCancel; other notification codes are left to the default handling, even for these two
        // identifiers.
        if (nCode != kBnClicked && nCode != kAccelerator)
            return false;
        if (LowWord(wParam) == static_cast<uintptr_t>(kIdOk)) {
            OnOK();
            return true;
        }
        if (LowWord(wParam) == static_cast<uintptr_t>(kIdCancel)) {
            OnCancel();
            return true;
        }
        return false;
    }
    case kWmPaint:
        return OnPaint();
    case kWmQueryDragIcon: {
        IconHandle hIcon = {};
        if (!OnQueryDragIcon(&hIcon))
            return false;
        *pResult = static_cast<intptr_t>(hIcon);
        return true;
    }
    case kWmTimer:
        // The default handling follows whatever the dialog did with the tick.
        OnTimer(wParam);
        return false;
    default:
        return false;
    }
}

int CDialog::OnInitDialog() {
    DoDataExchange();
    return kTrue;
}

void CDialog::OnOK() {
    // The exchange runs before the dialog ends; OnCancel goes without it.
    DoDataExchange();
    EndDialog(kIdOk);
}

void CDialog::OnCancel() {
    EndDialog(kIdCancel);
}

void CDialog::EndDialog(int nResult) {
    // A dialog that was not made, or could not be, has no window to end.
    if (IsHandle(m_hWnd))
        m_platform.dialogs.EndDialog(m_hWnd, nResult);
}

CPaintDC::CPaintDC(IPaintPort& paint, WindowHandle hWnd)
    : m_hDC(), m_paint(paint), m_hWnd(hWnd), m_context() {
    // m_hDC can be copied only after this call fills the context, which is kept because EndPaint
    // needs it again.
    m_paint.BeginPaint(m_hWnd, &m_context);
    m_hDC = m_context.hdc;
}

CPaintDC::~CPaintDC() {
    m_paint.EndPaint(m_hWnd, &m_context);
}
