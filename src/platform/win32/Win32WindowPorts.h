/*
 * Declares the classes that start and follow other processes, reach windows, paint, run the modal
 * dialog and ask for a restart. WinMain creates one of each and passes them on in the Platform.
 * None has fields, so what one call opens travels through the caller as a handle or a PaintContext
 * and has to come back to the matching close or end call.
 */
#pragma once
// Adapters of the ports of the end of a run: shell, windows, painting, the
// modal dialog and the restart request. They translate; the core decides.
#include "platform/WindowPorts.h"

class CWin32Shell : public IShellPort {
  public:
    bool ShellExecuteExA(const char* pszVerb, const char* pszFile, const char* pszParameters,
                         int nShow, ProcessHandle* phProcess) override;
    bool CreateProcessA(const char* pszApplication, const char* pszCommandLine,
                        const char* pszCurrentDirectory, ProcessHandle* phProcess) override;
    bool HasProcessEnded(ProcessHandle hProcess) override;
    void CloseProcess(ProcessHandle hProcess) override;
    // May fail where the system lacks the call; CProcessTree then watches the installer alone and
    // does not look for its children.
    bool GetProcessId(ProcessHandle hProcess, uint32_t* pProcessId) override;
    // CProcessTree compares creation times to tell a real child from one whose recorded parent
    // identifier has been reused.
    bool GetProcessTimes(ProcessHandle hProcess, uint64_t* pCreationTime) override;
    // For a process still running the system gives 259 (STILL_ACTIVE), so CProcessTree asks only
    // after it has seen the end.
    bool GetExitCodeProcess(ProcessHandle hProcess, uint32_t* pExitCode) override;
    // The identifier may have passed to another process since the snapshot, so CProcessTree checks
    // what it opened before keeping it.
    ProcessHandle OpenProcess(uint32_t nProcessId) override;
    SnapshotHandle CreateToolhelp32Snapshot() override;
    // Starts the walk from the beginning, also on a snapshot already walked: TakeInChildren goes
    // through the same one twice.
    bool Process32First(SnapshotHandle hSnapshot, ProcessEntry* pEntry) override;
    bool Process32Next(SnapshotHandle hSnapshot, ProcessEntry* pEntry) override;
    void CloseSnapshot(SnapshotHandle hSnapshot) override;
};

class CWin32Windows : public IWindowPort {
  public:
    WindowHandle GetDesktopWindow() override;
    WindowHandle FindWindowExA(WindowHandle hParent, WindowHandle hAfter,
                               const char* pszClass) override;
    WindowHandle GetWindow(WindowHandle hWnd, WindowRelation relation) override;
    int GetClassNameA(WindowHandle hWnd, char* pBuffer, int nCapacity) override;
    int32_t GetWindowLongA(WindowHandle hWnd, int nIndex) override;
    bool PostMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                      intptr_t lParam) override;
    intptr_t SendMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                          intptr_t lParam) override;
    bool ShowWindow(WindowHandle hWnd, int nCmdShow) override;
    bool IsIconic(WindowHandle hWnd) override;
    bool GetClientRect(WindowHandle hWnd, WindowRect* pRect) override;
    bool SetTimer(WindowHandle hWnd, uintptr_t nIdEvent, uint32_t nElapse) override;
    bool KillTimer(WindowHandle hWnd, uintptr_t nIdEvent) override;
    bool GetUserObjectInformationA(uint32_t* pFlags) override;
    // Gives the process's identifier, not the thread's that Win32 returns.
    uint32_t GetWindowThreadProcessId(WindowHandle hWnd) override;
};

class CWin32Paint : public IPaintPort {
  public:
    IconHandle LoadIconA(uint32_t nResourceId) override;
    void BeginPaint(WindowHandle hWnd, PaintContext* pContext) override;
    void EndPaint(WindowHandle hWnd, const PaintContext* pContext) override;
    int GetSystemMetrics(int nIndex) override;
    bool DrawIcon(DeviceContext hdc, int x, int y, IconHandle hIcon) override;
};

class CWin32DialogHost : public IDialogHostPort {
  public:
    // Modal: the system call returns only once the dialog has been ended, with the result given to
    // EndDialog.
    int DialogBoxParamA(uint32_t nTemplateId, WindowHandle hParent, CDialog& dialog) override;
    bool EndDialog(WindowHandle hDlg, int nResult) override;
};

class CWin32Security : public ISecurityPort {
  public:
    TokenHandle OpenProcessToken(uint32_t nDesiredAccess) override;
    void CloseToken(TokenHandle hToken) override;
    // Turns the privilege's name into the identifier that AdjustTokenPrivileges needs, so it comes
    // first.
    bool LookupPrivilegeValueA(const char* pszName, PrivilegeLuid* pLuid) override;
    bool AdjustTokenPrivileges(TokenHandle hToken, const PrivilegeLuid& luid,
                               uint32_t nAttributes) override;
    bool ExitWindowsEx(uint32_t nFlags, uint32_t nReason) override;
    bool GetTokenElevation(TokenHandle hToken, bool* pElevated) override;
    bool CheckTokenMembership(bool* pMember) override;
};
