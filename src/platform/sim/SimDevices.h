#pragma once
// The simulated machine's device list and local memory.
#include "platform/DevicePorts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

using SimEventLog = std::vector<std::string>;

struct SimDevice {
    // The raw SPDRP_HARDWAREID data, any length, terminated or not.
    std::vector<unsigned char> hardwareId;
    bool bHasHardwareId = true;
    bool bPresent = true;
    // Nonzero: every read of the property fails with this error.
    uint32_t nReadError = 0;
    // The system refuses to remove it.
    bool bRemovalFails = false;
    bool bRemoved = false;
};

class SimDeviceList : public IDeviceSetupPort {
  public:
    explicit SimDeviceList(SimEventLog& log) : m_log(log) {}
    ~SimDeviceList();
    SimDeviceList(const SimDeviceList&) = delete;
    SimDeviceList& operator=(const SimDeviceList&) = delete;

    DeviceInfoSet* SetupDiGetClassDevsA(bool bPresentOnly) override;
    bool SetupDiEnumDeviceInfo(DeviceInfoSet* pSet, uint32_t nIndex,
                               DeviceInfoData* pData) override;
    uint32_t SetupDiGetDeviceRegistryPropertyA(DeviceInfoSet* pSet, const DeviceInfoData& data,
                                               void* pBuffer, uint32_t cbBuffer,
                                               uint32_t* pcbRequired) override;
    uint32_t SetupDiRemoveDevice(DeviceInfoSet* pSet, DeviceInfoData* pData) override;
    void SetupDiDestroyDeviceInfoList(DeviceInfoSet* pSet) override;

    // A device whose property holds these strings as a multi-string.
    SimDevice& Add(const std::vector<std::string>& hardwareIds, bool bPresent = true);
    SimDevice& AddRaw(std::vector<unsigned char> data, bool bPresent = true);
    SimDevice& AddWithoutHardwareId(bool bPresent = true);

    // First hardware IDs of the devices not removed, in list order.
    std::vector<std::string> Remaining() const;
    size_t OpenSets() const { return m_sets.size(); }

    std::vector<SimDevice> devices;
    bool bGetClassDevsFails = false;
    // Whether the process that calls runs under WOW64, where 64-bit Windows
    // refuses every device installation (ERROR_IN_WOW64); none: never.
    std::function<bool()> callerInWow64;
    // The scope of every set asked for, in order: true for present devices only.
    std::vector<bool> setsRequested;
    // Device index of every removal request, in order.
    std::vector<size_t> removals;
    // Buffer sizes handed to property reads, in order.
    std::vector<uint32_t> readSizes;
    bool bRecordReadSizes = true;

  private:
    struct Set {
        std::vector<size_t> members;
    };
    SimDevice* Find(DeviceInfoSet* pSet, const DeviceInfoData& data, size_t* pIndex);
    SimEventLog& m_log;
    std::unordered_map<DeviceInfoSet*, Set*> m_sets;
};

// First string of a multi-string, up to the first zero or the end of the data.
std::string SimFirstHardwareId(const std::vector<unsigned char>& data);

class SimMemory : public IMemoryPort {
  public:
    ~SimMemory();
    void* LocalAlloc(uint32_t nBytes) override;
    void LocalFree(void* p) override;

    size_t Live() const { return m_live.size(); }
    // Sizes of the allocations made, in order.
    std::vector<uint32_t> sizes;
    bool bRecordSizes = true;
    // Allocations of more bytes than this fail, as does the one whose number
    // (counted from 0) is failAllocation.
    uint32_t nLargestAllowed = UINT32_MAX;
    int64_t failAllocation = -1;
    // Makes the allocation after the next n fail.
    void FailAllocationAfter(int64_t n) { failAllocation = m_nAllocations + n; }

  private:
    int64_t m_nAllocations = 0;
    std::unordered_map<void*, uint32_t> m_live;
};
