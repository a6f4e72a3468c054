// The completion dialog's auto-confirm ticks over desktops drawn from the
// input: window trees of any classes, identifiers and nesting, and windows
// that appear and vanish between any two window calls of a pass, while the
// installers of one to five hotfix packages run and end.
#include "FuzzRun.h"

#include "ui/LauncherDlg.h"

#include <algorithm>
#include <map>

namespace {
// The other programs on the desktop: every window they made, remembered after
// it went, and the ones still there.
class Desktop {
  public:
    Desktop(FuzzRun& run, FuzzedDataProvider& in) : m_run(run), m_in(in) {}

    // One change of the desktop, or none.
    void Step() {
        SimWindows& windows = m_run.sim.windows;
        switch (m_in.ConsumeIntegralInRange<int>(0, 15)) {
        case 1:
            Make(windows.desktop);
            break;
        case 2:
            Make(Pick());
            break;
        case 3:
            if (!m_alive.empty()) {
                ++m_nChanges;
                windows.Destroy(Pick());
                m_alive.erase(std::remove_if(m_alive.begin(), m_alive.end(),
                                             [&](WindowHandle h) { return !windows.Exists(h); }),
                              m_alive.end());
            }
            break;
        case 4:
            StaticLayout();
            break;
        case 5:
            EditLayout();
            break;
        case 6:
            for (const SimShell::Opened& opened : m_run.sim.shell.opened)
                m_run.sim.shell.EndProcessOf(opened.file);
            break;
        default:
            break;
        }
    }

    void Build() {
        size_t n = m_in.ConsumeIntegralInRange<size_t>(0, 24);
        for (size_t i = 0; i < n; ++i)
            Step();
    }

    // The tick's passes begin on the desktop as it is now.
    void TickStarts() { m_nChangesAtTick = m_nChanges; }

    // Checks the clicks posted since the last look against the desktop as it
    // was when they were posted: nothing has changed since. Every click goes
    // to a button of identifier 1 or 2 of another program's dialog, a child of
    // a top-level "#32770" or of a child of one. While the desktop stood still
    // all tick, the dialog is of one of the two layouts.
    void CheckNewClicks() {
        const std::vector<SimWindows::Message>& posted = m_run.sim.windows.posted;
        for (; m_nChecked < posted.size(); ++m_nChecked) {
            const SimWindows::Message& click = posted[m_nChecked];
            FUZZ_CHECK(click.message == kWmLButtonDown || click.message == kWmLButtonUp,
                       std::to_string(click.message));
            auto button = m_made.find(click.hWnd);
            FUZZ_CHECK(button != m_made.end(), "a click on a window no installer made");
            FUZZ_CHECK(FuzzEqualsNoCase(button->second.className, "Button"),
                       button->second.className);
            int32_t nId = button->second.id;
            FUZZ_CHECK(nId == 1 || nId == 2, std::to_string(nId));
            WindowHandle hParent = button->second.parent;
            auto parent = m_made.find(hParent);
            bool bInDialog =
                IsDialog(hParent) || (parent != m_made.end() && IsDialog(parent->second.parent));
            FUZZ_CHECK(bInDialog, "a click outside an installer's dialog");
            if (m_nChanges == m_nChangesAtTick)
                FUZZ_CHECK(IsStaticLayout(hParent) || (nId == 1 && IsEditLayoutInner(hParent)),
                           "a click in a dialog of neither layout");
        }
    }

  private:
    struct Made {
        WindowHandle parent;
        std::string className;
        int32_t id;
    };

    bool IsDialog(WindowHandle h) const {
        auto window = m_made.find(h);
        return window != m_made.end() && window->second.parent == m_run.sim.windows.desktop &&
               FuzzEqualsNoCase(window->second.className, "#32770");
    }

    // The first child of the window, as the desktop stands now; 0 for none.
    WindowHandle FirstChild(WindowHandle h) {
        SimWindows& windows = m_run.sim.windows;
        if (!windows.Exists(h) || windows.Get(h).children.empty())
            return {};
        return windows.Get(h).children.front();
    }

    bool IsMarker(WindowHandle h, const char* pszClass, int32_t nId) {
        return IsHandle(h) && m_run.sim.windows.Get(h).className == pszClass &&
               m_run.sim.windows.Get(h).id == nId;
    }

    bool IsStaticLayout(WindowHandle hDlg) {
        return IsDialog(hDlg) && IsMarker(FirstChild(hDlg), "Static", 0xCAFE);
    }

    // The inner dialog of the second layout: the last child of a dialog, with
    // the marker first.
    bool IsEditLayoutInner(WindowHandle hInner) {
        SimWindows& windows = m_run.sim.windows;
        if (!windows.Exists(hInner))
            return false;
        WindowHandle hDlg = windows.Get(hInner).parent;
        return IsDialog(hDlg) && windows.Exists(hDlg) &&
               windows.Get(hDlg).children.back() == hInner &&
               IsMarker(FirstChild(hInner), "Edit", 0xFBAE);
    }

    WindowHandle Pick() {
        if (m_alive.empty())
            return m_run.sim.windows.desktop;
        return m_alive[m_in.ConsumeIntegralInRange<size_t>(0, m_alive.size() - 1)];
    }

