#include "device/DeviceChannel.h"
#include "device/DevicePropertyChannel.h"

namespace {
const char kDefaultFilterName[] = "USB R390 Device";

// Friendly names of the capture filters of the supported devices, in the order
// they are tried when the configured name leads nowhere.
const char* const kKnownFilterNames[] = {
    "USB R310 Device", "USB R311 Device", "USB R352 Device", "USB R353 Device", "USB R334 Device",
    "USB R335 Device", "USB R376 Device", "USB R377 Device", "USB R378 Device", "USB R379 Device",
    "USB R390 Device", "USB R391 Device", "USB R392 Device", "USB R393 Device", "USB R384 Device",
};

} // namespace

ICustomDeviceProperty* CDevicePropertyChannel::Open() {
    char szName[kFilterNameSize];
    if (!GetDeviceFilterName(m_sys.registry, szName))
        CopyText(szName, sizeof(szName), kDefaultFilterName);
    return ConnectFilter(szName);
}

ICustomDeviceProperty* CDevicePropertyChannel::ConnectFilter(const char* pszFriendlyName) {
    // A filter found by name that lacks the vendor interface is the wrong
    // device, not a reason to look further.
    CComRef<IUnknown> filter = FindFilter(pszFriendlyName);
    if (!filter)
        filter = FindKnownFilter();
    if (!filter) {
        m_log.Record(RunEventKind::Filter);
        return nullptr;
    }

    ICustomDeviceProperty* pProperty = nullptr;
    m_hrLast =
        filter->QueryInterface(IID_ICustomDeviceProperty, reinterpret_cast<void**>(&pProperty));
    m_log.Record(RunEventKind::VendorInterface, nullptr, nullptr, m_hrLast);
    // A failed query hands back no reference, whatever it left in the pointer.
    m_pProperty = m_hrLast < 0 ? nullptr : pProperty;
    return m_pProperty;
}

CComRef<IUnknown> CDevicePropertyChannel::FindFilter(const char* pszFriendlyName) {
    CComRef<IUnknown> filter = FindFilterInCategory(kVideoInputDeviceCategory, pszFriendlyName);
    if (!filter)
        filter = FindFilterInCategory(kBdaReceiverComponentCategory, pszFriendlyName);
    return filter;
}

CComRef<IUnknown> CDevicePropertyChannel::FindKnownFilter() {
    for (const char* pszName : kKnownFilterNames) {
        CComRef<IUnknown> filter = FindFilter(pszName);
        if (filter)
            return filter;
    }
    return CComRef<IUnknown>();
}

CComRef<IUnknown> CDevicePropertyChannel::FindFilterInCategory(REFGUID category,
                                                               const char* pszFriendlyName) {
    IDeviceEnumPort& devEnum = m_sys.deviceEnum;
    CComRef<IUnknown> monikers;
    {
        CComRef<IUnknown> creator;
        m_hrLast = devEnum.CreateSystemDeviceEnum(creator.Receive());
        if (m_hrLast < 0 || !creator)
            return CComRef<IUnknown>();
        m_hrLast = devEnum.CreateClassEnumerator(creator.Get(), category, monikers.Receive());
    }
    // An empty category succeeds with S_FALSE and hands back nothing.
    if (m_hrLast != kHrOk || !monikers)
        return CComRef<IUnknown>();

    devEnum.ResetMonikers(monikers.Get());
    CComRef<IUnknown> moniker;
    while (devEnum.NextMoniker(monikers.Get(), moniker.Receive()) == kHrOk && moniker) {
        char szName[kFilterNameSize];
        {
            CComRef<IUnknown> bag;
            m_hrLast = devEnum.BindToStorage(moniker.Get(), bag.Receive());
            if (m_hrLast < 0 || !bag)
                continue;
            m_hrLast = devEnum.ReadFriendlyName(bag.Get(), szName, sizeof(szName));
            if (m_hrLast < 0)
                continue;
        }
        // Case-sensitive, and a name that goes on after the searched one (a
        // number appended by the system for a second device) still matches.
        if (!TextStartsWith(szName, pszFriendlyName))
            continue;
        CComRef<IUnknown> filter;
        m_hrLast = devEnum.BindToObject(moniker.Get(), filter.Receive());
        if (m_hrLast >= 0 && filter) {
            m_log.Record(RunEventKind::Filter, szName,
                         category == kVideoInputDeviceCategory ? "video input" : "BDA receiver");
            return filter;
        }
    }
    return CComRef<IUnknown>();
}

void CDevicePropertyChannel::ReleaseInterface() {
    if (m_pProperty != nullptr) {
        ICustomDeviceProperty* p = m_pProperty;
        m_pProperty = nullptr;
        p->Release();
    }
}
