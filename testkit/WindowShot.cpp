// Takes the pictures of the launcher's windows and checks that every control's
// text fits inside its control. For each dialog window (a message box or the
// completion dialog) that has been visible for a moment, it records its
// caption and text, measures each child's text, saves the window as it is on
// the screen to shot-<n>.bmp in the folder named by its argument, and answers
// it: Cancel where there is one (the restart question is never accepted),
// else OK, else its only button. It stops when the file named by
// SALDRIN_TESTKIT_STOP exists.
//
// A font handle belongs to the process that made it, so the one WM_GETFONT
// names cannot be measured here. The probe makes the same font the way the
// system makes it: the message font for a message box, the dialog's template
// font at the screen's DPI for the completion dialog (its size in pixels, the
// template's size in dialog units through that font, proves it the same).
//
// Lines: first "selftest ok: ..." (see SelfTest), then for each window
// "shot <n> <caption>|<text>", then "fit <n> ok", or "misfit <n> ..." for
// each control whose text does not fit, or "misfit <n> font ...", and
// "clip <n> ..." for a message box text that the system's own layout clips
// by its last glyph's overhang.
#include "TestLog.h"
#include "WindowNames.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

namespace {
const int kMessageTextId = 0xFFFF;
const int kSettleMs = 400;

bool StopRequested() {
    std::string stop = TestEnv("SALDRIN_TESTKIT_STOP");
    return !stop.empty() && GetFileAttributesA(stop.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The font and size of dialog 102 as its template in the launcher names them.
struct TemplateFont {
    int points = 0;
    std::wstring face;
    int cx = 0, cy = 0;
};

bool ReadTemplateFont(const char* exe, TemplateFont& font) {
    HMODULE h = LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (h == nullptr)
        return false;
    bool ok = false;
    HRSRC res = FindResourceA(h, MAKEINTRESOURCEA(102), MAKEINTRESOURCEA(5));
    const BYTE* p = res ? static_cast<const BYTE*>(LockResource(LoadResource(h, res))) : nullptr;
    if (p != nullptr && *reinterpret_cast<const WORD*>(p + 2) == 0xFFFF) {
        // DLGTEMPLATEEX: 26 bytes of header, then menu, class and caption.
        font.cx = *reinterpret_cast<const short*>(p + 22);
        font.cy = *reinterpret_cast<const short*>(p + 24);
        const WCHAR* w = reinterpret_cast<const WCHAR*>(p + 26);
        for (int i = 0; i < 3; ++i) {
            if (*w == 0xFFFF)
                w += 2;
            else
                w += lstrlenW(w) + 1;
        }
        font.points = *w;
        w += 3; // point size, weight, italic and character set
        font.face = w;
        ok = true;
    }
    FreeLibrary(h);
    return ok;
}

HFONT MakeFont(bool messageBox, const TemplateFont& tf) {
    if (messageBox) {
        NONCLIENTMETRICSW ncm = {};
        ncm.cbSize = sizeof(ncm);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
        return CreateFontIndirectW(&ncm.lfMessageFont);
    }
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW lf = {};
    lf.lfHeight = -MulDiv(tf.points, dpi, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, tf.face.c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

// How far the glyphs that can start or end a line reach past their advance,
// at most: a text as wide as its control by DrawText's measure still loses
// the part of its last glyph that overhangs (a "y" or "f" in many fonts).
// Lines start and end at the text's ends, its line breaks and its blanks; 0
// for a font without such widths.
int Overhang(HDC dc, const std::string& text) {
    int most = 0;
    auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool bFirst = i == 0 || blank(text[i - 1]);
        bool bLast = i + 1 == text.size() || blank(text[i + 1]);
        ABC abc = {};
        if (blank(text[i]) || !(bFirst || bLast) || !GetCharABCWidthsA(dc, c, c, &abc))
            continue;
        most = std::max(most, bFirst ? -abc.abcA : 0);
        most = std::max(most, bLast ? -abc.abcC : 0);
    }
    return most;
}

// Checks each child's text against its client area in the font, with room
// for the glyphs' overhang; returns the misfits.
// A message box text that only its glyphs' overhang takes past its control
// goes to *pClips.
std::vector<std::string> Misfits(HWND dlg, HFONT font, bool messageBox, const TemplateFont& tf,
                                 std::vector<std::string>* pClips = nullptr) {
    std::vector<std::string> out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    if (!messageBox) {
        // The dialog manager sizes the dialog from the font's average width
        // and height: the same size here means the same font.
        SIZE size = {};
        GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                              &size);
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        int baseX = (size.cx / 26 + 1) / 2, baseY = tm.tmHeight;
        RECT client = {};
        GetClientRect(dlg, &client);
        int wantX = MulDiv(tf.cx, baseX, 4), wantY = MulDiv(tf.cy, baseY, 8);
        if (abs(client.right - wantX) > 1 || abs(client.bottom - wantY) > 1)
            out.push_back("font: the dialog is " + std::to_string(client.right) + "x" +
                          std::to_string(client.bottom) + ", its font gives " +
                          std::to_string(wantX) + "x" + std::to_string(wantY));
    }
    for (HWND c = GetWindow(dlg, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        std::string text = WindowText(c), cls = ClassOf(c);
        if (text.empty() || !(GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) ||
            (cls != "Static" && cls != "Button"))
            continue;
        RECT client = {};
        GetClientRect(c, &client);
        RECT need = {0, 0, client.right, 0};
        UINT flags = DT_CALCRECT | DT_EXPANDTABS;
        // A button's label is one line between its edges and focus frame.
        int margin = 0;
        if (cls == "Button") {
            flags |= DT_SINGLELINE;
            margin = 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
        } else {
            flags |= DT_WORDBREAK | DT_NOPREFIX;
        }
        DrawTextA(dc, text.c_str(), -1, &need, flags);
        int overhang = Overhang(dc, text);
        std::string what = "\"" + text + "\": needs " +
                           std::to_string(need.right + margin + overhang) + "x" +
                           std::to_string(need.bottom) + ", has " + std::to_string(client.right) +
                           "x" + std::to_string(client.bottom);
        if (need.right + margin > client.right || need.bottom > client.bottom) {
            out.push_back(what);
        } else if (need.right + margin + overhang > client.right) {
            // The system's message box sizes its text to the glyphs' advance
            // and clips what overhangs: its own layout, not the launcher's,
            // whose texts are fixed.
            if (messageBox && GetDlgCtrlID(c) == kMessageTextId && pClips != nullptr)
                pClips->push_back(what +
                                  " (the system's own message box layout: a glyph at a line's "
                                  "end overhangs by " +
                                  std::to_string(need.right + margin + overhang - client.right) +
                                  " px)");
            else
                out.push_back(what);
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

bool WriteBitmap(const std::string& path, HWND h) {
    RECT r = {};
    GetWindowRect(h, &r);
    int w = r.right - r.left, ht = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, ht);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, ht, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER bi = {};
    bi.biSize = sizeof(bi);
    bi.biWidth = w;
    bi.biHeight = ht;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biCompression = BI_RGB;
    DWORD stride = (w * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(stride * ht);
    GetDIBits(mem, bmp, 0, ht, pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER bf = {};
    bf.bfType = 0x4D42;
    bf.bfOffBits = sizeof(bf) + sizeof(bi);
    bf.bfSize = bf.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(&bf, sizeof(bf), 1, f) == 1 && std::fwrite(&bi, sizeof(bi), 1, f) == 1 &&
              std::fwrite(pixels.data(), pixels.size(), 1, f) == 1;
    return std::fclose(f) == 0 && ok;
}

// The measure must be able to fail: a dialog of its own, in the template's
// font, with a button and a static whose texts fit and one of each that do
// not, and a static a few pixels too narrow, must give exactly the three
// that do not; a static exactly as wide as its text needs must fit.
class CSelfTestTemplate {
  public:
    CSelfTestTemplate(const TemplateFont& tf) {
        Dword(WS_POPUP | WS_CAPTION | DS_SETFONT), Dword(0);
        Word(6), Word(0), Word(0), Word(tf.cx), Word(tf.cy); // six controls
        Word(0), Word(0), Word(0); // no menu, the standard class, no caption
        Word(static_cast<WORD>(tf.points));
        for (wchar_t c : tf.face)
            Word(c);
        Word(0);
        Control(0x0080, 1, 10, 40, 50, 14, "OK");
        Control(0x0080, 2, 70, 40, 20, 14, "Far too long a label");
        Control(0x0082, 3, 10, 10, 60, 10, "Fits");
        Control(0x0082, 4, 80, 10, 30, 9, "Three words here");
        Control(0x0082, 5, 10, 25, 80, 10, "Clipped by a few pixels");
        Control(0x0082, 6, 100, 25, 80, 10, "Just wide enough");
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

  private:
    void Control(WORD atom, WORD id, short x, short y, short cx, short cy, const char* text) {
        if (m_words.size() % 2 != 0)
            Word(0);
        Dword(WS_CHILD | WS_VISIBLE), Dword(0);
        Word(x), Word(y), Word(cx), Word(cy), Word(id), Word(0xFFFF), Word(atom);
        for (; *text != '\0'; ++text)
            Word(static_cast<unsigned char>(*text));
        Word(0), Word(0);
    }
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d) { Word(LOWORD(d)), Word(HIWORD(d)); }
    std::vector<WORD> m_words;
};

INT_PTR CALLBACK SelfTestProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

bool SelfTest(const TemplateFont& tf) {
    CSelfTestTemplate t(tf);
    HWND dlg =
        CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t.Get(), nullptr, SelfTestProc, 0);
    if (dlg == nullptr) {
        TestLogAppend("selftest failed: no dialog");
        return false;
    }
    HFONT font = MakeFont(false, tf);
    // Statics 5 and 6 as wide as their texts need, in pixels, less 3 and
    // exactly.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    for (int id : {5, 6}) {
        HWND label = GetDlgItem(dlg, id);
        std::string text = WindowText(label);
        RECT need = {0, 0, 1000, 0};
        DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        int width = need.right + Overhang(dc, text) - (id == 5 ? 3 : 0);
        SetWindowPos(label, nullptr, 0, 0, width, need.bottom, SWP_NOMOVE | SWP_NOZORDER);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    std::vector<std::string> misfits = Misfits(dlg, font, false, tf);
    DeleteObject(font);
    DestroyWindow(dlg);
    bool ok = misfits.size() == 3 && misfits[0].rfind("\"Far too long a label\"", 0) == 0 &&
              misfits[1].rfind("\"Three words here\"", 0) == 0 &&
              misfits[2].rfind("\"Clipped by a few pixels\"", 0) == 0;
    std::string all;
    for (const auto& m : misfits)
        all += " [" + m + "]";
    TestLogAppend(std::string(ok ? "selftest ok:" : "selftest failed:") + all);
    return ok;
}

void Answer(HWND dlg) {
    int id = 0;
    HWND button = nullptr;
    for (HWND c = FindWindowExA(dlg, nullptr, "Button", nullptr); c != nullptr;
         c = FindWindowExA(dlg, c, "Button", nullptr)) {
        int cid = GetDlgCtrlID(c);
        if (button == nullptr || cid == IDCANCEL || (cid == IDOK && id != IDCANCEL)) {
            id = cid;
            button = c;
        }
    }
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 3)
        return 2;
    // The launcher is aware of the screen's DPI; so must be its measurer, or
    // the system would scale the rectangles it is told.
    using AwareFn = BOOL(WINAPI*)();
    auto aware = reinterpret_cast<AwareFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDPIAware")));
    if (aware != nullptr)
        aware();
    std::string folder = __argv[1];
    TemplateFont tf;
    if (!ReadTemplateFont(__argv[2], tf)) {
        TestLogAppend("misfit 0 font: no dialog 102 in " + std::string(__argv[2]));
        return 1;
    }
    if (!SelfTest(tf))
        return 1;
    std::map<HWND, DWORD> firstSeen;
    int shots = 0;
    while (!StopRequested()) {
        for (HWND dlg = FindWindowExA(nullptr, nullptr, "#32770", nullptr); dlg != nullptr;
             dlg = FindWindowExA(nullptr, dlg, "#32770", nullptr)) {
            if (!IsWindowVisible(dlg))
                continue;
            auto seen = firstSeen.emplace(dlg, GetTickCount()).first;
            if (seen->second == 0 || GetTickCount() - seen->second < kSettleMs)
                continue;
            seen->second = 0;
            HWND textCtl = GetDlgItem(dlg, kMessageTextId);
            bool messageBox = textCtl != nullptr && ClassOf(textCtl) == "Static";
            std::string n = std::to_string(++shots);
            TestLogAppend("shot " + n + " " + WindowText(dlg) + "|" +
                          (messageBox ? WindowText(textCtl) : std::string()));
            HFONT font = MakeFont(messageBox, tf);
            std::vector<std::string> clips;
            std::vector<std::string> misfits = Misfits(dlg, font, messageBox, tf, &clips);
            DeleteObject(font);
            for (const auto& m : misfits)
                TestLogAppend("misfit " + n + " " + m);
            for (const auto& m : clips)
                TestLogAppend("clip " + n + " " + m);
            if (misfits.empty())
                TestLogAppend("fit " + n + " ok");
            if (!WriteBitmap(folder + "\\shot-" + n + ".bmp", dlg))
                TestLogAppend("misfit " + n + " no picture written");
            Answer(dlg);
        }
        Sleep(50);
    }
    return 0;
}
