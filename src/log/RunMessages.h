#pragma once
// Every message box of a run passes here: it goes into the transcript with
// its answer, and in quiet mode it is not shown at all but answered as an
// unattended run must be: OK where that is the only button, Cancel where
// there is one, so a question such as the restart is declined.
#include "platform/Ports.h"
#include "run/RunLog.h"

class CRunMessageBoxes : public IMessageBoxPort {
  public:
    CRunMessageBoxes(IMessageBoxPort& system, CRunLog& log) : m_system(system), m_log(log) {}

    int MessageBoxA(WindowHandle hOwner, const char* pszText, const char* pszCaption,
                    uint32_t uType) override {
        constexpr uint32_t kButtons = 0x0000000F; // MB_TYPEMASK
        int nAnswer = 0;
        if (m_bQuiet)
            nAnswer = (uType & kButtons) == kMbOkCancel ? kIdCancel : kIdOk;
        else
            nAnswer = m_system.MessageBoxA(hOwner, pszText, pszCaption, uType);
        m_log.Record(RunEventKind::Message, pszText, pszCaption, nAnswer, m_bQuiet ? 0 : 1);
        return nAnswer;
    }

    bool m_bQuiet = false;

  private:
    IMessageBoxPort& m_system;
    CRunLog& m_log;
};
