#pragma once
// The Win32 calls that more than one adapter makes, each made in one place.
#include "platform/win32/UniqueHandle.h"

#include <windows.h>

// A function of the module that not every system has, looked up at run time
// (a launcher that imported it would not load where it is missing); null
// where there is none.
template <typename Function> Function ModuleFunction(HMODULE hModule, const char* pszName) {
    return hModule != nullptr ? reinterpret_cast<Function>(
                                    reinterpret_cast<void*>(::GetProcAddress(hModule, pszName)))
                              : nullptr;
}
// The same of kernel32, which every process has loaded.
template <typename Function> Function Kernel32Function(const char* pszName) {
    return ModuleFunction<Function>(::GetModuleHandleA("kernel32.dll"), pszName);
}

// CreateProcessA with the program's full path as the application name, a
// copy of the command line (the system may write into it; at most
// kLongestCommandLine - 1 characters) and the current directory, no inherited
// handles, no creation flags, the launcher's environment. The process's
// handle goes to its owner; the thread's is closed. False when it did not
// start.
bool StartProcess(const char* pszApplication, const char* pszCommandLine,
                  const char* pszCurrentDirectory, CUniqueKernelHandle& process);

// The user of the launcher's process token, as GetTokenInformation of
// TokenUser gives it.
class CTokenUser {
  public:
    // False when the token or its user cannot be read. TokenOwner reads the
    // owner the process's new objects get instead, whose SID stands first
    // as the user's does.
    bool Read(TOKEN_INFORMATION_CLASS kind = TokenUser);
    PSID Sid() const { return reinterpret_cast<const TOKEN_USER*>(m_user)->User.Sid; }

  private:
    // A TOKEN_USER with its SID after it, aligned as the structure wants.
    DWORD m_user[128] = {};
};
