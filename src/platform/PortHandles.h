#pragma once
// The one owner of each kind of handle the ports hand out: it closes the
// handle through its port when it goes.
#include "platform/DevicePorts.h"
#include "platform/WindowPorts.h"

// The one owner of a handle a port handed out: it closes the handle through
// that port's call when it goes, or when it takes another. Moved, the handle
// goes with its port; the handle moved from is none.
template <typename Port, typename Handle, void (Port::*Close)(Handle)> class CPortHandle {
  public:
    CPortHandle() = default;
    explicit CPortHandle(Port& port, Handle h = {}) : m_pPort(&port), m_h(h) {}
    ~CPortHandle() { Reset(); }
    CPortHandle(const CPortHandle&) = delete;
    CPortHandle& operator=(const CPortHandle&) = delete;
    CPortHandle& operator=(CPortHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_pPort = other.m_pPort;
            m_h = other.m_h;
            other.m_h = {};
        }
        return *this;
    }

    Handle Get() const { return m_h; }
    bool IsValid() const { return IsHandle(m_h); }
    // Closes the handle held and holds the one given.
    void Reset(Handle h = {}) {
        if (IsHandle(m_h))
            (m_pPort->*Close)(m_h);
        m_h = h;
    }

  protected:
    Port& ThePort() const { return *m_pPort; }

  private:
    Port* m_pPort = nullptr;
    Handle m_h = {};
};

using CFileHandle = CPortHandle<IFilePort, FileHandle, &IFilePort::CloseHandle>;
using CMutexHandle = CPortHandle<IProcessPort, SyncHandle, &IProcessPort::CloseMutex>;
using CTokenHandle = CPortHandle<ISecurityPort, TokenHandle, &ISecurityPort::CloseToken>;

// A process's handle, which tells whether the process has ended.
class CProcessHandle : public CPortHandle<IShellPort, ProcessHandle, &IShellPort::CloseProcess> {
  public:
    using CPortHandle::CPortHandle;
    bool HasEnded() const { return ThePort().HasProcessEnded(Get()); }
};

// A snapshot of the system's processes, and the walk over it.
class CProcessSnapshot
    : public CPortHandle<IShellPort, SnapshotHandle, &IShellPort::CloseSnapshot> {
  public:
    explicit CProcessSnapshot(IShellPort& shell)
        : CPortHandle(shell, shell.CreateToolhelp32Snapshot()) {}

    bool Taken() const { return IsValid(); }
    bool First(ProcessEntry* pEntry) { return ThePort().Process32First(Get(), pEntry); }
    bool Next(ProcessEntry* pEntry) { return ThePort().Process32Next(Get(), pEntry); }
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
