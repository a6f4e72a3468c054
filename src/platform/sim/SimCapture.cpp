/*
 * Plays the capture side of a machine in memory. A caller goes from the device enumerator to a
 * category's moniker enumerator and on to a moniker, which binds to a property bag for the name or
 * to a filter, whose QueryInterface gives access to the bus. These objects share the
 * SimFilterEntry they stem from, so a setting changed later still takes effect, and they all count
 * into one SimComCounters. Misuse is noted in a problems list, the bus's own or that of
 * SimCapture, mostly along with a failure code.
 */
#include "platform/sim/SimCapture.h"

#include "device/DevicePropertyChannel.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr IID kIidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr HRESULT kHrInvalidArg = static_cast<HRESULT>(0x80070057);
constexpr HRESULT kHrNotImpl = static_cast<HRESULT>(0x80004001);

// A reference-counted object that deletes itself with its last reference and
// answers for IUnknown and, if given, one more interface of its own.
template <class Interface> class SimObject : public Interface {
  public:
    // The IID is kept by pointer and must outlive the object. Without one, only IUnknown is
    // answered.
    explicit SimObject(std::shared_ptr<SimComCounters> counters, const IID* pOwnIid = nullptr)
        : m_counters(std::move(counters)), m_pOwnIid(pOwnIid) {
        // A new object already holds one reference, its creator's (m_nRefs starts at 1), so the
        // shared total rises here as well as in AddRef.
        ++m_counters->nObjects;
        ++m_counters->nReferences;
    }
    virtual ~SimObject() { --m_counters->nObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == kIidUnknown || (m_pOwnIid != nullptr && riid == *m_pOwnIid)) {
            AddRef();
            *ppv = static_cast<Interface*>(this);
            return kHrOk;
        }
        *ppv = nullptr;
        return kHrNoInterface;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        ++m_counters->nReferences;
        return ++m_nRefs;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        --m_counters->nReferences;
        // The count is copied and the total lowered before the delete, since no member may be
        // touched after it.
        ULONG n = --m_nRefs;
        if (n == 0)
            delete this;
        return n;
    }

  protected:
    // Shared, so that an object released after its SimCapture is gone can still count down.
    std::shared_ptr<SimComCounters> m_counters;

  private:
    const IID* m_pOwnIid;
    ULONG m_nRefs = 1;
};

// The pending request and the probe address belong to this object, the registers to the bus: two
// of these on one bus see the same bytes but not each other's request.
class SimDeviceProperty : public SimObject<ICustomDeviceProperty> {
  public:
    SimDeviceProperty(std::shared_ptr<SimComCounters> counters, std::shared_ptr<SimI2CBus> bus,
                      SimEventLog& log)
        : SimObject(std::move(counters), &IID_ICustomDeviceProperty), m_bus(std::move(bus)),
          m_log(log) {}

    HRESULT STDMETHODCALLTYPE Unused() override {
        m_bus->problems.push_back("unused slot called");
        return kHrNotImpl;
    }

    HRESULT STDMETHODCALLTYPE SetProperty(uint32_t nProperty, void* pValue) override {
        // Recorded before anything can fail, so refused calls appear in the list too.
        Record(true, nProperty, pValue);
        if (m_bus->failEveryCall != 0)
            return m_bus->failEveryCall;
        // Data must be taken before Word runs, which reads four bytes where a data buffer may hold
        // only one.
        if (nProperty == CUSTOM_PROP_I2C_DATA)
            return Transfer(true, static_cast<uint8_t*>(pValue));
        uint32_t nValue = Word(pValue);
        switch (nProperty) {
        case CUSTOM_PROP_I2C_REQUEST:
            // A request word holds 0x01, address, register and count from the top byte down:
            // 0x01A01004 asks for four bytes from register 0x10 of device 0xA0. Zero is accepted
            // and withdraws a pending request; a refused word leaves the earlier one in place.
            if (nValue != 0 && nValue >> 24 != 0x01) {
                m_bus->problems.push_back("request word without 0x01 on top");
                return kHrInvalidArg;
            }
            m_nPending = nValue;
            return kHrOk;
        case CUSTOM_PROP_I2C_PROBE_ADDRESS:
            m_nProbeAddress = static_cast<int>(nValue & 0xFF);
            return kHrOk;
        default:
            m_bus->problems.push_back("set of property " + std::to_string(nProperty));
            return kHrInvalidArg;
        }
    }

