#include "device/DeviceList.h"

#include "base/Text.h"

HardwareIdRead ReadHardwareId(IDeviceSetupPort& devices, DeviceInfoSet* pSet,
                              const DeviceInfoData& device, CPropertyBuffer& buffer,
                              uint32_t& nSize) {
    for (;;) {
        uint32_t nReported = nSize;
        uint32_t nError = devices.SetupDiGetDeviceRegistryPropertyA(pSet, device, buffer.Data(),
                                                                    nSize, &nReported);
        if (nError == kErrorInsufficientBuffer && nReported > nSize) {
            if (!buffer.Allocate(nReported))
                return HardwareIdRead::Failed;
            nSize = nReported;
            continue;
        }
        // Whatever else a read reports, the next read must not be told of more
        // room than the buffer has.
        nSize = nReported < buffer.Capacity() ? nReported : buffer.Capacity();
        if (nError == 0)
            return HardwareIdRead::Ok;
        // A buffer too small that asks for no more room would ask forever.
        return nError == kErrorInvalidData ? HardwareIdRead::NoHardwareId : HardwareIdRead::Failed;
    }
}

HardwareId FirstHardwareId(const CPropertyBuffer& buffer, uint32_t nDataSize) {
    const char* pText = static_cast<const char*>(buffer.Data());
    size_t nEnd = nDataSize < buffer.Capacity() ? nDataSize : buffer.Capacity();
    size_t n = 0;
    while (n < nEnd && pText[n] != '\0')
        ++n;
    return {pText, n};
}

bool HardwareIdMatches(const HardwareId& id, const char* pszPrefix) {
    return pszPrefix[0] != '\0' && TextStartsWithNoCase(id.pText, id.nLength, pszPrefix);
}
