/*
 * Carries two-wire transfers over the driver's property interface: a request word is set first,
 * then the data property is read or written. A probe sets the address, asks for readiness and only
 * then fetches its result. The channel's own statuses, 6 and 21, are positive, so a test for a
 * negative HRESULT misses them.
 */
#include "device/DevicePropertyChannel.h"

int32_t CDevicePropertyChannel::SetProbeAddress(int32_t nAddress) {
    if (m_pProperty == nullptr)
        return kChannelNoInterface;
    uint32_t nValue = static_cast<uint32_t>(nAddress);
    return m_pProperty->SetProperty(CUSTOM_PROP_I2C_PROBE_ADDRESS, &nValue);
}

int32_t CDevicePropertyChannel::ProbeI2CDevice(int32_t nAddress, uint32_t* pResult) {
    *pResult = 0;
    if (m_pProperty == nullptr)
        return kChannelNoInterface;
    uint32_t nReady = 0;
    m_hrLast = SetProbeAddress(nAddress);
    if (m_hrLast >= 0)
        m_hrLast = m_pProperty->GetProperty(CUSTOM_PROP_I2C_READY, &nReady);
    if (m_hrLast < 0)
        return m_hrLast;
    // m_hrLast still holds the ready query's success here; only the returned 21 tells that no
    // probe was made, and *pResult stays 0.
    if (nReady == 0)
        return kChannelNotReady;
    m_hrLast = m_pProperty->GetProperty(CUSTOM_PROP_I2C_PROBE, pResult);
    return m_hrLast;
}

int32_t CDevicePropertyChannel::TransferI2C(uint32_t nRequest, void* pData, int nDirection) {
    if (m_pProperty == nullptr)
        return kChannelNoInterface;
    m_hrLast = m_pProperty->SetProperty(CUSTOM_PROP_I2C_REQUEST, &nRequest);
    // A refused request skips the data step but still reaches the clearing below.
    if (m_hrLast >= 0) {
        m_hrLast = nDirection == 1 ? m_pProperty->SetProperty(CUSTOM_PROP_I2C_DATA, pData)
                                   : m_pProperty->GetProperty(CUSTOM_PROP_I2C_DATA, pData);
    }
    if (m_hrLast < 0) {
        // A zero request word clears what the failed transfer left pending.
        uint32_t nNone = 0;
        // This call's status is dropped, so m_hrLast keeps the transfer's own error.
        m_pProperty->SetProperty(CUSTOM_PROP_I2C_REQUEST, &nNone);
    }
    return m_hrLast;
}

int32_t CDevicePropertyChannel::ReadI2C(int32_t nAddress, int32_t nRegister, int32_t nCount,
                                        void* pData) {
    return TransferI2C(MakeI2CRequest(nAddress, nRegister, nCount), pData, 0);
}

int32_t CDevicePropertyChannel::WriteI2C(int32_t nAddress, int32_t nRegister, int32_t nCount,
                                         void* pData) {
    // The request word is built as for a read; only the 1 makes it a write.
    return TransferI2C(MakeI2CRequest(nAddress, nRegister, nCount), pData, 1);
}