    HRESULT STDMETHODCALLTYPE GetProperty(uint32_t nProperty, void* pValue) override {
        Record(false, nProperty, pValue);
        if (m_bus->failEveryCall != 0)
            return m_bus->failEveryCall;
        switch (nProperty) {
        case CUSTOM_PROP_I2C_DATA:
            return Transfer(false, static_cast<uint8_t*>(pValue));
        case CUSTOM_PROP_I2C_READY: {
            auto device = m_bus->devices.find(m_nProbeAddress);
            // An address without a device reads as ready (1); only a device with bReady off gives
            // 0.
            uint32_t nReady = device == m_bus->devices.end() || device->second.bReady ? 1 : 0;
            std::memcpy(pValue, &nReady, sizeof(nReady));
            return kHrOk;
        }
        case CUSTOM_PROP_I2C_PROBE:
            if (m_bus->probeFails != 0)
                return m_bus->probeFails;
            // An empty address is an ordinary answer to a probe, not a caller's mistake, so no
            // problem is noted. Whether the device is ready plays no part.
            if (m_bus->devices.count(m_nProbeAddress) == 0)
                return kHrFail;
            std::memcpy(pValue, &m_bus->probeValue, sizeof(m_bus->probeValue));
            return kHrOk;
        default:
            m_bus->problems.push_back("get of property " + std::to_string(nProperty));
            return kHrInvalidArg;
        }
    }

  private:
    static uint32_t Word(const void* pValue) {
        uint32_t n = 0;
        // Copied bytewise because the caller's pointer need not be aligned for a 32-bit read.
        std::memcpy(&n, pValue, sizeof(n));
        return n;
    }

    void Record(bool bSet, uint32_t nProperty, const void* pValue) {
        // What is read is only known afterwards, and a data buffer may be a
        // single byte: only values handed in are looked at.
        uint32_t nValue = 0;
        if (bSet)
            nValue = nProperty == CUSTOM_PROP_I2C_DATA ? *static_cast<const uint8_t*>(pValue)
                                                       : Word(pValue);
        m_bus->calls.push_back({bSet, nProperty, nValue});
    }

    // Carries out the pending request in the direction given. Success uses the request up, so the
    // next transfer needs a new one; a failure on the bus keeps it pending, so the same transfer
    // can be tried again.
    HRESULT Transfer(bool bWrite, uint8_t* pData) {
        uint32_t nRequest = m_nPending;
        if (nRequest == 0) {
            m_bus->problems.push_back("data without a pending request");
            return kHrInvalidArg;
        }
        int nAddress = static_cast<int>(nRequest >> 16 & 0xFF);
        int nRegister = static_cast<int>(nRequest >> 8 & 0xFF);
        int nCount = static_cast<int>(nRequest & 0xFF);
        auto device = m_bus->devices.find(nAddress);
        if (device == m_bus->devices.end() || !device->second.bReady)
            return kHrFail;
        const std::set<int>& failing = bWrite ? m_bus->failWritesAt : m_bus->failReadsAt;
        // Every register is checked before the first byte moves, so a failing transfer changes no
        // register or buffer and logs nothing.
        for (int i = 0; i < nCount; ++i) {
            if (failing.count((nRegister + i) & 0xFF) != 0)
                return kHrFail;
        }
        for (int i = 0; i < nCount; ++i) {
            // Register numbers wrap at 256: four bytes from 0xFE go to FE, FF, 00 and 01.
            uint8_t& cell = device->second.bytes[(nRegister + i) & 0xFF];
            if (bWrite) {
                cell = pData[i];
                char szEvent[48];
                // One event per byte, such as "i2c write A0:10=5A", so that a test can follow the
                // order of single writes.
                std::snprintf(szEvent, sizeof(szEvent), "i2c write %02X:%02X=%02X", nAddress,
                              (nRegister + i) & 0xFF, pData[i]);
                m_log.push_back(szEvent);
            } else {
                pData[i] = cell;
            }
        }
        m_nPending = 0;
        return kHrOk;
    }

    std::shared_ptr<SimI2CBus> m_bus;
    SimEventLog& m_log;
    // Zero means no request; an accepted request has 0x01 on top and so is never zero.
    uint32_t m_nPending = 0;
    // Addresses set by a caller are 0 to 255, so -1 stands for none set yet.
    int m_nProbeAddress = -1;
};

class SimFilter : public SimObject<IUnknown> {
  public:
    SimFilter(std::shared_ptr<SimComCounters> counters, std::shared_ptr<SimFilterEntry> entry,
              SimEventLog& log)
        : SimObject(std::move(counters)), m_entry(std::move(entry)), m_log(log) {}

