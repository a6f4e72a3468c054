#pragma once
// The simulated desktop: windows with their classes, control identifiers and
// Z-order, the messages sent and posted to them, timers, and painting.
#include "platform/WindowPorts.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class SimWindows : public IWindowPort, public IPaintPort {
  public:
    struct Window {
        WindowHandle parent;
        std::string className;
        int32_t id;
        std::vector<WindowHandle> children; // top of the Z-order first
        bool visible = true;
        bool iconic = false;
        WindowRect client = {0, 0, 270, 106};
        // The process that created it; 0: the one unownedProcess names.
        uint32_t processId = 0;
    };
    struct Message {
        WindowHandle hWnd;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    struct Timer {
        WindowHandle hWnd;
        uintptr_t id;
        uint32_t period;
    };

    // A new top-level window goes on top of the others; a new child goes
    // below its earlier siblings, as dialog controls do in template order.
    WindowHandle Create(WindowHandle hParent, const std::string& className, int32_t id = 0);
    WindowHandle CreateTopLevel(const std::string& className) { return Create(desktop, className); }
    // Destroys the window with its children, and their timers.
    void Destroy(WindowHandle hWnd);
    bool Exists(WindowHandle hWnd) const { return m_windows.count(hWnd) != 0; }
    Window& Get(WindowHandle hWnd) { return m_windows.at(hWnd); }
    // Buttons that got a whole posted click (button down, then up), in order.
    std::vector<WindowHandle> Clicked() const;

    // IWindowPort
    WindowHandle GetDesktopWindow() override { return desktop; }
    WindowHandle FindWindowExA(WindowHandle hParent, WindowHandle hAfter,
                               const char* pszClass) override;
    WindowHandle GetWindow(WindowHandle hWnd, WindowRelation relation) override;
    int GetClassNameA(WindowHandle hWnd, char* pBuffer, int nCapacity) override;
    int32_t GetWindowLongA(WindowHandle hWnd, int nIndex) override;
    bool PostMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                      intptr_t lParam) override;
    intptr_t SendMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                          intptr_t lParam) override;
    bool ShowWindow(WindowHandle hWnd, int nCmdShow) override;
    bool IsIconic(WindowHandle hWnd) override;
    bool GetClientRect(WindowHandle hWnd, WindowRect* pRect) override;
    bool SetTimer(WindowHandle hWnd, uintptr_t nIdEvent, uint32_t nElapse) override;
    bool KillTimer(WindowHandle hWnd, uintptr_t nIdEvent) override;
    uint32_t GetWindowThreadProcessId(WindowHandle hWnd) override {
        auto found = m_windows.find(hWnd);
        if (found == m_windows.end())
            return 0;
        if (found->second.processId != 0 || !unownedProcess)
            return found->second.processId;
        return unownedProcess();
    }
    // The process of the windows created without one: a test's installer
    // dialogs are its installer's, whose identifier is known only once it
    // was opened.
    std::function<uint32_t()> unownedProcess;
    bool GetUserObjectInformationA(uint32_t* pFlags) override {
        *pFlags = nWindowStationFlags;
        return !bWindowStationUnreadable;
    }
    // The launcher's window station: WinSta0 of a logged-on user unless a
    // test runs the launcher as a service would, where no one sees a box.
    uint32_t nWindowStationFlags = kWsfVisible;
    bool bWindowStationUnreadable = false;

    // IPaintPort
    IconHandle LoadIconA(uint32_t nResourceId) override;
    void BeginPaint(WindowHandle hWnd, PaintContext* pContext) override;
    void EndPaint(WindowHandle hWnd, const PaintContext* pContext) override;
    int GetSystemMetrics(int nIndex) override;
    bool DrawIcon(DeviceContext hdc, int x, int y, IconHandle hIcon) override;

    const WindowHandle desktop{0x10010};
    std::vector<Message> posted;
    std::vector<Message> sent;
    std::vector<Timer> timers; // armed now
    std::vector<uintptr_t> timersKilled;
    std::vector<std::pair<WindowHandle, int>> shows; // ShowWindow calls
    // Icon resources of the launcher and the one device context it paints on.
    std::map<uint32_t, IconHandle> icons = {{128, IconHandle{0x1280}}};
    const DeviceContext paintDc{0xDC};
    int nOpenPaints = 0;
    struct Drawn {
        DeviceContext hdc;
        int x, y;
        IconHandle icon;
    };
    std::vector<Drawn> drawn;
    // Calls of the window search, for the cost figures.
    uint64_t nCalls = 0;
    // Runs at the start of every search, class, identifier and post call:
    // other programs' windows come and go between any two of them.
    std::function<void()> beforeCall;

  private:
    std::vector<WindowHandle>& Siblings(WindowHandle hWnd);

    // Where the last search ended, so a walk through the siblings costs one
    // step per window, as on the system.
    const std::vector<WindowHandle>* m_pLastList = nullptr;
    size_t m_nLastIndex = 0;

    std::map<WindowHandle, Window> m_windows;
    std::vector<WindowHandle> m_topLevel; // top of the Z-order first
    uintptr_t m_nNext = 0x20000;
};
