#include "ui/LauncherDlg.h"

namespace {
const char kDialogClass[] = "#32770";
const char kButtonClass[] = "Button";
// The markers of the installer's two dialog layouts.
const char kStaticClass[] = "Static";
constexpr int32_t kStaticMarkerId = 0xCAFE;
const char kEditClass[] = "Edit";
constexpr int32_t kEditMarkerId = 0xFBAE;
// The layouts' names in the transcript.
const char kStaticLayout[] = "Static layout";
const char kEditLayout[] = "Edit layout";
// The buttons acted on.
constexpr int32_t kIdButtonOk = 1;
constexpr int32_t kIdButtonCancel = 2;

// Visits the direct children of the parent of the class, top of the Z-order
// first, until the visit answers true; true when one did. One loop for every
// visit, each of which is called through a plain function.
bool WalkChildren(IWindowPort& windows, WindowHandle hParent, const char* pszClass,
                  bool (*pfnVisit)(void*, WindowHandle), void* pVisit) {
    for (WindowHandle h = windows.FindWindowExA(hParent, {}, pszClass); IsHandle(h);
         h = windows.FindWindowExA(hParent, h, pszClass)) {
        if (pfnVisit(pVisit, h))
            return true;
    }
    return false;
}

template <typename Visit>
bool WalkChildren(IWindowPort& windows, WindowHandle hParent, const char* pszClass, Visit visit) {
    return WalkChildren(
        windows, hParent, pszClass,
        [](void* p, WindowHandle h) { return (*static_cast<Visit*>(p))(h); }, &visit);
}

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
        EndWaiting(RunReason::EditDialogConfirmed);
}

bool CLauncherDlg::IsControl(WindowHandle hWnd, const char* pszClass, int32_t nId,
                             ClassName& szClass) {
    if (!IsHandle(hWnd))
        return false;
    IWindowPort& windows = Sys().windows;
    if (windows.GetClassNameA(hWnd, szClass, sizeof(szClass)) == 0)
        return false;
    return SameText(szClass, pszClass) && windows.GetWindowLongA(hWnd, kGwlId) == nId;
}

void CLauncherDlg::Click(WindowHandle hDlg, WindowHandle hButton, const char* pszLayout,
                         int32_t nId) {
    IWindowPort& windows = Sys().windows;
    windows.PostMessageA(hButton, kWmLButtonDown, kMkLButton, 0);
    windows.PostMessageA(hButton, kWmLButtonUp, 0, 0);
    char szWindow[24];
    CTextBuilder(szWindow, sizeof(szWindow)).Add("0x").AddHex(static_cast<uint32_t>(hDlg), 8);
    m_run.log.Record(RunEventKind::Click, szWindow, pszLayout, nId);
}

bool CLauncherDlg::IsInstallerWindow(WindowHandle hDlg) {
    // Another program's dialog of the same class and controls is not the
    // installer's to answer: a click on it would be the elevated launcher's.
    return m_run.installers.IsWatched(Sys().windows.GetWindowThreadProcessId(hDlg));
}

void CLauncherDlg::ConfirmStaticLayout() {
    IWindowPort& windows = Sys().windows;
    ClassName szClass;
    WalkChildren(windows, windows.GetDesktopWindow(), kDialogClass, [&](WindowHandle hDlg) {
        if (!IsInstallerWindow(hDlg))
            return false;
        WindowHandle hFirst = windows.GetWindow(hDlg, WindowRelation::Child);
        if (!IsControl(hFirst, kStaticClass, kStaticMarkerId, szClass))
            return false;
        WalkChildren(windows, hDlg, kButtonClass, [&](WindowHandle hButton) {
            int32_t nId = windows.GetWindowLongA(hButton, kGwlId);
            if (nId == kIdButtonOk) {
                Click(hDlg, hButton, kStaticLayout, nId);
                return true;
            }
            if (nId == kIdButtonCancel) {
                // The installer's closing question: the wait is over, but the
                // walk goes on so every such dialog gets its answer.
                Click(hDlg, hButton, kStaticLayout, nId);
                EndWaiting(RunReason::StaticDialogClosed);
            }
            return false;
        });
        return false;
    });
}

bool CLauncherDlg::ConfirmEditLayout() {
    IWindowPort& windows = Sys().windows;
    ClassName szClass;
    return WalkChildren(windows, windows.GetDesktopWindow(), kDialogClass, [&](WindowHandle hDlg) {
        if (!IsInstallerWindow(hDlg))
            return false;
        WindowHandle hFirst = windows.GetWindow(hDlg, WindowRelation::Child);
        WindowHandle hLast =
            IsHandle(hFirst) ? windows.GetWindow(hFirst, WindowRelation::Last) : WindowHandle{};
        WindowHandle hMarker =
            IsHandle(hLast) ? windows.GetWindow(hLast, WindowRelation::Child) : WindowHandle{};
        if (!IsControl(hMarker, kEditClass, kEditMarkerId, szClass))
            return false;
        // The buttons of this layout sit in the inner dialog, not in the
        // outer one.
        return WalkChildren(windows, hLast, kButtonClass, [&](WindowHandle hButton) {
            if (windows.GetWindowLongA(hButton, kGwlId) != kIdButtonOk)
                return false;
            Click(hDlg, hButton, kEditLayout, kIdButtonOk);
            return true;
        });
    });
}
