#pragma once
// The simulated message boxes: what they showed and the answers a test
// gives them.
#include "platform/Ports.h"
#include "platform/sim/SimEventLog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SimMessageBoxes : public IMessageBoxPort {
  public:
    explicit SimMessageBoxes(SimEventLog& log) : m_log(log) {}
    int MessageBoxA(WindowHandle hOwner, const char* pszText, const char* pszCaption,
                    uint32_t uType) override;

    struct Shown {
        WindowHandle owner;
        std::string text;
        std::string caption;
        uint32_t type;
    };
    std::vector<Shown> shown;
    // Answers given in turn; once they run out IDOK, or IDCANCEL for a
    // question (OK and Cancel) when questions are declined.
    std::vector<int> answers;
    bool bDeclineQuestions = false;
    // Runs while the box is up, before it is answered: what happens in the
    // meantime (a timer tick through the box's own message loop, say).
    std::function<void(const Shown&)> whileShown;

  private:
    SimEventLog& m_log;
};
