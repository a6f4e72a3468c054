#pragma once
// The narrow interfaces through which the launcher's decisions reach the
// system. Each operation is named after the system call it stands for, with
// its A suffix (so the Win32 headers' A/W macros cannot rename it), and
// carries only what the decision needs of it. The Win32 build translates them
// to the real calls; the simulated machine answers them for the host tests.
#include "platform/DevicePorts.h"
#include "platform/HandleTypes.h"

#include <cstdint>

// What GetVersionExA reports of the running system.
struct OsVersionInfo {
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char szCSDVersion[128];
};
constexpr uint32_t kPlatformWin32Nt = 2;            // VER_PLATFORM_WIN32_NT
constexpr uint16_t kImageFileMachineI386 = 0x014C;  // IMAGE_FILE_MACHINE_I386
constexpr uint16_t kImageFileMachineAmd64 = 0x8664; // IMAGE_FILE_MACHINE_AMD64
constexpr uint16_t kImageFileMachineArm64 = 0xAA64; // IMAGE_FILE_MACHINE_ARM64

class IVersionPort {
  public:
    // GetVersionExA: false when the query fails.
    virtual bool GetVersionExA(OsVersionInfo* pInfo) = 0;
    // IsWow64Process2 of the launcher's own process, looked up at run time:
    // false where the system has none (XP to early 10) or the call fails;
    // otherwise the IMAGE_FILE_MACHINE_* values of the process (unknown, 0,
    // outside WOW64) and of the machine.
    virtual bool IsWow64Process2(uint16_t* pProcessMachine, uint16_t* pNativeMachine) = 0;
    // IsWow64Process of the launcher's own process, looked up at run time:
    // false where the system has none (before XP SP2) or the call fails;
    // otherwise whether the process runs under WOW64.
    virtual bool IsWow64Process(bool* pbWow64) = 0;

  protected:
    ~IVersionPort() = default;
};

enum class RegAccess { QueryValue, Read }; // KEY_QUERY_VALUE, KEY_READ
enum class RegResult { Ok, KeyNotOpened, ValueNotRead };

class IRegistryPort {
  public:
    // RegOpenKeyExA under HKEY_LOCAL_MACHINE with the access, this query of
    // one value into the buffer, RegCloseKey. *pcbData is the buffer's size
    // on entry and the data's size after a successful read. A value longer
    // than the buffer is not read. Paths are opened as written, in no
    // particular registry view.
    virtual RegResult RegQueryValueExA(const char* pszPath, RegAccess access,
                                       const char* pszValueName, void* pData,
                                       uint32_t* pcbData) = 0;

  protected:
    ~IRegistryPort() = default;
};

class IModulePort {
  public:
    // GetModuleFileNameA of the launcher itself. Returns the length of the
    // path; a result of nCapacity or more means the path did not fit and the
    // buffer holds no usable text. 0 on failure.
    virtual uint32_t GetModuleFileNameA(char* pBuffer, uint32_t nCapacity) = 0;
    // GetModuleFileNameW of the launcher itself, then WideCharToMultiByte
    // into the ANSI code page with WC_NO_BEST_FIT_CHARS: the length of the
    // path in the code page, 0 on failure or when it does not fit.
    // *pbLossy: a character of the path has no form in the code page, so the
    // default character stands in for it (GetModuleFileNameA would give a
    // look-alike instead: a full-width backslash becomes a backslash).
    virtual uint32_t GetModuleFileNameW(char* pBuffer, uint32_t nCapacity, bool* pbLossy) = 0;
    // FindResourceA, LoadResource, LockResource and SizeofResource of a
    // resource of the launcher itself: its bytes, which stay as long as the
    // process. False when there is none.
    virtual bool FindResourceA(uint32_t nType, uint32_t nId, const void** ppData,
                               uint32_t* pcbData) = 0;
    // GetCommandLineA: the launcher's command line as the system holds it.
    virtual const char* GetCommandLineA() = 0;
    // GetComputerNameA, GetUserNameA (the account the process runs as) and
    // GetCurrentDirectoryA: false when the call fails or the text does not
    // fit the buffer. GetACP: the ANSI code page.
    virtual bool GetComputerNameA(char* pBuffer, uint32_t nCapacity) = 0;
    virtual bool GetUserNameA(char* pBuffer, uint32_t nCapacity) = 0;
    virtual bool GetCurrentDirectoryA(char* pBuffer, uint32_t nCapacity) = 0;
    // GetSystemDirectoryA and GetSystemWindowsDirectoryA: false when the call
    // fails or the path does not fit the buffer.
    virtual bool GetSystemDirectoryA(char* pBuffer, uint32_t nCapacity) = 0;
    virtual bool GetSystemWindowsDirectoryA(char* pBuffer, uint32_t nCapacity) = 0;
    virtual uint32_t GetACP() = 0;
    // GetComputerNameExA of ComputerNameDnsFullyQualified, and the domain of
    // the process token's user as LookupAccountSidA names it: false when
    // the call fails or the text does not fit.
    virtual bool GetComputerNameExA(char* pBuffer, uint32_t nCapacity) = 0;
    virtual bool GetAccountDomainA(char* pBuffer, uint32_t nCapacity) = 0;
    // ProcessIdToSessionId of GetCurrentProcessId: false when it fails.
    virtual bool ProcessIdToSessionId(uint32_t* pSessionId) = 0;
    virtual uint32_t GetCurrentProcessId() = 0;