    // The vendor interface is an object of its own with its own count, so it neither shares the
    // filter's identity nor keeps the filter alive. Its first reference passes to the caller,
    // which is why there is no AddRef here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_ICustomDeviceProperty) {
            *ppv = nullptr;
            if (!m_entry->bVendorInterface)
                return kHrNoInterface;
            *ppv = static_cast<ICustomDeviceProperty*>(
                new SimDeviceProperty(m_counters, m_entry->bus, m_log));
            return kHrOk;
        }
        return SimObject::QueryInterface(riid, ppv);
    }

  private:
    std::shared_ptr<SimFilterEntry> m_entry;
    SimEventLog& m_log;
};

class SimPropertyBag : public SimObject<IUnknown> {
  public:
    SimPropertyBag(std::shared_ptr<SimComCounters> counters, std::shared_ptr<SimFilterEntry> pEntry)
        : SimObject(std::move(counters)), entry(std::move(pEntry)) {}
    std::shared_ptr<SimFilterEntry> entry;
};

// Holds the entry itself rather than a copy, so results set after the enumeration still decide how
// binding ends.
class SimMoniker : public SimObject<IUnknown> {
  public:
    SimMoniker(std::shared_ptr<SimComCounters> counters, std::shared_ptr<SimFilterEntry> pEntry)
        : SimObject(std::move(counters)), entry(std::move(pEntry)) {}
    std::shared_ptr<SimFilterEntry> entry;
};

// Has its own list of the category's entries: a filter added later is not seen by an enumerator
// already handed out, but changes to a listed entry are.
class SimEnumMoniker : public SimObject<IUnknown> {
  public:
    SimEnumMoniker(std::shared_ptr<SimComCounters> counters,
                   std::vector<std::shared_ptr<SimFilterEntry>> list)
        : SimObject(std::move(counters)), entries(std::move(list)) {}
    std::vector<std::shared_ptr<SimFilterEntry>> entries;
    size_t nNext = 0;
};

// Carries no state; its type alone lets CreateClassEnumerator tell it from the other objects.
class SimDevEnum : public SimObject<IUnknown> {
  public:
    using SimObject::SimObject;
};

// Checks at run time that the caller passed the right kind of object. Null fails the cast too and
// is noted the same way. The result is borrowed: no reference is added.
template <class T> T* As(IUnknown* p, std::vector<std::string>& problems, const char* pszCall) {
    T* pObject = dynamic_cast<T*>(p);
    if (pObject == nullptr)
        problems.push_back(std::string(pszCall) + " on the wrong object");
    return pObject;
}
} // namespace

// The name is both the key of m_categories and what enumerations records. Other categories are
// named by the first three parts of the GUID, so Data4 does not tell them apart.
std::string SimCategoryName(REFGUID category) {
    if (category == kVideoInputDeviceCategory)
        return "video";
    if (category == kBdaReceiverComponentCategory)
        return "bda";
    char sz[40];
    std::snprintf(sz, sizeof(sz), "%08X-%04X-%04X", static_cast<unsigned>(category.Data1),
                  static_cast<unsigned>(category.Data2), static_cast<unsigned>(category.Data3));
    return sz;
}

SimCapture::SimCapture(SimEventLog& log)
    : m_log(log), m_counters(std::make_shared<SimComCounters>()) {}

// Neither count is ever lowered; the difference between them is the number of initialisations
// still open.
HRESULT SimCapture::CoInitialize() {
    ++nCoInitialize;
    return kHrOk;
}

void SimCapture::CoUninitialize() {
    ++nCoUninitialize;
    if (nCoUninitialize > nCoInitialize)
        problems.push_back("CoUninitialize without CoInitialize");
}

// The reference returned stays valid as the category grows, since the list holds pointers to
// entries. Filters are enumerated in the order they were added.
SimFilterEntry& SimCapture::AddFilter(REFGUID category, const std::string& friendlyName,
                                      std::shared_ptr<SimI2CBus> bus) {
    auto entry = std::make_shared<SimFilterEntry>();
    entry->friendlyName = friendlyName;
    if (bus == nullptr) {
        bus = std::make_shared<SimI2CBus>();
        // Looking the address up creates the device, ready and with all registers zero.
        bus->devices[0xA0];
    }
    entry->bus = std::move(bus);
    m_categories[SimCategoryName(category)].push_back(entry);
    return *entry;
}

