// Stands in for the system's hotfix installer, opened through the shell for a
// ".msu" package: records its arguments, then plays the package's script
// (the package file's lines) and records every button clicked in its
// dialogs. With "/quiet" among its arguments it shows nothing: it plays the
// script without its dialogs.
//
// Script lines:
//   layout1 <ids>  a dialog whose first child is a Static 0xCAFE, followed
//                  by buttons of these identifiers in this order ("2,1")
//   layout2 <ids>  a dialog whose last child is an inner dialog whose first
//                  child is an Edit 0xFBAE, followed by these buttons
//   sleep <ms>     waits
//   handoff        starts a copy of this program that plays the rest of the
//                  script, and ends at once, as installers do that hand their
//                  work to another process; the copy records its end
//   exit <code>    the process's exit code from then on (0 before); the
//                  installer records its end with it
// A dialog closes 300 ms after the first click it gets, so the clicks posted
// right behind it are read and recorded too.
#include "TestLog.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {
const UINT_PTR kCloseTimer = 1;
const WORD kButtonAtom = 0x0080;
const WORD kEditAtom = 0x0081;
const WORD kStaticAtom = 0x0082;
const WORD kStaticMarkerId = 0xCAFE;

// A dialog template in memory, its controls in the order given.
class CTemplate {
  public:
    CTemplate(DWORD style, short cx, short cy, const char* title) {
        Dword(style | DS_SETFONT);
        Dword(0);
        m_countAt = m_words.size();
        Word(0);
        Word(0), Word(0), Word(cx), Word(cy);
        Word(0); // no menu
        Word(0); // the standard dialog class
        Text(title);
        Word(8);
        Text("MS Sans Serif");
    }

    void Control(WORD atom, WORD id, DWORD style, short x, short y, short cx, short cy,
                 const char* text) {
        if (m_words.size() % 2 != 0)
            Word(0); // items start on a DWORD boundary
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(x), Word(y), Word(cx), Word(cy);
        Word(id);
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0); // no creation data
        ++m_words[m_countAt];
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

  private:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const char* psz) {
        for (; *psz != '\0'; ++psz)
            Word(static_cast<unsigned char>(*psz));
        Word(0);
    }

    std::vector<WORD> m_words;
    size_t m_countAt = 0;
};

struct DialogRun {
    const char* layout;
    std::set<int> clicked;
    const CTemplate* inner = nullptr;
    HWND hInner = nullptr;
    bool raiseMarker = false;
};

void RecordClick(DialogRun& run, HWND hDialogToClose, int id) {
    if (run.clicked.empty())
        SetTimer(hDialogToClose, kCloseTimer, 300, nullptr);
    if (run.clicked.insert(id).second)
        TestLogAppend(std::string("clicked ") + run.layout + " " + std::to_string(id));
}

INT_PTR CALLBACK InnerProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
        return TRUE;
    }
    auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrA(hDlg, DWLP_USER));
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && run != nullptr) {
        RecordClick(*run, GetParent(hDlg), LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK OuterProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
        auto* run = reinterpret_cast<DialogRun*>(lParam);
        if (run->raiseMarker)
            SetWindowPos(GetDlgItem(hDlg, kStaticMarkerId), HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (run->inner != nullptr)
            run->hInner = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), run->inner->Get(),
                                                     hDlg, InnerProc, lParam);
        return TRUE;
    }
    auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrA(hDlg, DWLP_USER));
    if (run == nullptr)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            RecordClick(*run, hDlg, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_TIMER:
    case WM_CLOSE:
        EndDialog(hDlg, 0);
        return TRUE;
    }
    return FALSE;
}

std::vector<int> Ids(const std::string& list) {
    std::vector<int> ids;
    std::stringstream in(list);
    std::string id;
    while (std::getline(in, id, ','))
        ids.push_back(std::atoi(id.c_str()));
    return ids;
}

