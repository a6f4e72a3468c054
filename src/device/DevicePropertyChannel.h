#pragma once
// The launcher's channel to the capture device: finds the capture filter by
// its friendly name, holds the driver's vendor interface and speaks the
// two-wire request format over it.
#include "device/CustomDeviceProperty.h"
#include "platform/Ports.h"
#include "run/RunLog.h"

#include <cstdint>

// Channel statuses besides the HRESULTs of failing calls.
constexpr int32_t kChannelOk = 0;
constexpr int32_t kChannelNoInterface = 6; // ERROR_INVALID_HANDLE
constexpr int32_t kChannelNotReady = 21;   // ERROR_NOT_READY

// Size of a friendly-name buffer.
constexpr uint32_t kFilterNameSize = 260;

// Video-input and BDA receiver categories, searched in this order.
constexpr GUID kVideoInputDeviceCategory = {
    0x860BB310, 0x5D01, 0x11d0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr GUID kBdaReceiverComponentCategory = {
    0xFD0A5AF4, 0xB41D, 0x11d2, {0x9C, 0x95, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};

class CDevicePropertyChannel {
  public:
    explicit CDevicePropertyChannel(Platform& sys, CRunLog log = CRunLog())
        : m_sys(sys), m_log(log) {}
    ~CDevicePropertyChannel() { ReleaseInterface(); }
    CDevicePropertyChannel(const CDevicePropertyChannel&) = delete;
    CDevicePropertyChannel& operator=(const CDevicePropertyChannel&) = delete;

    ICustomDeviceProperty* Open();
    ICustomDeviceProperty* ConnectFilter(const char* pszFriendlyName);
    // Each found filter carries one reference for the caller.
    CComRef<IUnknown> FindFilter(const char* pszFriendlyName);
    CComRef<IUnknown> FindFilterInCategory(REFGUID category, const char* pszFriendlyName);
    CComRef<IUnknown> FindKnownFilter();
    void ReleaseInterface();

    int32_t SetProbeAddress(int32_t nAddress);
    int32_t ProbeI2CDevice(int32_t nAddress, uint32_t* pResult);
    // nDirection 1 writes, any other value reads.
    int32_t TransferI2C(uint32_t nRequest, void* pData, int nDirection);
    int32_t ReadI2C(int32_t nAddress, int32_t nRegister, int32_t nCount, void* pData);
    int32_t WriteI2C(int32_t nAddress, int32_t nRegister, int32_t nCount, void* pData);

    Platform& Sys() const { return m_sys; }
    CRunLog& Log() { return m_log; }

    ICustomDeviceProperty* m_pProperty = nullptr;
    HRESULT m_hrLast = 0;

  private:
    Platform& m_sys;
    CRunLog m_log;
};
