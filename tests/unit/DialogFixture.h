#pragma once
#include "app/LauncherApp.h"
#include "platform/sim/SimMachine.h"
#include "ui/LauncherDlg.h"

#include <string>
#include <vector>

// A run on a simulated XP x86 machine in which one hotfix package,
// C:\Pkg\fix.msu, is opened and the completion dialog waits for its installer
// on a timer of 100 ms. Each case builds its own.
class HotfixRun {
  public:
    static constexpr const char* kPackage = "C:\\Pkg\\fix.msu";

    explicit HotfixRun(const std::string& moreSettings = "") {
        sim.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        sim.files.Write(kPackage, "package");
        // The dialogs a case adds are its installer's.
        sim.windows.unownedProcess = [this] { return Installer(); };
        // The first of two equal keys counts, so the case's settings come
        // before the defaults of the run.
        sim.files.Write("C:\\Pkg\\Setting.ini",
                        "[Const]\n" + moreSettings +
                            "AnotherAPNum=1\nAnotherAPXPx86Exe0=fix.msu\nEnableTimer=1\n"
                            "WaitTimer=100\n");
    }

    int Run(const std::vector<std::string>& args = {}) {
        m_argv = {"C:\\Pkg\\Setup.exe"};
        for (const std::string& arg : args)
            m_argv.push_back(arg.c_str());
        app.Attach(sim.platform(), static_cast<int>(m_argv.size()), m_argv.data());
        return app.InitInstance();
    }

    // An installer dialog of the first layout: the marker first, then buttons
    // with these identifiers in this order.
    WindowHandle AddStaticLayout(const std::vector<int32_t>& buttons,
                                 const std::string& markerClass = "Static",
                                 int32_t markerId = 0xCAFE) {
        WindowHandle hDlg = sim.windows.CreateTopLevel("#32770");
        sim.windows.Create(hDlg, markerClass, markerId);
        for (int32_t id : buttons)
            sim.windows.Create(hDlg, "Button", id);
        return hDlg;
    }

    // An installer dialog of the second layout: a text first and, last, an
    // inner dialog whose first child is the marker, followed by buttons.
    // Returns the inner dialog.
    WindowHandle AddEditLayout(const std::vector<int32_t>& buttons,
                               const std::string& markerClass = "Edit", int32_t markerId = 0xFBAE) {
        WindowHandle hDlg = sim.windows.CreateTopLevel("#32770");
        sim.windows.Create(hDlg, "Static", -1);
        WindowHandle hInner = sim.windows.Create(hDlg, "#32770", 0);
        sim.windows.Create(hInner, markerClass, markerId);
        for (int32_t id : buttons)
            sim.windows.Create(hInner, "Button", id);
        return hInner;
    }

    // The children of a window that are buttons of the identifier, in order.
    std::vector<WindowHandle> Buttons(WindowHandle hParent, int32_t id) {
        std::vector<WindowHandle> found;
        for (WindowHandle h : sim.windows.Get(hParent).children) {
            if (sim.windows.Get(h).className == "Button" && sim.windows.Get(h).id == id)
                found.push_back(h);
        }
        return found;
    }

    size_t RestartQuestions() const {
        size_t n = 0;
        for (const auto& box : sim.messages.shown)
            n += box.text == "Please Reboot your computer." ? 1 : 0;
        return n;
    }

    bool TimerArmed() const {
        for (const auto& t : sim.windows.timers) {
            if (t.hWnd == sim.dialogs.hDialog && t.id == kAutoConfirmTimer)
                return true;
        }
        return false;
    }

    // Runs only the given number of ticks; the dialog is then left waiting.
    void LimitTicks(int nTicks) { sim.dialogs.nMaxTicks = nTicks; }

    // The identifier of the package's installer process, once opened.
    uint32_t Installer() const { return sim.shell.ProcessIdOf(kPackage); }

    // Every process handle and snapshot the launcher took was closed, once.
    bool LeftNothingOpen() const {
        return sim.shell.openHandles.empty() && sim.shell.openSnapshots.empty() &&
               sim.shell.nMisuses == 0;
    }

    SimMachine sim;
    CLauncherApp app;

  private:
    std::vector<const char*> m_argv;
};