void AddButtons(CTemplate& t, const std::vector<int>& ids, short y) {
    short x = 10;
    for (int id : ids) {
        std::string text = "Button " + std::to_string(id);
        t.Control(kButtonAtom, static_cast<WORD>(id), BS_PUSHBUTTON | WS_TABSTOP, x, y, 50, 14,
                  text.c_str());
        x += 60;
    }
}

const DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;

void ShowLayout1(const std::vector<int>& ids) {
    // The marker comes last and is raised to the top once every button
    // exists: a launcher looking while the dialog is being built must not
    // find it with some of its buttons still missing.
    CTemplate t(kDialogStyle, 200, 60, "Update (layout 1)");
    AddButtons(t, ids, 35);
    t.Control(kStaticAtom, kStaticMarkerId, SS_LEFT, 10, 10, 180, 10, "Install the update?");
    DialogRun run{"layout1", {}};
    run.raiseMarker = true;
    DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Get(), nullptr, OuterProc,
                            reinterpret_cast<LPARAM>(&run));
}

void ShowLayout2(const std::vector<int>& ids) {
    CTemplate outer(kDialogStyle, 200, 80, "Update (layout 2)");
    outer.Control(kStaticAtom, 100, SS_LEFT, 10, 5, 180, 10, "Read the terms.");
    CTemplate inner(WS_CHILD | WS_VISIBLE | DS_CONTROL, 200, 60, "");
    inner.Control(kEditAtom, 0xFBAE, ES_LEFT | WS_BORDER, 10, 20, 180, 12, "terms");
    AddButtons(inner, ids, 40);
    DialogRun run{"layout2", {}};
    run.inner = &inner;
    DialogBoxIndirectParamA(GetModuleHandleA(nullptr), outer.Get(), nullptr, OuterProc,
                            reinterpret_cast<LPARAM>(&run));
}

int g_exitCode = 0;
bool g_quiet = false;

// Starts copy number `copy` of this program on the package, to play its
// script from line `from` (counted from 0).
void HandOff(const char* package, int copy, int from) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof(self));
    std::string commandLine = std::string("\"") + self + "\" \"" + package + "\" /copy " +
                              std::to_string(copy) + " " + std::to_string(from) +
                              (g_quiet ? " /quiet" : "");
    TestLogAppend("hotfix hands off to copy " + std::to_string(copy));
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        TestLogAppend("hotfix copy " + std::to_string(copy) + " not started");
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// Plays the package's script from the line; returns after a hand-off.
void Play(const char* package, int copy, int from) {
    std::ifstream script(package);
    std::string line;
    for (int number = 0; std::getline(script, line); ++number) {
        if (number < from)
            continue;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::stringstream words(line);
        std::string verb, value;
        words >> verb >> value;
        if (verb == "layout1" && !g_quiet)
            ShowLayout1(Ids(value));
        else if (verb == "layout2" && !g_quiet)
            ShowLayout2(Ids(value));
        else if (verb == "exit")
            g_exitCode = std::atoi(value.c_str());
        else if (verb == "sleep")
            Sleep(static_cast<DWORD>(std::atoi(value.c_str())));
        else if (verb == "handoff") {
            HandOff(package, copy + 1, number + 1);
            return;
        }
    }
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A copy is started as "<package> /copy <number> <first line> [/quiet]".
    if ((__argc == 5 || __argc == 6) && std::string(__argv[2]) == "/copy") {
        int copy = std::atoi(__argv[3]);
        g_quiet = __argc == 6;
        Play(__argv[1], copy, std::atoi(__argv[4]));
        TestLogAppend("hotfix copy " + std::to_string(copy) + " ended");
        return g_exitCode;
    }
    std::string args;
    for (int i = 1; i < __argc; ++i) {
        args += std::string(" ") + __argv[i];
        g_quiet = g_quiet || std::string(__argv[i]) == "/quiet";
    }
    TestLogAppend("hotfix" + args);
    if (__argc < 2)
        return 0;
    Play(__argv[1], 0, 0);
    if (g_exitCode != 0)
        TestLogAppend("hotfix ended " + std::to_string(g_exitCode));
    return g_exitCode;
}
