/* The floor of a launcher's cost: starts the program its command line names
   after its own name, waits for it and ends with its exit code. What any
   launcher must at least spend to run a package's setup program. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevious, LPSTR pszCommandLine, int nShow) {
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    DWORD dwExitCode = 1;
    (void)hInstance, (void)hPrevious, (void)nShow;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    if (!CreateProcessA(NULL, pszCommandLine, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return 1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &dwExitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (int)dwExitCode;
}
