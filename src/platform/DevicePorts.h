#pragma once
// Ports of device maintenance: the system's device list (SetupAPI), the
// kernel's local memory, COM initialisation and the system device enumerator
// that leads to the capture filter.
#include "platform/Com.h"

#include <cstdint>

// Error codes of a failed device property read that the passes tell apart.
constexpr uint32_t kErrorInvalidData = 13;         // ERROR_INVALID_DATA
constexpr uint32_t kErrorInsufficientBuffer = 122; // ERROR_INSUFFICIENT_BUFFER
// What the device-installation functions answer a 32-bit process on 64-bit
// Windows: it must have a native process do the work.
constexpr uint32_t kErrorInWow64 = 0xE0000235; // ERROR_IN_WOW64

// One device of a device information set, laid out as SP_DEVINFO_DATA.
struct DeviceInfoData {
    uint32_t cbSize;
    GUID ClassGuid;
    uint32_t DevInst;
    uintptr_t Reserved;
};

// A device information set of the system; null is no set.
struct DeviceInfoSet;

class IDeviceSetupPort {
  public:
    // SetupDiGetClassDevsA with no class, enumerator or window and
    // DIGCF_ALLCLASSES, plus DIGCF_PRESENT when bPresentOnly. Null on failure.
    virtual DeviceInfoSet* SetupDiGetClassDevsA(bool bPresentOnly) = 0;
    // SetupDiEnumDeviceInfo: false past the last device.
    virtual bool SetupDiEnumDeviceInfo(DeviceInfoSet* pSet, uint32_t nIndex,
                                       DeviceInfoData* pData) = 0;
    // SetupDiGetDeviceRegistryPropertyA of SPDRP_HARDWAREID into the buffer of
    // cbBuffer bytes. Returns 0 on success, otherwise the GetLastError code.
    // *pcbRequired is the data's size after a success and the size needed after
    // ERROR_INSUFFICIENT_BUFFER; after other failures it is left as it was.
    virtual uint32_t SetupDiGetDeviceRegistryPropertyA(DeviceInfoSet* pSet,
                                                       const DeviceInfoData& data, void* pBuffer,
                                                       uint32_t cbBuffer,
                                                       uint32_t* pcbRequired) = 0;
    // SetupDiRemoveDevice: 0 when the system removed the device, otherwise
    // the GetLastError code (never 0).
    virtual uint32_t SetupDiRemoveDevice(DeviceInfoSet* pSet, DeviceInfoData* pData) = 0;
    virtual void SetupDiDestroyDeviceInfoList(DeviceInfoSet* pSet) = 0;

  protected:
    ~IDeviceSetupPort() = default;
};

class IMemoryPort {
  public:
    // LocalAlloc with LMEM_ZEROINIT: null on failure.
    virtual void* LocalAlloc(uint32_t nBytes) = 0;
    virtual void LocalFree(void* p) = 0;

  protected:
    ~IMemoryPort() = default;
};

class IComPort {
  public:
    // CoInitialize(NULL) on the calling thread.
    virtual HRESULT CoInitialize() = 0;
    virtual void CoUninitialize() = 0;

  protected:
    ~IComPort() = default;
};

// The system device enumerator walked one COM call at a time. Every object
// handed out carries one reference for the caller, who releases it through
// IUnknown; the port keeps none.
class IDeviceEnumPort {
  public:
    // CoCreateInstance(CLSID_SystemDeviceEnum, no outer object,
    // CLSCTX_INPROC_SERVER) for ICreateDevEnum.
    virtual HRESULT CreateSystemDeviceEnum(IUnknown** ppDevEnum) = 0;
    // ICreateDevEnum::CreateClassEnumerator with flags 0. An empty category
    // answers S_FALSE and no moniker enumerator.
    virtual HRESULT CreateClassEnumerator(IUnknown* pDevEnum, REFGUID category,
                                          IUnknown** ppEnumMoniker) = 0;
    // IEnumMoniker::Reset and ::Next of one moniker.
    virtual HRESULT ResetMonikers(IUnknown* pEnumMoniker) = 0;
    virtual HRESULT NextMoniker(IUnknown* pEnumMoniker, IUnknown** ppMoniker) = 0;
    // IMoniker::BindToStorage with no bind context or left moniker, for
    // IPropertyBag.
    virtual HRESULT BindToStorage(IUnknown* pMoniker, IUnknown** ppPropertyBag) = 0;
    // IPropertyBag::Read of "FriendlyName" as VT_BSTR with no error log; on
    // success the string goes through WideCharToMultiByte(CP_ACP, no flags,
    // terminator included) into the buffer and is freed. A failing conversion
    // is a failed read.
    virtual HRESULT ReadFriendlyName(IUnknown* pPropertyBag, char* pszName, uint32_t nCapacity) = 0;
    // IMoniker::BindToObject with no bind context or left moniker, for
    // IBaseFilter.
    virtual HRESULT BindToObject(IUnknown* pMoniker, IUnknown** ppFilter) = 0;

  protected:
    ~IDeviceEnumPort() = default;
};
