#pragma once
// The ports of the end of a run: the shell's open operation and the processes
// it leaves running, windows and timers, painting, the modal dialog host and
// the restart request. Like the others, each operation is named after the
// system call it stands for.
#include "platform/Ports.h"

#include <cstddef>

// Window messages the launcher sends, posts or handles.
constexpr uint32_t kWmPaint = 0x000F;
constexpr uint32_t kWmIconEraseBkgnd = 0x0027;
constexpr uint32_t kWmQueryDragIcon = 0x0037;
constexpr uint32_t kWmSetIcon = 0x0080;
constexpr uint32_t kWmInitDialog = 0x0110;
constexpr uint32_t kWmCommand = 0x0111;
constexpr uint32_t kWmTimer = 0x0113;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uintptr_t kIconSmall = 0; // ICON_SMALL
constexpr uintptr_t kIconBig = 1;   // ICON_BIG
constexpr uintptr_t kMkLButton = 0x0001;

constexpr int kGwlId = -12; // GWL_ID

// ShowWindow commands.
constexpr int kSwHide = 0;
constexpr int kSwShow = 5;

// What Process32First and Process32Next report of a process: its name is
// the executable's file name, as the system gives it (MAX_PATH at most).
constexpr size_t kExeFileSize = 260;
struct ProcessEntry {
    uint32_t th32ProcessID;
    uint32_t th32ParentProcessID;
    char szExeFile[kExeFileSize];
};

class IShellPort {
  public:
    // ShellExecuteExA with SEE_MASK_NOCLOSEPROCESS and SEE_MASK_FLAG_NO_UI:
    // no owner window, the verb, the file, the parameters (none when null), no
    // working directory and the show state. True when the file was opened.
    // *phProcess receives the process that the system started for it, or 0
    // when none came back (a document handed to a running program, say); a
    // nonzero handle belongs to the caller, who closes it.
    virtual bool ShellExecuteExA(const char* pszVerb, const char* pszFile,
                                 const char* pszParameters, int nShow,
                                 ProcessHandle* phProcess) = 0;
    // CreateProcessA with the program's full path as the application name,
    // the command line as given and the current directory, no inherited
    // handles, no creation flags; not waited for. True when it started, with
    // its process in *phProcess, which the caller closes with CloseProcess.
    virtual bool CreateProcessA(const char* pszApplication, const char* pszCommandLine,
                                const char* pszCurrentDirectory, ProcessHandle* phProcess) = 0;
    // WaitForSingleObject with no wait: false only while the process runs.
    virtual bool HasProcessEnded(ProcessHandle hProcess) = 0;
    // CloseHandle of a process handle that ShellExecuteExA or OpenProcess
    // returned.
    virtual void CloseProcess(ProcessHandle hProcess) = 0;

    // GetProcessId, looked up at run time: false where the system lacks it
    // (XP before SP1) or it fails.
    virtual bool GetProcessId(ProcessHandle hProcess, uint32_t* pProcessId) = 0;
    // GetProcessTimes, of which only the creation time is wanted: 100-ns
    // intervals since 1601 (a FILETIME as one number).
    virtual bool GetProcessTimes(ProcessHandle hProcess, uint64_t* pCreationTime) = 0;
    // GetExitCodeProcess of a process that has ended: false when it cannot
    // be read.
    virtual bool GetExitCodeProcess(ProcessHandle hProcess, uint32_t* pExitCode) = 0;
    // OpenProcess with SYNCHRONIZE and PROCESS_QUERY_INFORMATION, what
    // HasProcessEnded and GetProcessTimes need, not inheritable: 0 on
    // failure. The caller closes the handle with CloseProcess.
    virtual ProcessHandle OpenProcess(uint32_t nProcessId) = 0;
    // CreateToolhelp32Snapshot of the processes (TH32CS_SNAPPROCESS): 0 on
    // failure. The caller closes it with CloseSnapshot.
    virtual SnapshotHandle CreateToolhelp32Snapshot() = 0;
    // Process32First and Process32Next (the ANSI pair carries no suffix):
    // false past the last process or on failure.
    virtual bool Process32First(SnapshotHandle hSnapshot, ProcessEntry* pEntry) = 0;
    virtual bool Process32Next(SnapshotHandle hSnapshot, ProcessEntry* pEntry) = 0;
    // CloseHandle of a snapshot.
    virtual void CloseSnapshot(SnapshotHandle hSnapshot) = 0;

  protected:
    ~IShellPort() = default;
};

// The relations of GetWindow that the launcher follows.
enum class WindowRelation { Child, Last }; // GW_CHILD, GW_HWNDLAST

struct WindowRect {
    int32_t left, top, right, bottom;
};

