/*
 * Passes window and painting calls to user32, turning the ports' handles into native ones on the
 * way in and back on the way out. BOOL results become bool, and structures are copied field by
 * field or as raw bytes, so callers need no Windows types. The one tie between calls is painting:
 * BeginPaint leaves its state in the caller's PaintContext, and EndPaint needs it back unchanged.
 */
#include "platform/win32/NativeHandles.h"
#include "platform/win32/Win32WindowPorts.h"

#include <cstring>
#include <windows.h>

namespace {
HWND Hwnd(WindowHandle h) {
    return ToNative<HWND>(h);
}
WindowHandle Handle(HWND h) {
    return FromNative<WindowHandle>(h);
}
} // namespace

WindowHandle CWin32Windows::GetDesktopWindow() {
    return Handle(::GetDesktopWindow());
}

WindowHandle CWin32Windows::FindWindowExA(WindowHandle hParent, WindowHandle hAfter,
                                          const char* pszClass) {
    // The null title matches windows of any title. Passing the last result as hAfter continues the
    // search behind it.
    return Handle(::FindWindowExA(Hwnd(hParent), Hwnd(hAfter), pszClass, nullptr));
}

WindowHandle CWin32Windows::GetWindow(WindowHandle hWnd, WindowRelation relation) {
    // Whatever is not Child asks for the last sibling in the Z order.
    return Handle(
        ::GetWindow(Hwnd(hWnd), relation == WindowRelation::Child ? GW_CHILD : GW_HWNDLAST));
}

int CWin32Windows::GetClassNameA(WindowHandle hWnd, char* pBuffer, int nCapacity) {
    return ::GetClassNameA(Hwnd(hWnd), pBuffer, nCapacity);
}

int32_t CWin32Windows::GetWindowLongA(WindowHandle hWnd, int nIndex) {
    // 0 may be the value itself or a failure; the result alone does not tell them apart.
    return ::GetWindowLongA(Hwnd(hWnd), nIndex);
}

bool CWin32Windows::PostMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                                 intptr_t lParam) {
    // True means only that the message was queued, not that the window has handled it.
    return ::PostMessageA(Hwnd(hWnd), nMessage, wParam, lParam) != FALSE;
}

intptr_t CWin32Windows::SendMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                                     intptr_t lParam) {
    // Returns only when the window has handled the message, so a hung window holds the caller.
    return ::SendMessageA(Hwnd(hWnd), nMessage, wParam, lParam);
}

bool CWin32Windows::ShowWindow(WindowHandle hWnd, int nCmdShow) {
    // Tells whether the window was visible before, not whether the call succeeded.
    return ::ShowWindow(Hwnd(hWnd), nCmdShow) != FALSE;
}

bool CWin32Windows::IsIconic(WindowHandle hWnd) {
    return ::IsIconic(Hwnd(hWnd)) != FALSE;
}

bool CWin32Windows::GetClientRect(WindowHandle hWnd, WindowRect* pRect) {
    RECT rect = {};
    if (!::GetClientRect(Hwnd(hWnd), &rect))
        return false;
    *pRect = {rect.left, rect.top, rect.right, rect.bottom};
    return true;
}

bool CWin32Windows::SetTimer(WindowHandle hWnd, uintptr_t nIdEvent, uint32_t nElapse) {
    // Without a callback the ticks arrive as WM_TIMER messages. Setting the same identifier again
    // on a window replaces its timer.
    return ::SetTimer(Hwnd(hWnd), nIdEvent, nElapse, nullptr) != 0;
}

bool CWin32Windows::KillTimer(WindowHandle hWnd, uintptr_t nIdEvent) {
    // A WM_TIMER already in the queue is not removed and may still arrive.
    return ::KillTimer(Hwnd(hWnd), nIdEvent) != FALSE;
}

bool CWin32Windows::GetUserObjectInformationA(uint32_t* pFlags) {
    USEROBJECTFLAGS flags = {};
    DWORD cbNeeded = 0;
    // The process's window station handle is the system's: not closed.
    if (!::GetUserObjectInformationA(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags),
                                     &cbNeeded))
        return false;
    *pFlags = flags.dwFlags;
    return true;
}

IconHandle CWin32Paint::LoadIconA(uint32_t nResourceId) {
    // An icon loaded this way is shared and belongs to the system, so it is not destroyed.
    return FromNative<IconHandle>(
        ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nResourceId)));
}

void CWin32Paint::BeginPaint(WindowHandle hWnd, PaintContext* pContext) {
    // A larger PAINTSTRUCT would make the copy below run past the context's buffer, so the build
    // stops instead.
    static_assert(sizeof(PAINTSTRUCT) <= sizeof(pContext->state), "the paint state fits");
    PAINTSTRUCT ps = {};
    pContext->hdc = FromNative<DeviceContext>(::BeginPaint(Hwnd(hWnd), &ps));
    std::memcpy(pContext->state, &ps, sizeof(ps));
}

void CWin32Paint::EndPaint(WindowHandle hWnd, const PaintContext* pContext) {
    PAINTSTRUCT ps;
    // Fills the whole structure, which is why it is declared without an initial value.
    std::memcpy(&ps, pContext->state, sizeof(ps));
    ::EndPaint(Hwnd(hWnd), &ps);
}

int CWin32Paint::GetSystemMetrics(int nIndex) {
    return ::GetSystemMetrics(nIndex);
}

bool CWin32Paint::DrawIcon(DeviceContext hdc, int x, int y, IconHandle hIcon) {
    return ::DrawIcon(ToNative<HDC>(hdc), x, y, ToNative<HICON>(hIcon)) != FALSE;
}

uint32_t CWin32Windows::GetWindowThreadProcessId(WindowHandle hWnd) {
    DWORD dwProcessId = 0;
    // 0 stands for failure, and CProcessTree::IsWatched never matches it.
    if (::GetWindowThreadProcessId(ToNative<HWND>(hWnd), &dwProcessId) == 0)
        return 0;
    return dwProcessId;
}