  protected:
    ~IModulePort() = default;
};

class IProfilePort {
  public:
    // GetPrivateProfileStringA: the value of the key in the section, cut to
    // nCapacity - 1 characters and zero-terminated, or the default when the
    // file, the section or the key is missing. Returns the length copied.
    virtual uint32_t GetPrivateProfileStringA(const char* pszSection, const char* pszKey,
                                              const char* pszDefault, char* pDest,
                                              uint32_t nCapacity, const char* pszPath) = 0;

  protected:
    ~IProfilePort() = default;
};

// What GetFileAttributesA reports of a path.
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF; // INVALID_FILE_ATTRIBUTES
constexpr uint32_t kFileAttributeDirectory = 0x10;      // FILE_ATTRIBUTE_DIRECTORY

constexpr uint32_t kFileTypeDisk = 1;           // FILE_TYPE_DISK
constexpr uint32_t kErrorSharingViolation = 32; // ERROR_SHARING_VIOLATION
// What GetFinalPathNameByHandleA answers where the system lacks the call.
constexpr uint32_t kNoSuchCall = 0xFFFFFFFF;
constexpr uint32_t kFileAttributeReparsePoint = 0x400; // FILE_ATTRIBUTE_REPARSE_POINT
constexpr uint32_t kResourceTypeVersion = 16;          // RT_VERSION
constexpr uint32_t kVersionResourceId = 1;             // VS_VERSION_INFO

// What GetFileInformationByHandle reports of an open file.
struct FileInformation {
    uint32_t nAttributes;
    uint32_t nLinks;
    uint64_t nSize;
};

// How CreateFileA opens a file: always GENERIC_READ | GENERIC_WRITE,
// FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT (a
// reparse point is opened itself, not its target) | SECURITY_SQOS_PRESENT |
// SECURITY_IDENTIFICATION (the server of a named pipe cannot act as the
// caller).
enum class FileOpen {
    Existing,     // OPEN_EXISTING: nothing of the file changes
    New,          // CREATE_NEW, with DELETE access too, the folder's ACL inherited
    NewProtected, // CREATE_NEW, with DELETE access too, and a DACL of its own:
                  // SYSTEM and Administrators full control, the token's user read
    Read,         // OPEN_EXISTING with GENERIC_READ only and FILE_SHARE_READ |
                  // FILE_SHARE_WRITE, as the profile reader opens its file: what
                  // this cannot open, GetPrivateProfileStringA cannot read
};
constexpr uint32_t kErrorFileNotFound = 2; // ERROR_FILE_NOT_FOUND
constexpr uint32_t kErrorFileExists = 80;  // ERROR_FILE_EXISTS

