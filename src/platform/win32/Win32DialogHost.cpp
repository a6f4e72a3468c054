#include "platform/Dialog.h"
#include "platform/win32/NativeHandles.h"
#include "platform/win32/Win32Libraries.h"
#include "platform/win32/Win32WindowPorts.h"

#include <windows.h>

namespace {
// Hands each message to the dialog object; the object is known from
// WM_INITDIALOG on (the few messages before it take the default handling).
INT_PTR CALLBACK DialogProc(HWND hDlg, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    CDialog* pDialog = nullptr;
    if (nMessage == WM_INITDIALOG) {
        pDialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
        pDialog->m_hWnd = FromNative<WindowHandle>(hDlg);
    } else {
        pDialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hDlg, DWLP_USER));
    }
    if (pDialog == nullptr)
        return FALSE;
    // The modal loop shows a dialog when it first runs dry, whatever its
    // template or WM_INITDIALOG said: only taking the show out of each
    // position change keeps it hidden.
    if (nMessage == WM_WINDOWPOSCHANGING && pDialog->KeepsHidden())
        reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
    intptr_t nResult = 0;
    if (!pDialog->OnMessage(nMessage, wParam, lParam, &nResult))
        return FALSE;
    // These two give their result as the procedure's own; the others through
    // the dialog's message result.
    if (nMessage == WM_INITDIALOG || nMessage == WM_QUERYDRAGICON)
        return nResult;
    ::SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, nResult);
    return TRUE;
}
} // namespace

int CWin32DialogHost::DialogBoxParamA(uint32_t nTemplateId, WindowHandle hParent, CDialog& dialog) {
    LoadCommonControls();
    return static_cast<int>(
        ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nTemplateId),
                          ToNative<HWND>(hParent), DialogProc, reinterpret_cast<LPARAM>(&dialog)));
}

bool CWin32DialogHost::EndDialog(WindowHandle hDlg, int nResult) {
    return ::EndDialog(ToNative<HWND>(hDlg), nResult) != FALSE;
}
