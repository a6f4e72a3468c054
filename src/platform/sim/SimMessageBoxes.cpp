/*
 * A box is recorded and logged first, then whileShown runs, and only then is the answer taken, so
 * the callback can still queue the answer to its own box.
 */
#include "platform/sim/SimMessageBoxes.h"

int SimMessageBoxes::MessageBoxA(WindowHandle hOwner, const char* pszText, const char* pszCaption,
                                 uint32_t uType) {
    shown.push_back({hOwner, pszText, pszCaption, uType});
    m_log.push_back(std::string("box ") + pszCaption + "|" + pszText);
    if (whileShown)
        whileShown(shown.back());
    // The low four bits of uType are the button set; icon and other flags lie above them.
    int nAnswer = bDeclineQuestions && (uType & 0xF) == kMbOkCancel ? kIdCancel : kIdOk;
    if (!answers.empty()) {
        nAnswer = answers.front();
        answers.erase(answers.begin());
    }
    return nAnswer;
}
