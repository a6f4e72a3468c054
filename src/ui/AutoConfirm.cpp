#include "app/Text.h"
#include "ui/LauncherDlg.h"

namespace {
const char kDialogClass[] = "#32770";
const char kButtonClass[] = "Button";
// The markers of the installer's two dialog layouts.
const char kStaticClass[] = "Static";
constexpr int32_t kStaticMarkerId = 0xCAFE;
const char kEditClass[] = "Edit";
constexpr int32_t kEditMarkerId = 0xFBAE;
// The buttons acted on.
constexpr int32_t kIdButtonOk = 1;
constexpr int32_t kIdButtonCancel = 2;

bool SameText(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == '\0')
            return true;
    }
    return false;
}
} // namespace

void CLauncherDlg::AutoConfirm() {
    // Each pass acts on its own windows; the second runs whatever the first
    // found.
    ConfirmStaticLayout();
    if (ConfirmEditLayout())
        EndWaiting();
}

bool CLauncherDlg::IsControl(WindowHandle hWnd, const char* pszClass, int32_t nId,
                             ClassName& szClass) {
    if (hWnd == 0)
        return false;
    IWindowPort& windows = Sys().windows;
    if (windows.GetClassNameA(hWnd, szClass, sizeof(szClass)) == 0)
        return false;
    return SameText(szClass, pszClass) && windows.GetWindowLongA(hWnd, kGwlId) == nId;
}

void CLauncherDlg::Click(WindowHandle hButton) {
    IWindowPort& windows = Sys().windows;
    windows.PostMessageA(hButton, kWmLButtonDown, kMkLButton, 0);
    windows.PostMessageA(hButton, kWmLButtonUp, 0, 0);
}

void CLauncherDlg::ConfirmStaticLayout() {
    IWindowPort& windows = Sys().windows;
    WindowHandle hDesktop = windows.GetDesktopWindow();
    ClassName szClass;
    for (WindowHandle hDlg = windows.FindWindowExA(hDesktop, 0, kDialogClass); hDlg != 0;
         hDlg = windows.FindWindowExA(hDesktop, hDlg, kDialogClass)) {
        WindowHandle hFirst = windows.GetWindow(hDlg, WindowRelation::Child);
        if (!IsControl(hFirst, kStaticClass, kStaticMarkerId, szClass))
            continue;
        for (WindowHandle hButton = windows.FindWindowExA(hDlg, 0, kButtonClass); hButton != 0;
             hButton = windows.FindWindowExA(hDlg, hButton, kButtonClass)) {
            int32_t nId = windows.GetWindowLongA(hButton, kGwlId);
            if (nId == kIdButtonOk) {
                Click(hButton);
                break;
            }
            if (nId == kIdButtonCancel) {
                // The installer's closing question: the wait is over, but the
                // walk goes on so every such dialog gets its answer.
                Click(hButton);
                EndWaiting();
            }
        }
    }
}

bool CLauncherDlg::ConfirmEditLayout() {
    IWindowPort& windows = Sys().windows;
    WindowHandle hDesktop = windows.GetDesktopWindow();
    ClassName szClass;
    for (WindowHandle hDlg = windows.FindWindowExA(hDesktop, 0, kDialogClass); hDlg != 0;
         hDlg = windows.FindWindowExA(hDesktop, hDlg, kDialogClass)) {
        WindowHandle hFirst = windows.GetWindow(hDlg, WindowRelation::Child);
        WindowHandle hLast = hFirst != 0 ? windows.GetWindow(hFirst, WindowRelation::Last) : 0;
        WindowHandle hMarker = hLast != 0 ? windows.GetWindow(hLast, WindowRelation::Child) : 0;
        if (!IsControl(hMarker, kEditClass, kEditMarkerId, szClass))
            continue;
        // The buttons of this layout sit in the inner dialog, not in the
        // outer one.
        for (WindowHandle hButton = windows.FindWindowExA(hLast, 0, kButtonClass); hButton != 0;
             hButton = windows.FindWindowExA(hLast, hButton, kButtonClass)) {
            if (windows.GetWindowLongA(hButton, kGwlId) == kIdButtonOk) {
                Click(hButton);
                return true;
            }
        }
    }
    return false;
}