class IWindowPort {
  public:
    virtual WindowHandle GetDesktopWindow() = 0;
    // FindWindowExA without a title: the next direct child of the parent of
    // the class, after hAfter in Z-order (from the top when 0); 0 at the end.
    virtual WindowHandle FindWindowExA(WindowHandle hParent, WindowHandle hAfter,
                                       const char* pszClass) = 0;
    // GetWindow: 0 when the relation leads nowhere.
    virtual WindowHandle GetWindow(WindowHandle hWnd, WindowRelation relation) = 0;
    // GetClassNameA: the class name cut to nCapacity - 1 characters and
    // zero-terminated; returns its length, 0 on failure.
    virtual int GetClassNameA(WindowHandle hWnd, char* pBuffer, int nCapacity) = 0;
    // GetWindowLongA; with kGwlId the control identifier of a child.
    virtual int32_t GetWindowLongA(WindowHandle hWnd, int nIndex) = 0;
    // GetWindowThreadProcessId: the process that created the window; 0 when
    // there is no such window.
    virtual uint32_t GetWindowThreadProcessId(WindowHandle hWnd) = 0;
    virtual bool PostMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                              intptr_t lParam) = 0;
    virtual intptr_t SendMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                                  intptr_t lParam) = 0;
    virtual bool ShowWindow(WindowHandle hWnd, int nCmdShow) = 0;
    virtual bool IsIconic(WindowHandle hWnd) = 0;
    virtual bool GetClientRect(WindowHandle hWnd, WindowRect* pRect) = 0;
    // SetTimer without a callback: WM_TIMER with the identifier every period.
    virtual bool SetTimer(WindowHandle hWnd, uintptr_t nIdEvent, uint32_t nElapse) = 0;
    virtual bool KillTimer(WindowHandle hWnd, uintptr_t nIdEvent) = 0;
    // GetProcessWindowStation, then GetUserObjectInformationA with UOI_FLAGS:
    // the flags of the launcher's window station; false when they cannot be
    // read.
    virtual bool GetUserObjectInformationA(uint32_t* pFlags) = 0;

  protected:
    ~IWindowPort() = default;
};

// What BeginPaint hands out; EndPaint takes it back whole.
struct PaintContext {
    DeviceContext hdc;
    alignas(8) unsigned char state[72];
};

constexpr int kSmCxIcon = 11; // SM_CXICON
constexpr int kSmCyIcon = 12; // SM_CYICON

class IPaintPort {
  public:
    // LoadIconA of the launcher's own icon resource; 0 when it is missing.
    // Such an icon is shared by the system and never destroyed.
    virtual IconHandle LoadIconA(uint32_t nResourceId) = 0;
    virtual void BeginPaint(WindowHandle hWnd, PaintContext* pContext) = 0;
    virtual void EndPaint(WindowHandle hWnd, const PaintContext* pContext) = 0;
    virtual int GetSystemMetrics(int nIndex) = 0;
    virtual bool DrawIcon(DeviceContext hdc, int x, int y, IconHandle hIcon) = 0;

  protected:
    ~IPaintPort() = default;
};

class CDialog;

class IDialogHostPort {
  public:
    // DialogBoxParamA of the template from the launcher's own resources: the
    // dialog's messages reach CDialog::OnMessage until EndDialog; returns the
    // result given to EndDialog, or -1 when the dialog could not be created.
    virtual int DialogBoxParamA(uint32_t nTemplateId, WindowHandle hParent, CDialog& dialog) = 0;
    virtual bool EndDialog(WindowHandle hDlg, int nResult) = 0;

  protected:
    ~IDialogHostPort() = default;
};

// A locally unique identifier of a privilege.
struct PrivilegeLuid {
    uint32_t lowPart;
    int32_t highPart;
};

constexpr uint32_t kTokenAdjustPrivileges = 0x0020; // TOKEN_ADJUST_PRIVILEGES
constexpr uint32_t kTokenQuery = 0x0008;            // TOKEN_QUERY
constexpr uint32_t kSePrivilegeEnabled = 0x00000002;
// A window station whose screen someone can see: WSF_VISIBLE.
constexpr uint32_t kWsfVisible = 0x0001;
constexpr uint32_t kEwxReboot = 0x00000002;
constexpr uint32_t kEwxForceIfHung = 0x00000010; // EWX_FORCEIFHUNG
// SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_APPLICATION |
// SHTDN_REASON_MINOR_INSTALLATION
constexpr uint32_t kShtdnReasonInstallation = 0x80040002;

class ISecurityPort {
  public:
    // OpenProcessToken of GetCurrentProcess: 0 on failure; the caller closes
    // the token with CloseToken.
    virtual TokenHandle OpenProcessToken(uint32_t nDesiredAccess) = 0;
    virtual void CloseToken(TokenHandle hToken) = 0;
    // LookupPrivilegeValueA on the local system.
    virtual bool LookupPrivilegeValueA(const char* pszName, PrivilegeLuid* pLuid) = 0;
    // AdjustTokenPrivileges with one privilege, no previous state wanted.
    virtual bool AdjustTokenPrivileges(TokenHandle hToken, const PrivilegeLuid& luid,
                                       uint32_t nAttributes) = 0;
    virtual bool ExitWindowsEx(uint32_t nFlags, uint32_t nReason) = 0;
    // GetTokenInformation of TokenElevation: false where the system has no
    // such class (before Vista) or the query fails.
    virtual bool GetTokenElevation(TokenHandle hToken, bool* pElevated) = 0;
    // CheckTokenMembership of the process in the built-in Administrators
    // group: false when the system cannot tell.
    virtual bool CheckTokenMembership(bool* pMember) = 0;

  protected:
    ~ISecurityPort() = default;
};
