/*
 * Carries out calls into Windows for version, registry, files, processes, message boxes and time,
 * and turns native results into portable types, bools and small enumerations. Functions that some
 * systems lack are looked up at run time, and their absence becomes a result the caller can
 * handle. A file handle starts at CreateFileA and ends at CloseHandle. The reason for a failure
 * stays in the thread's last error, so GetLastError must be asked before another call replaces it.
 */
#include "platform/win32/Win32System.h"
#include "platform/win32/NativeHandles.h"
#include "platform/win32/Win32Calls.h"
#include "platform/win32/Win32Libraries.h"

#include "base/Text.h"
#include "platform/win32/UniqueHandle.h"

#include <aclapi.h>
#include <sddl.h>

// The size goes in first, for the system recognises the structure by it. On later Windows the
// numbers are capped by the versions that the program's manifest names.
bool CWin32Version::GetVersionExA(OsVersionInfo* pInfo) {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!::GetVersionExA(&info))
        return false;
    pInfo->dwMajorVersion = info.dwMajorVersion;
    pInfo->dwMinorVersion = info.dwMinorVersion;
    pInfo->dwBuildNumber = info.dwBuildNumber;
    pInfo->dwPlatformId = info.dwPlatformId;
    static_assert(sizeof(pInfo->szCSDVersion) == sizeof(info.szCSDVersion), "same text size");
    CopyMemory(pInfo->szCSDVersion, info.szCSDVersion, sizeof(info.szCSDVersion));
    pInfo->szCSDVersion[sizeof(pInfo->szCSDVersion) - 1] = '\0';
    return true;
}

// False, with both outputs untouched, where the export is missing or fails. For a process not
// under WOW64 the process machine is IMAGE_FILE_MACHINE_UNKNOWN; the native machine is given
// either way.
bool CWin32Version::IsWow64Process2(uint16_t* pProcessMachine, uint16_t* pNativeMachine) {
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    auto pIsWow64Process2 = Kernel32Function<IsWow64Process2Fn>("IsWow64Process2");
    USHORT nProcess = 0, nNative = 0;
    if (pIsWow64Process2 == nullptr ||
        !pIsWow64Process2(::GetCurrentProcess(), &nProcess, &nNative))
        return false;
    *pProcessMachine = nProcess;
    *pNativeMachine = nNative;
    return true;
}

bool CWin32Version::IsWow64Process(bool* pbWow64) {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
    auto pIsWow64Process = Kernel32Function<IsWow64ProcessFn>("IsWow64Process");
    BOOL bWow64 = FALSE;
    if (pIsWow64Process == nullptr || !pIsWow64Process(::GetCurrentProcess(), &bWow64))
        return false;
    *pbWow64 = bWow64 != FALSE;
    return true;
}

// Reads below HKEY_LOCAL_MACHINE. *pcbData is the buffer's capacity going in and the value's size
// coming out, changed only on Ok. A value too large for the buffer gives ValueNotRead.
RegResult CWin32Registry::RegQueryValueExA(const char* pszPath, RegAccess access,
                                           const char* pszValueName, void* pData,
                                           uint32_t* pcbData) {
    CUniqueHKey key;
    REGSAM sam = access == RegAccess::Read ? KEY_READ : KEY_QUERY_VALUE;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszPath, 0, sam, key.Put()) != ERROR_SUCCESS)
        return RegResult::KeyNotOpened;
    DWORD cb = *pcbData;
    if (::RegQueryValueExA(key.Get(), pszValueName, nullptr, nullptr, static_cast<BYTE*>(pData),
                           &cb) != ERROR_SUCCESS)
        return RegResult::ValueNotRead;
    *pcbData = cb;
    return RegResult::Ok;
}

uint32_t CWin32Files::GetModuleFileNameA(char* pBuffer, uint32_t nCapacity) {
    return ::GetModuleFileNameA(nullptr, pBuffer, nCapacity);
}

