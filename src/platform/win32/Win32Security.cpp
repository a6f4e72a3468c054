#include "platform/win32/Win32WindowPorts.h"

#include <windows.h>

TokenHandle CWin32Security::OpenProcessToken(uint32_t nDesiredAccess) {
    HANDLE hToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), nDesiredAccess, &hToken))
        return 0;
    return reinterpret_cast<TokenHandle>(hToken);
}

void CWin32Security::CloseToken(TokenHandle hToken) {
    ::CloseHandle(reinterpret_cast<HANDLE>(hToken));
}

bool CWin32Security::LookupPrivilegeValueA(const char* pszName, PrivilegeLuid* pLuid) {
    LUID luid = {};
    if (!::LookupPrivilegeValueA(nullptr, pszName, &luid))
        return false;
    *pLuid = {luid.LowPart, luid.HighPart};
    return true;
}

bool CWin32Security::AdjustTokenPrivileges(TokenHandle hToken, const PrivilegeLuid& luid,
                                           uint32_t nAttributes) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = luid.lowPart;
    privileges.Privileges[0].Luid.HighPart = luid.highPart;
    privileges.Privileges[0].Attributes = nAttributes;
    return ::AdjustTokenPrivileges(reinterpret_cast<HANDLE>(hToken), FALSE, &privileges, 0, nullptr,
                                   nullptr) != FALSE;
}

bool CWin32Security::ExitWindowsEx(uint32_t nFlags, uint32_t nReason) {
    return ::ExitWindowsEx(nFlags, nReason) != FALSE;
}