    std::string DrawClass() {
        const char* const classes[] = {"#32770", "Button", "Static", "Edit",   "BUTTON",
                                       "static", "EDIT",   "#32771", "Button1"};
        switch (m_in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return m_in.ConsumeRandomLengthString(16);
        case 1:
            // Longer than the launcher's class buffer.
            return std::string(m_in.PickValueInArray(classes)) + std::string(130, 'x');
        default:
            return m_in.PickValueInArray(classes);
        }
    }

    int32_t DrawId() {
        const int32_t ids[] = {1, 2, 0xCAFE, 0xFBAE, 0, 3, -1};
        if (m_in.ConsumeIntegralInRange<int>(0, 7) == 7)
            return m_in.ConsumeIntegral<int32_t>();
        return m_in.PickValueInArray(ids);
    }

    WindowHandle Make(WindowHandle hParent, const std::string& className, int32_t id) {
        ++m_nChanges;
        WindowHandle h = m_run.sim.windows.Create(hParent, className, id);
        m_made[h] = {hParent, className, id};
        m_alive.push_back(h);
        return h;
    }

    WindowHandle Make(WindowHandle hParent) {
        std::string className = DrawClass();
        return Make(hParent, className, DrawId());
    }

    void Buttons(WindowHandle hParent) {
        size_t n = m_in.ConsumeIntegralInRange<size_t>(0, 4);
        for (size_t i = 0; i < n; ++i)
            Make(hParent, m_in.ConsumeBool() ? "Button" : "button", m_in.ConsumeBool() ? 1 : 2);
    }

    void StaticLayout() {
        WindowHandle hDlg = Make(m_run.sim.windows.desktop, "#32770", 0);
        Make(hDlg, "Static", 0xCAFE);
        Buttons(hDlg);
    }

    void EditLayout() {
        WindowHandle hDlg = Make(m_run.sim.windows.desktop, "#32770", 0);
        Make(hDlg, "Static", -1);
        WindowHandle hInner = Make(hDlg, m_in.ConsumeBool() ? "#32770" : "Static", 0);
        Make(hInner, "Edit", 0xFBAE);
        Buttons(hInner);
    }

    FuzzRun& m_run;
    FuzzedDataProvider& m_in;
    std::map<WindowHandle, Made> m_made;
    std::vector<WindowHandle> m_alive;
    uint64_t m_nChanges = 0;
    uint64_t m_nChangesAtTick = 0;
    size_t m_nChecked = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzRun run;

    size_t nPackages = in.ConsumeIntegralInRange<size_t>(1, kAnotherAPCount);
    const char* const periods[] = {"100", "0", "-5", "10", "60000", "2147483647"};
    std::string ini = "[Const]\nEnableTimer=1\nAnotherAPNum=" + std::to_string(nPackages) +
                      "\nWaitTimer=" + in.PickValueInArray(periods) +
                      "\nHotfixMustRebootMessage=" + (in.ConsumeBool() ? "1" : "0") + "\n";
    for (size_t i = 0; i < nPackages; ++i)
        ini += "AnotherAPXPx86Exe" + std::to_string(i) + "=fix" + std::to_string(i) + ".msu\n";
    run.WriteSettings(ini);
    run.DrawPackageFiles(in);
    run.DrawEnd(in);

    Desktop desktop(run, in);
    desktop.Build();
    run.sim.windows.beforeCall = [&] {
        desktop.CheckNewClicks();
        desktop.Step();
    };
    run.sim.dialogs.onCreated = [&](WindowHandle hDlg) {
        run.sim.windows.Get(hDlg).iconic = in.ConsumeBool();
        desktop.Build();
    };
    run.onTick = [&](int) {
        desktop.CheckNewClicks();
        desktop.Build();
        desktop.TickStarts();
    };
    // What the person at the machine does meanwhile.
    size_t nInput = in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t i = 0; i < nInput; ++i) {
        const SimWindows::Message messages[] = {
            {WindowHandle{}, kWmPaint, 0, 0},
            {WindowHandle{}, kWmQueryDragIcon, 0, 0},
            {WindowHandle{}, kWmTimer, kAutoConfirmTimer + 1, 0},
            {WindowHandle{}, kWmCommand, static_cast<uintptr_t>(kIdCancel), 0},
            {WindowHandle{}, kWmCommand, static_cast<uintptr_t>(kIdOk) | 0x10000, 0},
            {WindowHandle{}, kWmCommand, static_cast<uintptr_t>(kIdOk) | 0x20000, 0},
            {WindowHandle{}, kWmCommand, 3, 0},
            {WindowHandle{}, 0x0200, 0, 0}, // a message the dialog leaves to the system
        };
        run.sim.dialogs.input.push_back(in.PickValueInArray(messages));
    }
    // A tick may come while the restart question is up.
    bool bTickWhileAsking = in.ConsumeBool();
    run.sim.messages.whileShown = [&](const SimMessageBoxes::Shown&) {
        if (bTickWhileAsking)
            run.sim.dialogs.Deliver(kWmTimer, kAutoConfirmTimer);
    };
    run.DrawArguments(in);

    run.Run();
    run.CheckCommon();
    desktop.CheckNewClicks();
    return 0;
}
