#include "platform/win32/NativeHandles.h"
#include "platform/win32/Win32Calls.h"
#include "platform/win32/Win32Libraries.h"
#include "platform/win32/Win32WindowPorts.h"

#include "base/Text.h"
#include "platform/win32/Win32System.h"

#include <windows.h>
// windows.h first: shellapi.h and tlhelp32.h build on its types.
#include <shellapi.h>
#include <tlhelp32.h>

bool CWin32Shell::ShellExecuteExA(const char* pszVerb, const char* pszFile,
                                  const char* pszParameters, int nShow, ProcessHandle* phProcess) {
    *phProcess = {};
    auto pShellExecuteEx = g_shell32.Get<decltype(&::ShellExecuteExA)>("ShellExecuteExA");
    if (pShellExecuteEx == nullptr)
        return false;
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    // The process comes back to be watched; a failure is reported by the
    // result only, as the plain shell open does.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = pszVerb;
    info.lpFile = pszFile;
    info.lpParameters = pszParameters;
    info.nShow = nShow;
    BOOL bOpened = pShellExecuteEx(&info);
    if (!bOpened && info.hProcess != nullptr)
        ::CloseHandle(info.hProcess);
    *phProcess = bOpened ? FromNative<ProcessHandle>(info.hProcess) : ProcessHandle{};
    return bOpened != FALSE;
}

bool CWin32Shell::CreateProcessA(const char* pszApplication, const char* pszCommandLine,
                                 const char* pszCurrentDirectory, ProcessHandle* phProcess) {
    *phProcess = {};
    CUniqueKernelHandle process;
    if (!StartProcess(pszApplication, pszCommandLine, pszCurrentDirectory, process))
        return false;
    // The caller owns it from here (CloseProcess).
    *phProcess = FromNative<ProcessHandle>(process.Release());
    return true;
}

bool CWin32Shell::HasProcessEnded(ProcessHandle hProcess) {
    // A handle that cannot be waited on counts as ended, so it cannot hold
    // the wait for ever.
    return ::WaitForSingleObject(ToNative(hProcess), 0) != WAIT_TIMEOUT;
}

void CWin32Shell::CloseProcess(ProcessHandle hProcess) {
    ::CloseHandle(ToNative(hProcess));
}

bool CWin32Shell::GetProcessId(ProcessHandle hProcess, uint32_t* pProcessId) {
    // Looked up at run time: XP before SP1 has no such export, and a launcher
    // that imported it would not load there at all.
    using GetProcessIdFn = DWORD(WINAPI*)(HANDLE);
    auto pGetProcessId = Kernel32Function<GetProcessIdFn>("GetProcessId");
    DWORD nId = pGetProcessId != nullptr ? pGetProcessId(ToNative(hProcess)) : 0;
    *pProcessId = nId;
    return nId != 0;
}

bool CWin32Shell::GetProcessTimes(ProcessHandle hProcess, uint64_t* pCreationTime) {
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (!::GetProcessTimes(ToNative(hProcess), &created, &exited, &kernel, &user))
        return false;
    *pCreationTime = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return true;
}

bool CWin32Shell::GetExitCodeProcess(ProcessHandle hProcess, uint32_t* pExitCode) {
    DWORD dwExitCode = 0;
    if (!::GetExitCodeProcess(ToNative(hProcess), &dwExitCode))
        return false;
    *pExitCode = dwExitCode;
    return true;
}

ProcessHandle CWin32Shell::OpenProcess(uint32_t nProcessId) {
    HANDLE hProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, nProcessId);
    return FromNative<ProcessHandle>(hProcess);
}

SnapshotHandle CWin32Shell::CreateToolhelp32Snapshot() {
    HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    return hSnapshot == INVALID_HANDLE_VALUE ? SnapshotHandle{}
                                             : FromNative<SnapshotHandle>(hSnapshot);
}

namespace {
void CopyEntry(const PROCESSENTRY32& entry, ProcessEntry* pEntry) {
    pEntry->th32ProcessID = entry.th32ProcessID;
    pEntry->th32ParentProcessID = entry.th32ParentProcessID;
    static_assert(sizeof(pEntry->szExeFile) == sizeof(entry.szExeFile), "same name size");
    // The name is read within its field only; one the system left
    // unterminated is no name.
    size_t nLength = 0;
    while (nLength < sizeof(entry.szExeFile) && entry.szExeFile[nLength] != '\0')
        ++nLength;
    if (nLength == sizeof(entry.szExeFile))
        nLength = 0;
    CTextBuilder(pEntry->szExeFile, sizeof(pEntry->szExeFile)).Add(entry.szExeFile, nLength);
}
} // namespace

bool CWin32Shell::Process32First(SnapshotHandle hSnapshot, ProcessEntry* pEntry) {
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    if (!::Process32First(ToNative(hSnapshot), &entry))
        return false;
    CopyEntry(entry, pEntry);
    return true;
}

bool CWin32Shell::Process32Next(SnapshotHandle hSnapshot, ProcessEntry* pEntry) {
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    if (!::Process32Next(ToNative(hSnapshot), &entry))
        return false;
    CopyEntry(entry, pEntry);
    return true;
}

void CWin32Shell::CloseSnapshot(SnapshotHandle hSnapshot) {
    ::CloseHandle(ToNative(hSnapshot));
}
