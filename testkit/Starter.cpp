// Starts the command line it was given, as a person or a deployment tool
// would, waits for the end and records the whole 32-bit exit code (a Unix
// exit status keeps only its low byte).
#include "TestLog.h"

#include <cstdlib>
#include <string>
#include <windows.h>
// windows.h first: shellapi.h builds on its types.
#include <shellapi.h>

namespace {
std::wstring Quoted(const std::wstring& arg) {
    return arg.find_first_of(L" \t") == std::wstring::npos ? arg : L"\"" + arg + L"\"";
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // The arguments as the system holds them, in full: a path with a
    // character the ANSI code page lacks reaches the launcher unchanged.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2)
        return 2;
    // The launcher's path is quoted as a person's shortcut would quote it.
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    for (int i = 2; i < argc; ++i)
        commandLine += L" " + Quoted(argv[i]);
    LocalFree(argv);
    // SALDRIN_TESTKIT_START_IN: the launcher's current folder, as a script or
    // a service would leave it (the starter's own when unset).
    std::string startIn = TestEnv("SALDRIN_TESTKIT_START_IN");
    std::wstring startInWide(startIn.begin(), startIn.end());
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        startIn.empty() ? nullptr : startInWide.c_str(), &si, &pi)) {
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