class IFilePort {
  public:
    // GetFileAttributesA: the attributes of the file or folder, or
    // kInvalidFileAttributes when there is none or it cannot be looked at.
    virtual uint32_t GetFileAttributesA(const char* pszPath) = 0;
    // CreateFileA of the file as it is, or of a new empty one (FileOpen),
    // with the caller's rights. 0 on failure, with the error for
    // GetLastError; the caller closes the handle.
    virtual FileHandle CreateFileA(const char* pszPath, FileOpen how) = 0;
    // SetFileInformationByHandle of FileDispositionInfo on a file opened as
    // new: the file goes when its handle closes. False where the system
    // lacks the call (before Vista) or refuses.
    virtual bool DeleteFileByHandle(FileHandle hFile) = 0;
    // GetLongPathNameA: the length of the path with every 8.3 name in its
    // long form; 0 when the call fails (a name that is not there) or the
    // path does not fit the buffer.
    virtual uint32_t GetLongPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) = 0;
    // GetFileType: kFileTypeDisk for a file on a disk.
    virtual uint32_t GetFileType(FileHandle hFile) = 0;
    // GetFileInformationByHandle: false when the system cannot tell.
    virtual bool GetFileInformationByHandle(FileHandle hFile, FileInformation* pInfo) = 0;
    // GetSecurityInfo's owner of the open file: true for SYSTEM, the
    // Administrators group, the owner this process's own new files get (its
    // token's TokenOwner: Administrators for an elevated run from Vista on,
    // the account itself on XP, where "object creator" is the default for
    // administrators) and the process's own account (under Wine every file
    // is the Unix user's); false for any other account's, and when the owner
    // cannot be read.
    virtual bool IsOwnedByTrustedAccount(FileHandle hFile) = 0;
    // ReadFile from the file's position: the number of bytes read, 0 on
    // failure or at the end.
    virtual uint32_t ReadFile(FileHandle hFile, void* pData, uint32_t nBytes) = 0;
    // SetFilePointer to nSize from the start, then SetEndOfFile: the file
    // ends there and the next write goes there.
    virtual bool SetEndOfFile(FileHandle hFile, uint32_t nSize) = 0;
    // WriteFile of all the bytes at the file's position; false unless every
    // byte was written (some may have been).
    virtual bool WriteFile(FileHandle hFile, const void* pData, uint32_t nBytes) = 0;
    virtual void CloseHandle(FileHandle hFile) = 0;
    // GetLastError after a CreateFileA that failed.
    virtual uint32_t GetLastError() = 0;
    // SetFilePointer to nPosition from the start; nothing else changes.
    virtual bool SetFilePointer(FileHandle hFile, uint32_t nPosition) = 0;
    // GetFullPathNameA: the length of the full path; 0 when the call fails or
    // the path does not fit the buffer.
    virtual uint32_t GetFullPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) = 0;
    // GetFinalPathNameByHandleA with FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
    // ("\\?\C:\..."), looked up at run time: the length; 0 when the call
    // fails or the path does not fit; kNoSuchCall where the system lacks it
    // (before Vista).
    virtual uint32_t GetFinalPathNameByHandleA(FileHandle hFile, char* pBuffer,
                                               uint32_t nCapacity) = 0;
    // GetFileVersionInfoSizeA and GetFileVersionInfoA of the file, from
    // version.dll loaded at run time from System32 by its full path: the
    // size of the version information, copied into the buffer; 0 when the
    // file has none, cannot be read, or its information does not fit.
    virtual uint32_t GetFileVersionInfoA(const char* pszPath, void* pData, uint32_t nCapacity) = 0;

  protected:
    ~IFilePort() = default;
};

// The longest command line the launcher hands to the system: that of the
// device-removal helper, which carries every recorded prefix.
constexpr uint32_t kLongestCommandLine = 4096;

// Asked between the waits for a started program how long to wait next.
class IProgramWait {
  public:
    // Milliseconds to wait for the program's end before asking again; 0 to
    // wait no longer and leave it running.
    virtual uint32_t NextWaitMs() = 0;

  protected:
    ~IProgramWait() = default;
};

// CodeUnread: the program was started, but its end could not be waited for
// or its exit code not read (WaitForSingleObject or GetExitCodeProcess
// failed): what it did is unknown.
enum class ProgramRun { NotStarted, Ended, LeftRunning, CodeUnread };

enum class WaitResult { Taken, Abandoned, TimedOut, Failed };

