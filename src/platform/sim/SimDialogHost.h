#pragma once
// The simulated modal dialog: it builds the launcher's dialog window from
// template 102 on the simulated desktop, delivers WM_INITDIALOG, then what
// the person at the machine does and the ticks of the dialog's timers, until
// the dialog ends.
#include "platform/WindowPorts.h"
#include "platform/sim/SimWindows.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class SimClock;

class SimDialogHost : public IDialogHostPort {
  public:
    SimDialogHost(SimWindows& windows, SimClock& clock, std::vector<std::string>& log)
        : m_windows(windows), m_clock(clock), m_log(log) {}

    int DialogBoxParamA(uint32_t nTemplateId, WindowHandle hParent, CDialog& dialog) override;
    bool EndDialog(WindowHandle hDlg, int nResult) override;

    // Delivers a message to the running dialog now, as the system would from
    // inside a nested loop (a message box's, say).
    bool Deliver(uint32_t nMessage, uintptr_t wParam, intptr_t lParam = 0);

    // Runs once the dialog's window exists, before WM_INITDIALOG.
    std::function<void(WindowHandle)> onCreated;
    // Messages the person causes, delivered before any further tick.
    std::deque<SimWindows::Message> input;
    // Runs before each tick with the tick's number (from 1): the world moves
    // on between ticks.
    std::function<void(int)> beforeTick;
    // The system cannot create the dialog (no desktop heap left, say):
    // DialogBoxParamA fails with -1 before any window exists.
    bool bCannotCreate = false;
    // The simulation gives up on a dialog still waiting after this many ticks.
    int nMaxTicks = 10000;

    // What happened.
    int nTicks = 0;
    bool bEnded = false;
    bool bWaitingForUser = false; // no timer and no input left, dialog still up
    int nResult = 0;
    WindowHandle hDialog = {};
    bool bShown = false; // the window came up visible
    struct Handled {
        uint32_t message;
        bool handled;
        intptr_t result;
    };
    std::vector<Handled> handled;

  private:
    SimWindows& m_windows;
    SimClock& m_clock;
    std::vector<std::string>& m_log;
    CDialog* m_pDialog = nullptr;
};
