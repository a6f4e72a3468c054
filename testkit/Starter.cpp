// Starts the command line it was given, as a person or a deployment tool
// would, waits for the end and records the whole 32-bit exit code (a Unix
// exit status keeps only its low byte).
#include "TestLog.h"

#include <cstdlib>
#include <string>
#include <windows.h>

namespace {
std::string Quoted(const std::string& arg) {
    return arg.find_first_of(" \t") == std::string::npos ? arg : "\"" + arg + "\"";
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (__argc < 2)
        return 2;
    // The launcher's path is quoted as a person's shortcut would quote it.
    std::string commandLine = "\"" + std::string(__argv[1]) + "\"";
    for (int i = 2; i < __argc; ++i)
        commandLine += " " + Quoted(__argv[i]);
    // SALDRIN_TESTKIT_START_IN: the launcher's current folder, as a script or
    // a service would leave it (the starter's own when unset).
    std::string startIn = TestEnv("SALDRIN_TESTKIT_START_IN");
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        startIn.empty() ? nullptr : startIn.c_str(), &si, &pi)) {
        TestLogAppend("exit not-started");
        return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    TestLogAppend("exit " + std::to_string(code));
    return 0;
}
