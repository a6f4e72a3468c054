#pragma once
// What the testkit's programs read of another program's windows: their text
// and their class, as the launcher's own calls see them.
#include <string>
#include <windows.h>

inline std::string WindowText(HWND h) {
    char buf[1024] = {};
    GetWindowTextA(h, buf, sizeof(buf));
    return buf;
}

inline std::string ClassOf(HWND h) {
    char buf[128] = {};
    GetClassNameA(h, buf, sizeof(buf));
    return buf;
}
