/*
 * Runs a modal dialog as a loop over simulated time and hands back its result. Queued input goes
 * first; once it is used up, the dialog's first timer moves the clock on by its period and ticks.
 * Messages pass through Deliver, which records how the dialog answered, and the loop stops when
 * EndDialog has set bEnded. A dialog that was not created or did not end gives -1.
 */
#include "platform/sim/SimDialogHost.h"

#include "platform/Dialog.h"
#include "platform/sim/SimClock.h"

#include <algorithm>

int SimDialogHost::DialogBoxParamA(uint32_t nTemplateId, WindowHandle, CDialog& dialog) {
    if (nTemplateId != 102 || bCannotCreate) {
        m_log.push_back("dialog " + std::to_string(nTemplateId) + " not created");
        return -1;
    }
    // Template 102: a visible dialog whose first control is "OK" and whose
    // last is "Cancel".
    hDialog = m_windows.CreateTopLevel("#32770");
    m_windows.Create(hDialog, "Button", kIdOk);
    m_windows.Create(hDialog, "Button", kIdCancel);
    m_windows.Get(hDialog).visible = !dialog.KeepsHidden();
    bShown = !dialog.KeepsHidden();
    m_log.push_back("dialog 102");
    m_pDialog = &dialog;
    dialog.m_hWnd = hDialog;
    // Cleared before onCreated and WM_INITDIALOG because either may already end the dialog, and
    // the loop is then skipped.
    bEnded = false;
    if (onCreated)
        onCreated(hDialog);
    Deliver(kWmInitDialog, 0, 0);

    while (!bEnded) {
        if (!input.empty()) {
            SimWindows::Message m = input.front();
            input.pop_front();
            Deliver(m.message, m.wParam, m.lParam);
            continue;
        }
        auto timer = std::find_if(m_windows.timers.begin(), m_windows.timers.end(),
                                  [this](const SimWindows::Timer& t) { return t.hWnd == hDialog; });
        if (timer == m_windows.timers.end()) {
            bWaitingForUser = true;
            break;
        }
        if (nTicks == nMaxTicks)
            break;
        ++nTicks;
        // Copied first, since beforeTick may change the timer list and invalidate the iterator.
        uintptr_t nId = timer->id;
        m_clock.nNow += timer->period;
        if (beforeTick)
            beforeTick(nTicks);
        Deliver(kWmTimer, nId, 0);
    }
    // From here on EndDialog and Deliver refuse calls.
    m_pDialog = nullptr;
    m_windows.Destroy(hDialog);
    m_log.push_back("dialog end " + std::to_string(bEnded ? nResult : -1));
    return bEnded ? nResult : -1;
}

bool SimDialogHost::EndDialog(WindowHandle hDlg, int nEndResult) {
    if (m_pDialog == nullptr || hDlg != hDialog)
        return false;
    // Only marks the end; the loop notices once the current message has returned.
    bEnded = true;
    nResult = nEndResult;
    return true;
}

bool SimDialogHost::Deliver(uint32_t nMessage, uintptr_t wParam, intptr_t lParam) {
    if (m_pDialog == nullptr)
        return false;
    intptr_t nMessageResult = 0;
    bool bHandled = m_pDialog->OnMessage(nMessage, wParam, lParam, &nMessageResult);
    handled.push_back({nMessage, bHandled, nMessageResult});
    return bHandled;
}
