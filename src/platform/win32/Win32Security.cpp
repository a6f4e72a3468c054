/*
 * Wraps the Windows calls on the process token and its privileges, the check for the
 * Administrators group, and the call that logs off or restarts the system. Each query writes its
 * result only when the system call succeeded, so false leaves the caller's variable as it was. A
 * token from OpenProcessToken serves the privilege and elevation calls and ends with CloseToken.
 */
#include "platform/win32/NativeHandles.h"
#include "platform/win32/Win32WindowPorts.h"

#include <windows.h>

TokenHandle CWin32Security::OpenProcessToken(uint32_t nDesiredAccess) {
    HANDLE hToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), nDesiredAccess, &hToken))
        return {};
    return FromNative<TokenHandle>(hToken);
}

void CWin32Security::CloseToken(TokenHandle hToken) {
    ::CloseHandle(ToNative(hToken));
}

bool CWin32Security::LookupPrivilegeValueA(const char* pszName, PrivilegeLuid* pLuid) {
    LUID luid = {};
    if (!::LookupPrivilegeValueA(nullptr, pszName, &luid))
        return false;
    *pLuid = {luid.LowPart, luid.HighPart};
    return true;
}

// Changes one privilege: SE_PRIVILEGE_ENABLED turns it on, 0 turns it off. True also comes back
// where the token does not hold the privilege; only the last error, ERROR_NOT_ALL_ASSIGNED, tells
// that case.
bool CWin32Security::AdjustTokenPrivileges(TokenHandle hToken, const PrivilegeLuid& luid,
                                           uint32_t nAttributes) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = luid.lowPart;
    privileges.Privileges[0].Luid.HighPart = luid.highPart;
    privileges.Privileges[0].Attributes = nAttributes;
    return ::AdjustTokenPrivileges(ToNative(hToken), FALSE, &privileges, 0, nullptr, nullptr) !=
           FALSE;
}

bool CWin32Security::ExitWindowsEx(uint32_t nFlags, uint32_t nReason) {
    return ::ExitWindowsEx(nFlags, nReason) != FALSE;
}

bool CWin32Security::GetTokenElevation(TokenHandle hToken, bool* pElevated) {
    // TokenElevation by number: XP's headers and XP itself know no such class,
    // and XP answers the query with a failure.
    constexpr auto kTokenElevation = static_cast<TOKEN_INFORMATION_CLASS>(20);
    DWORD dwElevated = 0;
    DWORD cb = 0;
    if (!::GetTokenInformation(ToNative(hToken), kTokenElevation, &dwElevated, sizeof(dwElevated),
                               &cb))
        return false;
    *pElevated = dwElevated != 0;
    return true;
}

bool CWin32Security::CheckTokenMembership(bool* pMember) {
    // The group's identifier in a buffer of its own: nothing to free.
    DWORD sid[SECURITY_MAX_SID_SIZE / sizeof(DWORD)] = {};
    DWORD cb = sizeof(sid);
    BOOL bMember = FALSE;
    // The null token stands for the caller's own. A group there for denial only does not count, so
    // an administrator who is not elevated gets *pMember false.
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &cb) ||
        !::CheckTokenMembership(nullptr, sid, &bMember))
        return false;
    *pMember = bMember != FALSE;
    return true;
}