// Gives the path in the ANSI code page; *pbLossy tells that some character had no form there and
// was replaced, so the text may not name the file. A path cut off at kPathSize returns 0.
uint32_t CWin32Files::GetModuleFileNameW(char* pBuffer, uint32_t nCapacity, bool* pbLossy) {
    WCHAR szWide[kPathSize];
    DWORD nWide = ::GetModuleFileNameW(nullptr, szWide, kPathSize);
    if (nWide == 0 || nWide >= kPathSize)
        return 0;
    // Where the ANSI code page is UTF-8, every character has its form and
    // the system takes neither the flag nor the question.
    bool bUtf8 = ::GetACP() == CP_UTF8;
    BOOL bDefaultUsed = FALSE;
    // Best fit is refused because it would swap in a similar letter without setting bDefaultUsed.
    // The terminator is converted too: 20 ASCII characters go in as 21, come out as 21 bytes, and
    // 20 is returned.
    int n = ::WideCharToMultiByte(CP_ACP, bUtf8 ? 0 : WC_NO_BEST_FIT_CHARS, szWide,
                                  static_cast<int>(nWide) + 1, pBuffer, static_cast<int>(nCapacity),
                                  nullptr, bUtf8 ? nullptr : &bDefaultUsed);
    *pbLossy = bDefaultUsed != FALSE;
    return n > 0 ? static_cast<uint32_t>(n - 1) : 0;
}

// Takes the type before the id, the reverse of the system call. The pointer leads into the loaded
// image and is for reading only.
bool CWin32Files::FindResourceA(uint32_t nType, uint32_t nId, const void** ppData,
                                uint32_t* pcbData) {
    // A resource of the program's own image needs no release.
    HRSRC hInfo = ::FindResourceA(nullptr, MAKEINTRESOURCEA(nId), MAKEINTRESOURCEA(nType));
    HGLOBAL hData = hInfo != nullptr ? ::LoadResource(nullptr, hInfo) : nullptr;
    const void* pData = hData != nullptr ? ::LockResource(hData) : nullptr;
    if (pData == nullptr)
        return false;
    *ppData = pData;
    *pcbData = ::SizeofResource(nullptr, hInfo);
    return true;
}

const char* CWin32Files::GetCommandLineA() {
    return ::GetCommandLineA();
}

bool CWin32Files::GetComputerNameA(char* pBuffer, uint32_t nCapacity) {
    DWORD n = nCapacity;
    return ::GetComputerNameA(pBuffer, &n) != FALSE;
}

bool CWin32Files::GetUserNameA(char* pBuffer, uint32_t nCapacity) {
    DWORD n = nCapacity;
    return ::GetUserNameA(pBuffer, &n) != FALSE;
}

// A buffer that is too small makes the system return the size it needs, terminator included;
// otherwise it returns the length without it. With a capacity of 260, a path of 259 characters
// passes, and one of 260 returns 261 and fails.
bool CWin32Files::GetCurrentDirectoryA(char* pBuffer, uint32_t nCapacity) {
    DWORD n = ::GetCurrentDirectoryA(nCapacity, pBuffer);
    return n != 0 && n < nCapacity;
}

bool CWin32Files::GetSystemDirectoryA(char* pBuffer, uint32_t nCapacity) {
    UINT n = ::GetSystemDirectoryA(pBuffer, nCapacity);
    return n != 0 && n < nCapacity;
}

bool CWin32Files::GetSystemWindowsDirectoryA(char* pBuffer, uint32_t nCapacity) {
    UINT n = ::GetSystemWindowsDirectoryA(pBuffer, nCapacity);
    return n != 0 && n < nCapacity;
}

uint32_t CWin32Files::GetACP() {
    return ::GetACP();
}

bool CWin32Files::GetComputerNameExA(char* pBuffer, uint32_t nCapacity) {
    DWORD n = nCapacity;
    return ::GetComputerNameExA(ComputerNameDnsFullyQualified, pBuffer, &n) != FALSE;
}

// For a local account the domain is the computer's name. The account name is not passed on, but
// the lookup fails without room for it.
bool CWin32Files::GetAccountDomainA(char* pBuffer, uint32_t nCapacity) {
    CTokenUser user;
    char szName[256];
    DWORD nName = sizeof(szName);
    DWORD nDomain = nCapacity;
    SID_NAME_USE use = SidTypeUnknown;
    return user.Read() &&
           ::LookupAccountSidA(nullptr, user.Sid(), szName, &nName, pBuffer, &nDomain, &use);
}

bool CWin32Files::ProcessIdToSessionId(uint32_t* pSessionId) {
    DWORD dwSession = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &dwSession))
        return false;
    *pSessionId = dwSession;
    return true;
}

uint32_t CWin32Files::GetCurrentProcessId() {
    return ::GetCurrentProcessId();
}

