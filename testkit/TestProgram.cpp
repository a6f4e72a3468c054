// Stands in for a driver setup program or a companion program: records the
// path it was started from and its whole command line, then exits with the
// code in SALDRIN_TESTKIT_EXIT (0 when unset). With SALDRIN_TESTKIT_LOG_END
// set it also records its end, so the log shows which programs overlapped.
#include "TestLog.h"

#include <cstdlib>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof(path));
    TestLogAppend(std::string("run ") + path + " | " + GetCommandLineA());
    // With SALDRIN_TESTKIT_LOG_CWD, the folder it runs in.
    if (!TestEnv("SALDRIN_TESTKIT_LOG_CWD").empty()) {
        char cwd[MAX_PATH] = {};
        GetCurrentDirectoryA(sizeof(cwd), cwd);
        TestLogAppend(std::string("cwd ") + cwd);
    }
    std::string sleepMs = TestEnv("SALDRIN_TESTKIT_SLEEP");
    if (!sleepMs.empty())
        Sleep(static_cast<DWORD>(std::atoi(sleepMs.c_str())));
    if (!TestEnv("SALDRIN_TESTKIT_LOG_END").empty())
        TestLogAppend(std::string("end ") + path);
    return std::atoi(TestEnv("SALDRIN_TESTKIT_EXIT").c_str());
}
