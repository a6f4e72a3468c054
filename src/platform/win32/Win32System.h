/*
 * Declares the classes through which the core reaches the system's version, registry, files,
 * processes, message boxes and clock. WinMain builds one object of each on its stack, gathers them
 * in a Platform and attaches that to the application before InitInstance runs, so they stay alive
 * for the whole run. Text goes out through buffers the caller owns, each passed with its capacity.
 * File and mutex handles go back to the caller, who ends them with CloseHandle or CloseMutex of
 * the same adapter.
 */
#pragma once
// Adapters of the launcher's ports to the real system. They translate calls
// and own what the calls hand out; every decision stays in the core.
#include "platform/Ports.h"
#include "platform/win32/Win32Lock.h"

class CWin32Version : public IVersionPort {
  public:
    bool GetVersionExA(OsVersionInfo* pInfo) override;
    // Came with Windows 10. It names the machine types, where the older IsWow64Process below
    // answers only yes or no.
    bool IsWow64Process2(uint16_t* pProcessMachine, uint16_t* pNativeMachine) override;
    bool IsWow64Process(bool* pbWow64) override;
};

class CWin32Registry : public IRegistryPort {
  public:
    // Takes the key's path and not an open key, so the caller has no key handle to close.
    RegResult RegQueryValueExA(const char* pszPath, RegAccess access, const char* pszValueName,
                               void* pData, uint32_t* pcbData) override;
};

// One object serves three ports, so WinMain lists it three times in the Platform. It declares no
// fields, so the three views share no state here.
class CWin32Files : public IModulePort, public IProfilePort, public IFilePort {
  public:
    uint32_t GetModuleFileNameA(char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetModuleFileNameW(char* pBuffer, uint32_t nCapacity, bool* pbLossy) override;
    bool FindResourceA(uint32_t nType, uint32_t nId, const void** ppData,
                       uint32_t* pcbData) override;
    const char* GetCommandLineA() override;
    bool GetComputerNameA(char* pBuffer, uint32_t nCapacity) override;
    bool GetUserNameA(char* pBuffer, uint32_t nCapacity) override;
    bool GetCurrentDirectoryA(char* pBuffer, uint32_t nCapacity) override;
    bool GetSystemDirectoryA(char* pBuffer, uint32_t nCapacity) override;
    bool GetSystemWindowsDirectoryA(char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetACP() override;
    bool GetComputerNameExA(char* pBuffer, uint32_t nCapacity) override;
    bool GetAccountDomainA(char* pBuffer, uint32_t nCapacity) override;
    bool ProcessIdToSessionId(uint32_t* pSessionId) override;
    uint32_t GetCurrentProcessId() override;
    uint32_t GetPrivateProfileStringA(const char* pszSection, const char* pszKey,
                                      const char* pszDefault, char* pDest, uint32_t nCapacity,
                                      const char* pszPath) override;
    uint32_t GetFileAttributesA(const char* pszPath) override;
    FileHandle CreateFileA(const char* pszPath, FileOpen how) override;
    bool DeleteFileByHandle(FileHandle hFile) override;
    uint32_t GetLongPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetFileType(FileHandle hFile) override;
    bool IsOwnedByTrustedAccount(FileHandle hFile) override;
    bool GetFileInformationByHandle(FileHandle hFile, FileInformation* pInfo) override;
    uint32_t ReadFile(FileHandle hFile, void* pData, uint32_t nBytes) override;
    // Win32's own call has no size parameter and cuts the file at its current position; here the
    // caller names the size.
    bool SetEndOfFile(FileHandle hFile, uint32_t nSize) override;
    bool WriteFile(FileHandle hFile, const void* pData, uint32_t nBytes) override;
    void CloseHandle(FileHandle hFile) override;
    // The system keeps one error code per thread and later calls may overwrite it, so ask right
    // after the call that failed.
    uint32_t GetLastError() override;
    bool SetFilePointer(FileHandle hFile, uint32_t nPosition) override;
    uint32_t GetFullPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetFinalPathNameByHandleA(FileHandle hFile, char* pBuffer,
                                       uint32_t nCapacity) override;
    uint32_t GetFileVersionInfoA(const char* pszPath, void* pData, uint32_t nCapacity) override;
};

class CWin32Processes : public IProcessPort {
  public:
    // No process handle comes back: the outcome is the returned ProgramRun, and the exit code goes
    // through pExitCode.
    ProgramRun CreateProcessAndWait(const char* pszApplication, const char* pszCommandLine,
                                    const char* pszCurrentDirectory, uint32_t* pExitCode,
                                    IProgramWait& wait) override;
    SyncHandle CreateMutexA(const char* pszName) override;
    SyncHandle CreateMutexInPrivateNamespaceA(const char* pszAlias, const char* pszName,
                                              bool* pbNoSuchCall) override;
    WaitResult WaitForMutex(SyncHandle hMutex, uint32_t nMilliseconds) override;
    // A Win32 mutex belongs to the thread whose wait got it, so that same thread must release it.
    void ReleaseMutex(SyncHandle hMutex) override;
    void CloseMutex(SyncHandle hMutex) override;
    // The mode holds for the whole process, and child processes inherit it by default.
    uint32_t SetErrorMode(uint32_t nMode) override;

  private:
    // Open while the process may hold the lock: declared before nothing
    // that holds a mutex in it, and closed at the process's end.
    CUniquePrivateNamespace m_namespace;
};

class CWin32MessageBoxes : public IMessageBoxPort {
  public:
    int MessageBoxA(WindowHandle hOwner, const char* pszText, const char* pszCaption,
                    uint32_t uType) override;
};

class CWin32Clock : public IClockPort {
  public:
    void Sleep(uint32_t nMilliseconds) override;
    // Wraps to 0 after 49.7 days: compare two readings by their unsigned difference, as
    // RunDeadline does.
    uint32_t GetTickCount() override;
    void GetLocalTime(LocalTime* pTime) override;
};