uint32_t CWin32Files::GetPrivateProfileStringA(const char* pszSection, const char* pszKey,
                                               const char* pszDefault, char* pDest,
                                               uint32_t nCapacity, const char* pszPath) {
    return ::GetPrivateProfileStringA(pszSection, pszKey, pszDefault, pDest, nCapacity, pszPath);
}

// Failure comes through as INVALID_FILE_ATTRIBUTES, which has all bits set: test for it before
// testing a single attribute.
uint32_t CWin32Files::GetFileAttributesA(const char* pszPath) {
    return ::GetFileAttributesA(pszPath);
}

namespace {
// The DACL of a log an elevated run creates, in the system's own notation:
// protected from its folder's entries; SYSTEM and Administrators full
// control; the account that runs the launcher read. Freed with LocalFree.
PSECURITY_DESCRIPTOR ProtectedLogDescriptor() {
    CTokenUser user;
    char* pszSid = nullptr;
    if (!user.Read() || !::ConvertSidToStringSidA(user.Sid(), &pszSid))
        return nullptr;
    char szSddl[256];
    // For the SID S-1-5-18 the last entry reads (A;;FR;;;S-1-5-18). The result is kept in bOk so
    // that the SID's text is freed whether or not it fitted.
    bool bOk = CTextBuilder(szSddl, sizeof(szSddl))
                   .Add("D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;")
                   .Add(pszSid)
                   .Add(')')
                   .Ok();
    ::LocalFree(pszSid);
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    if (!bOk || !::ConvertStringSecurityDescriptorToSecurityDescriptorA(szSddl, SDDL_REVISION_1,
                                                                        &pDescriptor, nullptr))
        return nullptr;
    return pDescriptor;
}
} // namespace

// Existing and Read need a file that is there; the other ways create one and fail where the name
// is taken, so they never reuse a file.
FileHandle CWin32Files::CreateFileA(const char* pszPath, FileOpen how) {
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
    if (how == FileOpen::NewProtected) {
        // The DACL is given at creation, so the file never exists with inherited access. Without a
        // descriptor nothing is created, rather than a file with default access.
        attributes.lpSecurityDescriptor = ProtectedLogDescriptor();
        if (attributes.lpSecurityDescriptor == nullptr) {
            ::SetLastError(ERROR_INVALID_SECURITY_DESCR);
            return {};
        }
    }
    bool bExisting = how == FileOpen::Existing || how == FileOpen::Read;
    // DELETE is asked for only on a new file, where DeleteFileByHandle needs it. A reader shares
    // writing too, or it could not open a file that a writer still holds. The reparse flag opens a
    // link at the path's end itself, not its target. The SQOS flags let a pipe server behind the
    // path identify the caller but not act as it.
    HANDLE h = ::CreateFileA(
        pszPath,
        how == FileOpen::Read ? GENERIC_READ
                              : GENERIC_READ | GENERIC_WRITE | (bExisting ? 0 : DELETE),
        how == FileOpen::Read ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, &attributes,
        bExisting ? OPEN_EXISTING : CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT |
            SECURITY_IDENTIFICATION,
        nullptr);
    if (attributes.lpSecurityDescriptor != nullptr) {
        // LocalFree may replace the last error, which must still tell why the open failed.
        DWORD dwError = ::GetLastError();
        ::LocalFree(attributes.lpSecurityDescriptor);
        ::SetLastError(dwError);
    }
    return h == INVALID_HANDLE_VALUE ? FileHandle{} : FromNative<FileHandle>(h);
}

bool CWin32Files::DeleteFileByHandle(FileHandle hFile) {
    // Vista and later; FileDispositionInfo is class 4.
    using SetInformationFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
    // The mark is on the open file, not on its path, so a rename in between does not redirect it.
    // The file goes once its last handle closes.
    auto pfn = Kernel32Function<SetInformationFn>("SetFileInformationByHandle");
    BOOLEAN bDelete = TRUE;
    return pfn != nullptr && pfn(ToNative(hFile), 4, &bDelete, sizeof(bDelete));
}

uint32_t CWin32Files::GetLongPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) {
    DWORD n = ::GetLongPathNameA(pszPath, pBuffer, nCapacity);
    return n < nCapacity ? n : 0;
}

uint32_t CWin32Files::GetFileType(FileHandle hFile) {
    return ::GetFileType(ToNative(hFile));
}