class IProcessPort {
  public:
    // CreateProcessA with the program's full path as the application name,
    // the command line as given (at most kLongestCommandLine - 1 characters)
    // and the current directory (the launcher's own when null), no inherited
    // handles, no creation flags, the launcher's environment; then
    // WaitForSingleObject for as long as the wait asks each time, and GetExitCodeProcess once it
    // has ended: its code goes to *pExitCode. NotStarted when the process
    // could not be started; LeftRunning when the wait asked for no more;
    // CodeUnread when either call failed.
    virtual ProgramRun CreateProcessAndWait(const char* pszApplication, const char* pszCommandLine,
                                            const char* pszCurrentDirectory, uint32_t* pExitCode,
                                            IProgramWait& wait) = 0;
    // CreateMutexA, not owned, with a DACL of its own (SYSTEM and
    // Administrators all access, no one else): 0 on failure, as for a name
    // another object of another kind holds, or a mutex this account may not
    // open.
    virtual SyncHandle CreateMutexA(const char* pszName) = 0;
    // The same mutex as pszAlias\pszName in the private namespace pszAlias,
    // whose boundary descriptor holds the Administrators group
    // (CreateBoundaryDescriptorW, AddSIDToBoundaryDescriptor,
    // CreatePrivateNamespaceW, or OpenPrivateNamespaceW where it exists, all
    // looked up at run time); the namespace stays open while the port lives.
    // 0 on failure; *pbNoSuchCall where the system lacks one of the calls
    // (XP; Wine 8 has only CreateBoundaryDescriptorW).
    virtual SyncHandle CreateMutexInPrivateNamespaceA(const char* pszAlias, const char* pszName,
                                                      bool* pbNoSuchCall) = 0;
    // WaitForSingleObject on the mutex: Taken (WAIT_OBJECT_0), Abandoned
    // (WAIT_ABANDONED: its owner ended without releasing it; the caller owns
    // it now), TimedOut or Failed.
    virtual WaitResult WaitForMutex(SyncHandle hMutex, uint32_t nMilliseconds) = 0;
    virtual void ReleaseMutex(SyncHandle hMutex) = 0;
    virtual void CloseMutex(SyncHandle hMutex) = 0;
    // SetErrorMode of the launcher, which every process it starts inherits;
    // returns the mode before.
    virtual uint32_t SetErrorMode(uint32_t nMode) = 0;

  protected:
    ~IProcessPort() = default;
};

// SetErrorMode flags: the system ends a program whose disk, DLL or code
// fails instead of asking someone at the screen.
constexpr uint32_t kSemFailCriticalErrors = 0x0001; // SEM_FAILCRITICALERRORS
constexpr uint32_t kSemNoGpFaultErrorBox = 0x0002;  // SEM_NOGPFAULTERRORBOX
constexpr uint32_t kSemNoOpenFileErrorBox = 0x8000; // SEM_NOOPENFILEERRORBOX

// MessageBoxA types and answers used by the launcher.
constexpr uint32_t kMbOk = 0x00000000;
constexpr uint32_t kMbOkCancel = 0x00000001;
constexpr uint32_t kMbIconWarning = 0x00000030;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

class IMessageBoxPort {
  public:
    // MessageBoxA: modal, returns the button the user chose.
    virtual int MessageBoxA(WindowHandle hOwner, const char* pszText, const char* pszCaption,
                            uint32_t uType) = 0;

  protected:
    ~IMessageBoxPort() = default;
};

// A local date and time; nUtcOffsetMinutes is local time minus UTC.
struct LocalTime {
    uint16_t nYear, nMonth, nDay, nHour, nMinute, nSecond;
    int32_t nUtcOffsetMinutes;
};

class IClockPort {
  public:
    virtual void Sleep(uint32_t nMilliseconds) = 0;
    // GetTickCount: milliseconds since the system started, wrapping at 2^32.
    virtual uint32_t GetTickCount() = 0;
    // GetLocalTime, with the offset of local time from UTC at this moment.
    virtual void GetLocalTime(LocalTime* pTime) = 0;

  protected:
    ~IClockPort() = default;
};

// The ports of the end of a run (platform/WindowPorts.h).
class IShellPort;
class IWindowPort;
class IPaintPort;
class IDialogHostPort;
class ISecurityPort;

// Every port the core may use, handed to the application object once.
struct Platform {
    IVersionPort& version;
    IRegistryPort& registry;
    IModulePort& module;
    IProfilePort& profile;
    IFilePort& files;
    IProcessPort& process;
    IMessageBoxPort& messages;
    IClockPort& clock;
    IDeviceSetupPort& devices;
    IMemoryPort& memory;
    IComPort& com;
    IDeviceEnumPort& deviceEnum;
    IShellPort& shell;
    IWindowPort& windows;
    IPaintPort& paint;
    IDialogHostPort& dialogs;
    ISecurityPort& security;
};

// The same ports with the message boxes taken by another.
inline Platform WithMessageBoxes(const Platform& p, IMessageBoxPort& messages) {
    return Platform{p.version, p.registry, p.module,  p.profile, p.files,   p.process,
                    messages,  p.clock,    p.devices, p.memory,  p.com,     p.deviceEnum,
                    p.shell,   p.windows,  p.paint,   p.dialogs, p.security};
}
