#pragma once
// The pieces both passes over the system's device list share: the hardware-ID
// read with its buffer regrowth, and the prefix test.
#include "platform/PortHandles.h"

#include <cstddef>
#include <cstdint>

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