bool CWin32Files::IsOwnedByTrustedAccount(FileHandle hFile) {
    PSID pOwner = nullptr;
    // pOwner points into this descriptor, which must therefore outlive the last comparison.
    CUniqueLocal descriptor;
    if (::GetSecurityInfo(
            ToNative(hFile), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner, nullptr, nullptr,
            nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.Put())) != ERROR_SUCCESS ||
        pOwner == nullptr)
        return false;
    if (::IsWellKnownSid(pOwner, WinLocalSystemSid) ||
        ::IsWellKnownSid(pOwner, WinBuiltinAdministratorsSid))
        return true;
    // New files belong to the token's default owner, which can be a group instead of the user, so
    // both are compared.
    CTokenUser own;
    if (own.Read(TokenOwner) && ::EqualSid(pOwner, own.Sid()))
        return true;
    return own.Read(TokenUser) && ::EqualSid(pOwner, own.Sid());
}

bool CWin32Files::GetFileInformationByHandle(FileHandle hFile, FileInformation* pInfo) {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(ToNative(hFile), &info))
        return false;
    pInfo->nAttributes = info.dwFileAttributes;
    pInfo->nLinks = info.nNumberOfLinks;
    pInfo->nSize = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return true;
}

// 0 stands for the end of the file as well as for a failed read.
uint32_t CWin32Files::ReadFile(FileHandle hFile, void* pData, uint32_t nBytes) {
    DWORD dwRead = 0;
    if (!::ReadFile(ToNative(hFile), pData, nBytes, &dwRead, nullptr))
        return 0;
    return dwRead;
}

// The system sets the end at the file pointer, so the pointer moves first. It stays there, and the
// next write continues from the new end.
bool CWin32Files::SetEndOfFile(FileHandle hFile, uint32_t nSize) {
    return SetFilePointer(hFile, nSize) && ::SetEndOfFile(ToNative(hFile)) != FALSE;
}

bool CWin32Files::WriteFile(FileHandle hFile, const void* pData, uint32_t nBytes) {
    DWORD dwWritten = 0;
    return ::WriteFile(ToNative(hFile), pData, nBytes, &dwWritten, nullptr) && dwWritten == nBytes;
}

void CWin32Files::CloseHandle(FileHandle hFile) {
    ::CloseHandle(ToNative(hFile));
}

uint32_t CWin32Files::GetLastError() {
    return ::GetLastError();
}

bool CWin32Files::SetFilePointer(FileHandle hFile, uint32_t nPosition) {
    // With the high part given, the low part counts as unsigned; the new
    // position is the one asked for, or the move failed.
    LONG nHigh = 0;
    return ::SetFilePointer(ToNative(hFile), static_cast<LONG>(nPosition), &nHigh, FILE_BEGIN) ==
           nPosition;
}

uint32_t CWin32Files::GetFullPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) {
    DWORD n = ::GetFullPathNameA(pszPath, nCapacity, pBuffer, nullptr);
    return n < nCapacity ? n : 0;
}

uint32_t CWin32Files::GetFinalPathNameByHandleA(FileHandle hFile, char* pBuffer,
                                                uint32_t nCapacity) {
    // Vista and later; XP has no such call.
    using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
    auto pfn = Kernel32Function<FinalPathFn>("GetFinalPathNameByHandleA");
    if (pfn == nullptr)
        return kNoSuchCall;
    DWORD n = pfn(ToNative(hFile), pBuffer, nCapacity, 0);
    return n < nCapacity ? n : 0;
}

uint32_t CWin32Files::GetFileVersionInfoA(const char* pszPath, void* pData, uint32_t nCapacity) {
    // version.dll is no DLL the system maps itself: imported, or loaded by
    // name, it could be taken from beside the launcher.
    char szDll[kPathSize];
    UINT nSystem = ::GetSystemDirectoryA(szDll, sizeof(szDll));
    if (nSystem == 0 || nSystem >= sizeof(szDll) ||
        !CTextBuilder(szDll + nSystem, sizeof(szDll) - nSystem).Add("\\version.dll").Ok())
        return 0;
    // pSize and pInfo are good only while this holder keeps the DLL loaded.
    CUniqueModule version(::LoadLibraryA(szDll));
    if (!version.IsValid())
        return 0;
    using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    auto pSize = ModuleFunction<SizeFn>(version.Get(), "GetFileVersionInfoSizeA");
    auto pInfo = ModuleFunction<InfoFn>(version.Get(), "GetFileVersionInfoA");
    if (pSize == nullptr || pInfo == nullptr)
        return 0;
    DWORD dwHandle = 0;
    DWORD cb = pSize(pszPath, &dwHandle);
    if (cb == 0 || cb > nCapacity || !pInfo(pszPath, 0, cb, pData))
        return 0;
    return cb;
}

