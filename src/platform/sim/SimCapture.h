#pragma once
// The simulated machine's capture side: COM initialisation, the system device
// enumerator with capture filters per category, and behind a filter's vendor
// interface a two-wire bus with a configuration EEPROM. Every COM object
// counts its references, so a test can show that none is left behind.
#include "device/CustomDeviceProperty.h"
#include "platform/DevicePorts.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using SimEventLog = std::vector<std::string>;

// A device on the two-wire bus: 256 byte registers.
struct SimI2CDevice {
    std::array<uint8_t, 256> bytes{};
    bool bReady = true;
};

// The capture chip's two-wire side, as its driver presents it.
struct SimI2CBus {
    std::map<int, SimI2CDevice> devices; // by 8-bit address

    // Nonzero: every call of the vendor interface fails with it.
    HRESULT failEveryCall = 0;
    // Nonzero: the probe call fails with it.
    HRESULT probeFails = 0;
    uint32_t probeValue = 0x5A;
    // Registers whose reads or writes fail.
    std::set<int> failReadsAt;
    std::set<int> failWritesAt;

    // Every call made, in order, with the 32-bit value handed over (for the
    // data property: the first data byte).
    struct Call {
        bool bSet;
        uint32_t nProperty;
        uint32_t nValue;
        bool operator==(const Call& o) const {
            return bSet == o.bSet && nProperty == o.nProperty && nValue == o.nValue;
        }
    };
    std::vector<Call> calls;
    // What the driver would reject: data without a pending request, a request
    // word whose top byte is not 0x01, an unknown property.
    std::vector<std::string> problems;
};

struct SimFilterEntry {
    std::string friendlyName;
    bool bNameReadable = true;
    bool bVendorInterface = true;
    HRESULT bindToStorageResult = 0;
    HRESULT bindToObjectResult = 0;
    // Nonzero: the enumeration fails with it on reaching this filter.
    HRESULT nextMonikerResult = 0;
    std::shared_ptr<SimI2CBus> bus;
};

struct SimComCounters {
    long nReferences = 0; // references held by anyone, summed over all objects
    long nObjects = 0;
};

class SimCapture : public IComPort, public IDeviceEnumPort {
  public:
    explicit SimCapture(SimEventLog& log);

    HRESULT CoInitialize() override;
    void CoUninitialize() override;

    HRESULT CreateSystemDeviceEnum(IUnknown** ppDevEnum) override;
    HRESULT CreateClassEnumerator(IUnknown* pDevEnum, REFGUID category,
                                  IUnknown** ppEnumMoniker) override;
    HRESULT ResetMonikers(IUnknown* pEnumMoniker) override;
    HRESULT NextMoniker(IUnknown* pEnumMoniker, IUnknown** ppMoniker) override;
    HRESULT BindToStorage(IUnknown* pMoniker, IUnknown** ppPropertyBag) override;
    HRESULT ReadFriendlyName(IUnknown* pPropertyBag, char* pszName, uint32_t nCapacity) override;
    HRESULT BindToObject(IUnknown* pMoniker, IUnknown** ppFilter) override;

    // A filter in the category; a new bus with an EEPROM at 0xA0 unless one
    // is given.
    SimFilterEntry& AddFilter(REFGUID category, const std::string& friendlyName,
                              std::shared_ptr<SimI2CBus> bus = nullptr);

    long LiveReferences() const { return m_counters->nReferences; }
    long LiveObjects() const { return m_counters->nObjects; }

    // The categories enumerated, in order: "video", "bda" or the GUID.
    std::vector<std::string> enumerations;
    HRESULT createDevEnumResult = 0;
    // Negative: every class enumerator fails with it.
    HRESULT createClassEnumResult = 0;
    int nCoInitialize = 0;
    int nCoUninitialize = 0;
    // Calls that COM or a well-behaved caller would refuse.
    std::vector<std::string> problems;

  private:
    SimEventLog& m_log;
    std::shared_ptr<SimComCounters> m_counters;
    std::map<std::string, std::vector<std::shared_ptr<SimFilterEntry>>> m_categories;
};

std::string SimCategoryName(REFGUID category);
