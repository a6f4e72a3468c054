#include "platform/win32/Win32WindowPorts.h"

#include <windows.h>
// windows.h first: shellapi.h builds on its types.
#include <shellapi.h>

bool CWin32Shell::ShellExecuteExA(const char* pszVerb, const char* pszFile,
                                  const char* pszParameters, int nShow, ProcessHandle* phProcess) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    // The process comes back to be watched; a failure is reported by the
    // result only, as the plain shell open does.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = pszVerb;
    info.lpFile = pszFile;
    info.lpParameters = pszParameters;
    info.nShow = nShow;
    BOOL bOpened = ::ShellExecuteExA(&info);
    if (!bOpened && info.hProcess != nullptr)
        ::CloseHandle(info.hProcess);
    *phProcess = bOpened ? reinterpret_cast<ProcessHandle>(info.hProcess) : 0;
    return bOpened != FALSE;
}

bool CWin32Shell::HasProcessEnded(ProcessHandle hProcess) {
    // A handle that cannot be waited on counts as ended, so it cannot hold
    // the wait for ever.
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(hProcess), 0) != WAIT_TIMEOUT;
}

void CWin32Shell::CloseProcess(ProcessHandle hProcess) {
    ::CloseHandle(reinterpret_cast<HANDLE>(hProcess));
}
