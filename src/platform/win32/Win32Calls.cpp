/*
 * Starts processes and reads token information, giving each opened handle to an owner that closes
 * it.
 */
#include "platform/win32/Win32Calls.h"

#include "base/Text.h"
#include "platform/Ports.h"

bool StartProcess(const char* pszApplication, const char* pszCommandLine,
                  const char* pszCurrentDirectory, CUniqueKernelHandle& process) {
    // One buffer for every start: the launcher starts one program at a time.
    static char szCommandLine[kLongestCommandLine];
    if (!CopyText(szCommandLine, sizeof(szCommandLine), pszCommandLine))
        return false;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessA(pszApplication, szCommandLine, nullptr, nullptr, FALSE, 0, nullptr,
                          pszCurrentDirectory, &si, &pi))
        return false;
    CUniqueKernelHandle thread(pi.hThread);
    // Reached only after a successful start, so a failed one leaves the handle process already
    // held.
    process.Reset(pi.hProcess);
    return true;
}

// Without a token the second call is skipped; an answer above the 512 bytes of m_user fails.
bool CTokenUser::Read(TOKEN_INFORMATION_CLASS kind) {
    CUniqueKernelHandle token;
    DWORD cb = 0;
    return ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put()) &&
           ::GetTokenInformation(token.Get(), kind, m_user, sizeof(m_user), &cb);
}
