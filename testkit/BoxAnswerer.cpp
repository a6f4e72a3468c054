// Plays the person at the screen: finds every message box on the desktop,
// records its caption, text and buttons, and answers it with a click.
//
// Arguments: rules "text=id" choose the button for a box with exactly that
// text; other boxes get OK (or their only button). It stops when the file
// named by SALDRIN_TESTKIT_STOP exists. With SALDRIN_TESTKIT_WINDOWS set it
// also records, once each, the other dialog windows that become visible
// ("window <caption>"), so a test can tell that a window never showed.
#include "TestLog.h"
#include "WindowNames.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

namespace {
const int kMessageTextId = 0xFFFF;

struct Box {
    std::string text;
    std::vector<std::pair<int, HWND>> buttons;
};

bool ReadBox(HWND dlg, Box& box) {
    HWND textCtl = GetDlgItem(dlg, kMessageTextId);
    if (textCtl == nullptr || ClassOf(textCtl) != "Static")
        return false;
    box.text = WindowText(textCtl);
    for (HWND c = FindWindowExA(dlg, nullptr, "Button", nullptr); c != nullptr;
         c = FindWindowExA(dlg, c, "Button", nullptr))
        box.buttons.push_back({GetDlgCtrlID(c), c});
    return !box.buttons.empty();
}

int ChooseButton(const Box& box, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string rule = argv[i];
        size_t eq = rule.rfind('=');
        if (eq != std::string::npos && rule.substr(0, eq) == box.text)
            return std::atoi(rule.c_str() + eq + 1);
    }
    for (const auto& b : box.buttons) {
        if (b.first == IDOK)
            return IDOK;
    }
    return box.buttons.front().first;
}

bool StopRequested() {
    std::string stop = TestEnv("SALDRIN_TESTKIT_STOP");
    return !stop.empty() && GetFileAttributesA(stop.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::set<HWND> answered;
    std::set<HWND> seen;
    bool recordWindows = !TestEnv("SALDRIN_TESTKIT_WINDOWS").empty();
    while (!StopRequested()) {
        for (HWND dlg = FindWindowExA(nullptr, nullptr, "#32770", nullptr); dlg != nullptr;
             dlg = FindWindowExA(nullptr, dlg, "#32770", nullptr)) {
            Box box;
            if (answered.count(dlg) || !IsWindowVisible(dlg))
                continue;
            if (!ReadBox(dlg, box)) {
                if (recordWindows && seen.insert(dlg).second)
                    TestLogAppend("window " + WindowText(dlg));
                continue;
            }
            int id = ChooseButton(box, __argc, __argv);
            HWND button = nullptr;
            for (const auto& b : box.buttons) {
                if (b.first == id)
                    button = b.second;
            }
            TestLogAppend("box " + WindowText(dlg) + "|" + box.text + "|" + std::to_string(id));
            PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            answered.insert(dlg);
        }
        Sleep(20);
    }
    return 0;
}
