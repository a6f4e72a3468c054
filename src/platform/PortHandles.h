#pragma once
// The one owner of each kind of handle the ports hand out: it closes the
// handle through its port when it goes.
#include "platform/DevicePorts.h"
#include "platform/WindowPorts.h"

// The one owner of a process handle: it closes the handle when it goes.
class CProcessHandle {
  public:
    CProcessHandle() = default;
    CProcessHandle(IShellPort& shell, ProcessHandle hProcess) : m_pShell(&shell), m_h(hProcess) {}
    ~CProcessHandle() { Close(); }
    CProcessHandle(const CProcessHandle&) = delete;
    CProcessHandle& operator=(const CProcessHandle&) = delete;
    CProcessHandle& operator=(CProcessHandle&& other) noexcept;

    ProcessHandle Get() const { return m_h; }
    bool HasEnded() const { return m_pShell->HasProcessEnded(m_h); }
    void Close();

  private:
    IShellPort* m_pShell = nullptr;
    ProcessHandle m_h = {};
};

// The one owner of a process snapshot, and the walk over it.
class CProcessSnapshot {
  public:
    explicit CProcessSnapshot(IShellPort& shell)
        : m_shell(shell), m_h(shell.CreateToolhelp32Snapshot()) {}
    ~CProcessSnapshot();
    CProcessSnapshot(const CProcessSnapshot&) = delete;
    CProcessSnapshot& operator=(const CProcessSnapshot&) = delete;

    bool Taken() const { return IsHandle(m_h); }
    bool First(ProcessEntry* pEntry) { return m_shell.Process32First(m_h, pEntry); }
    bool Next(ProcessEntry* pEntry) { return m_shell.Process32Next(m_h, pEntry); }

  private:
    IShellPort& m_shell;
    SnapshotHandle m_h;
};

// The one owner of a file opened through the port.
class CFileHandle {
  public:
    explicit CFileHandle(IFilePort& files, FileHandle hFile = {}) : m_files(files), m_h(hFile) {}
    ~CFileHandle() { Close(); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    FileHandle Get() const { return m_h; }
    bool IsOpen() const { return IsHandle(m_h); }
    // Takes the other's file (both of one port), closing its own.
    void TakeFrom(CFileHandle& other);
    void Close();

  private:
    IFilePort& m_files;
    FileHandle m_h;
};

// The one owner of the launcher's mutex.
class CMutexHandle {
  public:
    explicit CMutexHandle(IProcessPort& process) : m_process(process) {}
    ~CMutexHandle() { Reset(); }
    CMutexHandle(const CMutexHandle&) = delete;
    CMutexHandle& operator=(const CMutexHandle&) = delete;

    SyncHandle Get() const { return m_h; }
    // Closes the mutex held and holds the one given.
    void Reset(SyncHandle hMutex = {}) {
        if (IsHandle(m_h))
            m_process.CloseMutex(m_h);
        m_h = hMutex;
    }

  private:
    IProcessPort& m_process;
    SyncHandle m_h = {};
};

// The one owner of a process token opened through the port.
class CTokenHandle {
  public:
    CTokenHandle(ISecurityPort& security, TokenHandle hToken)
        : m_security(security), m_hToken(hToken) {}
    ~CTokenHandle() {
        if (IsHandle(m_hToken))
            m_security.CloseToken(m_hToken);
    }
    CTokenHandle(const CTokenHandle&) = delete;
    CTokenHandle& operator=(const CTokenHandle&) = delete;

    TokenHandle Get() const { return m_hToken; }

  private:
    ISecurityPort& m_security;
    TokenHandle m_hToken;
};

// The one owner of a device information set.
class CDeviceInfoSet {
  public:
    CDeviceInfoSet(IDeviceSetupPort& devices, bool bPresentOnly)
        : m_devices(devices), m_pSet(devices.SetupDiGetClassDevsA(bPresentOnly)) {}
    ~CDeviceInfoSet() {
        if (m_pSet != nullptr)
            m_devices.SetupDiDestroyDeviceInfoList(m_pSet);
    }
    CDeviceInfoSet(const CDeviceInfoSet&) = delete;
    CDeviceInfoSet& operator=(const CDeviceInfoSet&) = delete;

    explicit operator bool() const { return m_pSet != nullptr; }
    DeviceInfoSet* Get() const { return m_pSet; }

  private:
    IDeviceSetupPort& m_devices;
    DeviceInfoSet* m_pSet;
};

// A zero-filled buffer of the kernel's local memory.
class CPropertyBuffer {
  public:
    explicit CPropertyBuffer(IMemoryPort& memory) : m_memory(memory) {}
    ~CPropertyBuffer() { Free(); }
    CPropertyBuffer(const CPropertyBuffer&) = delete;
    CPropertyBuffer& operator=(const CPropertyBuffer&) = delete;

    // Replaces the buffer by one of nBytes; false, and no buffer, on failure.
    bool Allocate(uint32_t nBytes);
    void* Data() const { return m_p; }
    uint32_t Capacity() const { return m_nCapacity; }

  private:
    void Free();
    IMemoryPort& m_memory;
    void* m_p = nullptr;
    uint32_t m_nCapacity = 0;
};
