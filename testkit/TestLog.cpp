#include "TestLog.h"

#include <windows.h>

std::string TestEnv(const char* name) {
    char buf[1024];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof(buf));
    return (n == 0 || n >= sizeof(buf)) ? std::string() : std::string(buf, n);
}

namespace {
void AppendLine(const std::string& path, const std::string& line) {
    // Several programs append to the same file; each line goes in one write.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            std::string text = line + "\r\n";
            DWORD written = 0;
            WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(h);
            return;
        }
        Sleep(10);
    }
}

// Milliseconds of the system clock, which every program of a run shares.
unsigned long long NowMs() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks = {};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return ticks.QuadPart / 10000;
}
} // namespace

void TestLogAppend(const std::string& line) {
    std::string path = TestEnv("SALDRIN_TESTKIT_LOG");
    if (path.empty())
        return;
    // The same line with the time it was written, for figures of how long
    // one event came after another.
    std::string clock = TestEnv("SALDRIN_TESTKIT_CLOCK");
    if (!clock.empty())
        AppendLine(clock, std::to_string(NowMs()) + " " + line);
    AppendLine(path, line);
}