HRESULT SimCapture::CreateSystemDeviceEnum(IUnknown** ppDevEnum) {
    *ppDevEnum = nullptr;
    // Only noted: the call still goes on to its configured result.
    if (nCoInitialize <= nCoUninitialize)
        problems.push_back("COM used before CoInitialize");
    // Only negative values are failures; a positive one is ignored and the object is created.
    if (createDevEnumResult < 0)
        return createDevEnumResult;
    *ppDevEnum = new SimDevEnum(m_counters);
    return kHrOk;
}

HRESULT SimCapture::CreateClassEnumerator(IUnknown* pDevEnum, REFGUID category,
                                          IUnknown** ppEnumMoniker) {
    *ppEnumMoniker = nullptr;
    if (As<SimDevEnum>(pDevEnum, problems, "CreateClassEnumerator") == nullptr)
        return kHrInvalidArg;
    std::string name = SimCategoryName(category);
    // Noted before the outcome is known, so attempts that fail or find nothing are listed as well.
    enumerations.push_back(name);
    if (createClassEnumResult < 0)
        return createClassEnumResult;
    auto it = m_categories.find(name);
    // An empty category gives kHrFalse, which is a success code, with a null enumerator: a caller
    // that tests only for failure would go on with null.
    if (it == m_categories.end() || it->second.empty())
        return kHrFalse;
    *ppEnumMoniker = new SimEnumMoniker(m_counters, it->second);
    return kHrOk;
}

HRESULT SimCapture::ResetMonikers(IUnknown* pEnumMoniker) {
    auto* pEnum = As<SimEnumMoniker>(pEnumMoniker, problems, "Reset");
    if (pEnum == nullptr)
        return kHrInvalidArg;
    pEnum->nNext = 0;
    return kHrOk;
}

HRESULT SimCapture::NextMoniker(IUnknown* pEnumMoniker, IUnknown** ppMoniker) {
    *ppMoniker = nullptr;
    auto* pEnum = As<SimEnumMoniker>(pEnumMoniker, problems, "Next");
    if (pEnum == nullptr)
        return kHrInvalidArg;
    // The end is reported again on each call until ResetMonikers sets the position back.
    if (pEnum->nNext >= pEnum->entries.size())
        return kHrFalse;
    // Any nonzero value counts here, not just a negative one. The position stays put, so the next
    // call meets the same filter until its result is cleared.
    if (pEnum->entries[pEnum->nNext]->nextMonikerResult != 0)
        return pEnum->entries[pEnum->nNext]->nextMonikerResult;
    *ppMoniker = new SimMoniker(m_counters, pEnum->entries[pEnum->nNext++]);
    return kHrOk;
}

HRESULT SimCapture::BindToStorage(IUnknown* pMoniker, IUnknown** ppPropertyBag) {
    *ppPropertyBag = nullptr;
    auto* pMon = As<SimMoniker>(pMoniker, problems, "BindToStorage");
    if (pMon == nullptr)
        return kHrInvalidArg;
    if (pMon->entry->bindToStorageResult < 0)
        return pMon->entry->bindToStorageResult;
    *ppPropertyBag = new SimPropertyBag(m_counters, pMon->entry);
    return kHrOk;
}

// The capacity includes the terminating zero: a name of seven characters needs 8. On failure the
// buffer is left untouched.
HRESULT SimCapture::ReadFriendlyName(IUnknown* pPropertyBag, char* pszName, uint32_t nCapacity) {
    auto* pBag = As<SimPropertyBag>(pPropertyBag, problems, "Read");
    if (pBag == nullptr)
        return kHrInvalidArg;
    const std::string& name = pBag->entry->friendlyName;
    // As the conversion does: a name that does not fit whole is not converted.
    if (!pBag->entry->bNameReadable || name.size() + 1 > nCapacity)
        return kHrFail;
    std::memcpy(pszName, name.c_str(), name.size() + 1);
    return kHrOk;
}

// Each call makes a new filter, but all those from one entry lead to the same bus.
HRESULT SimCapture::BindToObject(IUnknown* pMoniker, IUnknown** ppFilter) {
    *ppFilter = nullptr;
    auto* pMon = As<SimMoniker>(pMoniker, problems, "BindToObject");
    if (pMon == nullptr)
        return kHrInvalidArg;
    if (pMon->entry->bindToObjectResult < 0)
        return pMon->entry->bindToObjectResult;
    *ppFilter = new SimFilter(m_counters, pMon->entry, m_log);
    return kHrOk;
}
