/*
 * The classes hold no data of their own: what ties one call to the next is the set or interface
 * pointer that the caller keeps and passes back.
 */
#pragma once
// Adapters of the device-maintenance ports: SetupAPI, the kernel's local
// memory, COM initialisation and the system device enumerator.
#include "platform/Ports.h"

class CWin32DeviceSetup : public IDeviceSetupPort {
  public:
    // Null on failure; any other result goes back through SetupDiDestroyDeviceInfoList.
    DeviceInfoSet* SetupDiGetClassDevsA(bool bPresentOnly) override;
    bool SetupDiEnumDeviceInfo(DeviceInfoSet* pSet, uint32_t nIndex,
                               DeviceInfoData* pData) override;
    uint32_t SetupDiGetDeviceRegistryPropertyA(DeviceInfoSet* pSet, const DeviceInfoData& data,
                                               void* pBuffer, uint32_t cbBuffer,
                                               uint32_t* pcbRequired) override;
    uint32_t SetupDiRemoveDevice(DeviceInfoSet* pSet, DeviceInfoData* pData) override;
    void SetupDiDestroyDeviceInfoList(DeviceInfoSet* pSet) override;
};

class CWin32Memory : public IMemoryPort {
  public:
    // The memory comes zeroed and goes back through LocalFree, not free or delete.
    void* LocalAlloc(uint32_t nBytes) override;
    void LocalFree(void* p) override;
};

class CWin32Com : public IComPort {
  public:
    // Each success, S_FALSE included, needs its own CoUninitialize on the same thread.
    HRESULT CoInitialize() override;
    void CoUninitialize() override;
};

class CWin32DeviceEnum : public IDeviceEnumPort {
  public:
    HRESULT CreateSystemDeviceEnum(IUnknown** ppDevEnum) override;
    HRESULT CreateClassEnumerator(IUnknown* pDevEnum, REFGUID category,
                                  IUnknown** ppEnumMoniker) override;
    HRESULT ResetMonikers(IUnknown* pEnumMoniker) override;
    HRESULT NextMoniker(IUnknown* pEnumMoniker, IUnknown** ppMoniker) override;
    HRESULT BindToStorage(IUnknown* pMoniker, IUnknown** ppPropertyBag) override;
    // nCapacity counts bytes, the terminator included, and must be above 0.
    HRESULT ReadFriendlyName(IUnknown* pPropertyBag, char* pszName, uint32_t nCapacity) override;
    HRESULT BindToObject(IUnknown* pMoniker, IUnknown** ppFilter) override;
};
