#pragma once
// The pieces both passes over the system's device list share: owners of the
// device set and of the property buffer, the hardware-ID read with its buffer
// regrowth, and the prefix test.
#include "platform/DevicePorts.h"

#include <cstddef>
#include <cstdint>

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

enum class HardwareIdRead { Ok, NoHardwareId, Failed };

// Reads the device's hardware-ID property into the buffer. nSize is the size
// handed to the read and the size it reports back, growing the buffer to
// what the read asks for. It never exceeds the buffer's real size when a read
// is made, and after a success it is the size of the data.
HardwareIdRead ReadHardwareId(IDeviceSetupPort& devices, DeviceInfoSet* pSet,
                              const DeviceInfoData& device, CPropertyBuffer& buffer,
                              uint32_t& nSize);

// The first string of a hardware-ID multi-string, ending at the first zero or
// at the end of the data, whichever comes first.
struct HardwareId {
    const char* pText;
    size_t nLength;
};
HardwareId FirstHardwareId(const CPropertyBuffer& buffer, uint32_t nDataSize);

// Whether the hardware ID begins with the prefix, ASCII letters compared
// without regard to case. An empty prefix names no device.
bool HardwareIdMatches(const HardwareId& id, const char* pszPrefix);
