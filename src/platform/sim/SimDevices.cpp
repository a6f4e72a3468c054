/*
 * Simulates device enumeration, property reads and removal over a plain list, plus a local heap
 * that can be made to fail. A set is a snapshot of list indexes taken when it is requested.
 * Enumeration hands out such an index as DevInst, and reads and removals use it to reach the
 * device again. Removal only flags a device, so indexes held by sets already open keep naming the
 * same entries. Each request is recorded for later inspection, some of them on condition.
 */
#include "platform/sim/SimDevices.h"

#include <cstdlib>
#include <cstring>

// The sim's own device information set; the core sees only the pointer.
struct DeviceInfoSet {};

std::string SimFirstHardwareId(const std::vector<unsigned char>& data) {
    std::string id;
    for (unsigned char c : data) {
        if (c == 0)
            break;
        id.push_back(static_cast<char>(c));
    }
    return id;
}

SimDeviceList::~SimDeviceList() {
    // Frees the sets no one destroyed. The handle and its member list are separate allocations, so
    // both are deleted.
    for (auto& entry : m_sets) {
        delete entry.second;
        delete entry.first;
    }
}

SimDevice& SimDeviceList::Add(const std::vector<std::string>& hardwareIds, bool bPresent) {
    std::vector<unsigned char> data;
    for (const auto& id : hardwareIds) {
        data.insert(data.end(), id.begin(), id.end());
        data.push_back(0);
    }
    // A second zero closes the multi-string: "A" and "BC" give A 0 B C 0 0, six bytes. An empty
    // list gives a single zero.
    data.push_back(0);
    return AddRaw(std::move(data), bPresent);
}

SimDevice& SimDeviceList::AddRaw(std::vector<unsigned char> data, bool bPresent) {
    SimDevice device;
    device.hardwareId = std::move(data);
    device.bPresent = bPresent;
    devices.push_back(std::move(device));
    // The reference points into the vector, so it holds only until another device is added.
    return devices.back();
}

SimDevice& SimDeviceList::AddWithoutHardwareId(bool bPresent) {
    SimDevice& device = AddRaw({}, bPresent);
    // Without the flag the empty data would read as a property of zero bytes and succeed.
    device.bHasHardwareId = false;
    return device;
}

std::vector<std::string> SimDeviceList::Remaining() const {
    std::vector<std::string> ids;
    for (const auto& device : devices) {
        if (!device.bRemoved)
            ids.push_back(SimFirstHardwareId(device.hardwareId));
    }
    return ids;
}

DeviceInfoSet* SimDeviceList::SetupDiGetClassDevsA(bool bPresentOnly) {
    // Recorded before the failure switch is tested, so refused requests count too.
    setsRequested.push_back(bPresentOnly);
    if (bGetClassDevsFails)
        return nullptr;
    auto* pSet = new Set;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i].bRemoved && (devices[i].bPresent || !bPresentOnly))
            pSet->members.push_back(i);
    }
    auto* pHandle = new DeviceInfoSet;
    m_sets[pHandle] = pSet;
    return pHandle;
}

bool SimDeviceList::SetupDiEnumDeviceInfo(DeviceInfoSet* pSet, uint32_t nIndex,
                                          DeviceInfoData* pData) {
    auto it = m_sets.find(pSet);
    if (it == m_sets.end() || pData->cbSize != sizeof(DeviceInfoData) ||
        nIndex >= it->second->members.size())
        return false;
    // DevInst is the place in the device list, not in the set: if device 0 was already removed,
    // index 0 of a new set yields 1.
    pData->DevInst = static_cast<uint32_t>(it->second->members[nIndex]);
    return true;
}

SimDevice* SimDeviceList::Find(DeviceInfoSet* pSet, const DeviceInfoData& data, size_t* pIndex) {
    // The set has to be open, but the device is looked up in the whole list, not among the set's
    // members.
    if (m_sets.count(pSet) == 0 || data.DevInst >= devices.size())
        return nullptr;
    *pIndex = data.DevInst;
    return &devices[data.DevInst];
}

uint32_t SimDeviceList::SetupDiGetDeviceRegistryPropertyA(DeviceInfoSet* pSet,
                                                          const DeviceInfoData& data, void* pBuffer,
                                                          uint32_t cbBuffer,
                                                          uint32_t* pcbRequired) {
    if (bRecordReadSizes)
        readSizes.push_back(cbBuffer);
    size_t nIndex = 0;
    SimDevice* pDevice = Find(pSet, data, &nIndex);
    if (pDevice == nullptr)
        return 87; // ERROR_INVALID_PARAMETER
    if (pDevice->nReadError != 0)
        return pDevice->nReadError;
    if (!pDevice->bHasHardwareId)
        return kErrorInvalidData;
    // The needed size is stored before the capacity test, so a caller can retry with a buffer that
    // fits. The error returns above leave it unset.
    uint32_t nSize = static_cast<uint32_t>(pDevice->hardwareId.size());
    *pcbRequired = nSize;
    if (nSize > cbBuffer)
        return kErrorInsufficientBuffer;
    if (nSize != 0)
        std::memcpy(pBuffer, pDevice->hardwareId.data(), nSize);
    return 0;
}

uint32_t SimDeviceList::SetupDiRemoveDevice(DeviceInfoSet* pSet, DeviceInfoData* pData) {
    size_t nIndex = 0;
    SimDevice* pDevice = Find(pSet, *pData, &nIndex);
    if (pDevice == nullptr)
        return 87; // ERROR_INVALID_PARAMETER
    // Attempts are recorded here, ahead of the refusals, while the event log gets only the
    // removals that succeed.
    removals.push_back(nIndex);
    // An empty std::function throws when called, hence the test first.
    if (callerInWow64 && callerInWow64())
        return kErrorInWow64;
    if (pDevice->bRemovalFails)
        return 5; // ERROR_ACCESS_DENIED
    pDevice->bRemoved = true;
    m_log.push_back("remove " + SimFirstHardwareId(pDevice->hardwareId));
    return 0;
}

void SimDeviceList::SetupDiDestroyDeviceInfoList(DeviceInfoSet* pSet) {
    auto it = m_sets.find(pSet);
    if (it == m_sets.end())
        return;
    delete it->second;
    delete it->first;
    m_sets.erase(it);
}

SimMemory::~SimMemory() {
    for (auto& entry : m_live)
        std::free(entry.first);
}

void* SimMemory::LocalAlloc(uint32_t nBytes) {
    // The number is taken before any refusal, so failed allocations count as well, and
    // FailAllocationAfter(0) hits the very next one.
    int64_t nNumber = m_nAllocations++;
    if (bRecordSizes)
        sizes.push_back(nBytes);
    if (nBytes > nLargestAllowed || nNumber == failAllocation)
        return nullptr;
    // Exactly the bytes asked for, so the sanitizers see any access past them.
    void* p = std::calloc(nBytes, 1);
    // calloc may return null for zero bytes, which would look like a failure, so one byte stands
    // in.
    if (p == nullptr && nBytes == 0)
        p = std::calloc(1, 1);
    if (p != nullptr)
        m_live[p] = nBytes;
    return p;
}

void SimMemory::LocalFree(void* p) {
    // Only pointers still in m_live are freed; null, foreign or already freed ones are ignored.
    if (m_live.erase(p) != 0)
        std::free(p);
}