// Asks NextWaitMs before each wait. Answers of 500, 500 and 0 watch a long program for about a
// second, then give LeftRunning; the program runs on, for closing its handle does not end it.
// *pExitCode is written only for Ended.
ProgramRun CWin32Processes::CreateProcessAndWait(const char* pszApplication,
                                                 const char* pszCommandLine,
                                                 const char* pszCurrentDirectory,
                                                 uint32_t* pExitCode, IProgramWait& wait) {
    CUniqueKernelHandle process;
    if (!StartProcess(pszApplication, pszCommandLine, pszCurrentDirectory, process))
        return ProgramRun::NotStarted;
    for (;;) {
        DWORD dwWait = wait.NextWaitMs();
        if (dwWait == 0)
            return ProgramRun::LeftRunning;
        DWORD dwResult = ::WaitForSingleObject(process.Get(), dwWait);
        // A wait that fails cannot wait again, and the exit code of a program
        // that runs on (STILL_ACTIVE, 259) is no code it ended with.
        if (dwResult == WAIT_FAILED)
            return ProgramRun::CodeUnread;
        if (dwResult != WAIT_TIMEOUT)
            break;
    }
    DWORD dwExitCode = 0;
    if (!::GetExitCodeProcess(process.Get(), &dwExitCode))
        return ProgramRun::CodeUnread;
    *pExitCode = dwExitCode;
    return ProgramRun::Ended;
}

// Taken and Abandoned both make the calling thread the owner, which has to release the mutex.
// Abandoned adds that the former owner ended without doing so.
WaitResult CWin32Processes::WaitForMutex(SyncHandle hMutex, uint32_t nMilliseconds) {
    switch (::WaitForSingleObject(ToNative(hMutex), nMilliseconds)) {
    case WAIT_OBJECT_0:
        return WaitResult::Taken;
    case WAIT_ABANDONED:
        return WaitResult::Abandoned;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    default:
        return WaitResult::Failed;
    }
}

void CWin32Processes::ReleaseMutex(SyncHandle hMutex) {
    ::ReleaseMutex(ToNative(hMutex));
}

// Closing the handle does not release the mutex: the thread that holds it calls ReleaseMutex
// first.
void CWin32Processes::CloseMutex(SyncHandle hMutex) {
    ::CloseHandle(ToNative(hMutex));
}

uint32_t CWin32Processes::SetErrorMode(uint32_t nMode) {
    return ::SetErrorMode(nMode);
}

int CWin32MessageBoxes::MessageBoxA(WindowHandle hOwner, const char* pszText,
                                    const char* pszCaption, uint32_t uType) {
    LoadCommonControls();
    return ::MessageBoxA(ToNative<HWND>(hOwner), pszText, pszCaption, uType);
}

void CWin32Clock::Sleep(uint32_t nMilliseconds) {
    ::Sleep(nMilliseconds);
}

// Wraps to 0 after about 49.7 days. An unsigned difference stays right across the wrap: 5 -
// 0xFFFFFFFB is 10.
uint32_t CWin32Clock::GetTickCount() {
    return ::GetTickCount();
}

void CWin32Clock::GetLocalTime(LocalTime* pTime) {
    SYSTEMTIME st = {};
    ::GetLocalTime(&st);
    // The bias the system applies now: standard or daylight time, or none
    // known.
    TIME_ZONE_INFORMATION tz = {};
    DWORD dwZone = ::GetTimeZoneInformation(&tz);
    // The bias is UTC minus local time in minutes, and the stored field is its negative. Bias -60
    // with DaylightBias -60 gives -120 in summer, stored as 120. A zone without daylight rules
    // uses Bias alone, and a failed query gives 0.
    LONG nBias = dwZone == TIME_ZONE_ID_INVALID ? 0
                 : dwZone == TIME_ZONE_ID_DAYLIGHT
                     ? tz.Bias + tz.DaylightBias
                     : tz.Bias + (dwZone == TIME_ZONE_ID_STANDARD ? tz.StandardBias : 0);
    *pTime = {st.wYear,
              st.wMonth,
              st.wDay,
              st.wHour,
              st.wMinute,
              st.wSecond,
              static_cast<int32_t>(-nBias)};
}
