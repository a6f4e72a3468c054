/*
 * Wraps SetupAPI's device calls, each looked up at run time, and the local heap. A pass opens a
 * set with SetupDiGetClassDevsA, steps through it by index, reads hardware identifiers or removes
 * a device, and ends with SetupDiDestroyDeviceInfoList. Device data is copied byte for byte
 * between the port's structure and the system's.
 */
#include "platform/win32/Win32Devices.h"
#include "platform/win32/Win32Libraries.h"

#include <setupapi.h>
#include <string.h>

namespace {
// The memcpy calls below rely on equal sizes; the order of the fields must match as well, which
// this does not check.
static_assert(sizeof(DeviceInfoData) == sizeof(SP_DEVINFO_DATA), "one layout for device data");

// A SetupAPI function, looked up where the system has the DLL.
template <typename Function> Function SetupApi(const char* pszName) {
    return g_setupApi.Get<Function>(pszName);
}

HDEVINFO Handle(DeviceInfoSet* pSet) {
    return reinterpret_cast<HDEVINFO>(pSet);
}

SP_DEVINFO_DATA ToSystem(const DeviceInfoData& data) {
    SP_DEVINFO_DATA device;
    memcpy(&device, &data, sizeof(device));
    return device;
}
} // namespace

DeviceInfoSet* CWin32DeviceSetup::SetupDiGetClassDevsA(bool bPresentOnly) {
    // DIGCF_ALLCLASSES is what lets the class be null below; DIGCF_PRESENT leaves out devices that
    // are not connected.
    DWORD dwFlags = DIGCF_ALLCLASSES | (bPresentOnly ? DIGCF_PRESENT : 0);
    auto pGetClassDevs = SetupApi<decltype(&::SetupDiGetClassDevsA)>("SetupDiGetClassDevsA");
    if (pGetClassDevs == nullptr)
        return nullptr;
    HDEVINFO hSet = pGetClassDevs(nullptr, nullptr, nullptr, dwFlags);
    // SetupAPI reports failure here as INVALID_HANDLE_VALUE; turned into null, it leaves callers
    // one value to test.
    return hSet == INVALID_HANDLE_VALUE ? nullptr : reinterpret_cast<DeviceInfoSet*>(hSet);
}

bool CWin32DeviceSetup::SetupDiEnumDeviceInfo(DeviceInfoSet* pSet, uint32_t nIndex,
                                              DeviceInfoData* pData) {
    auto pEnum = SetupApi<decltype(&::SetupDiEnumDeviceInfo)>("SetupDiEnumDeviceInfo");
    // The structure's cbSize comes along from the caller's bytes, and SetupAPI refuses a wrong
    // one, so it must be set beforehand.
    SP_DEVINFO_DATA device = ToSystem(*pData);
    // False covers the end of the set as well as a failure, and *pData then stays as it was.
    if (pEnum == nullptr || !pEnum(Handle(pSet), nIndex, &device))
        return false;
    memcpy(pData, &device, sizeof(device));
    return true;
}

uint32_t CWin32DeviceSetup::SetupDiGetDeviceRegistryPropertyA(DeviceInfoSet* pSet,
                                                              const DeviceInfoData& data,
                                                              void* pBuffer, uint32_t cbBuffer,
                                                              uint32_t* pcbRequired) {
    auto pProperty = SetupApi<decltype(&::SetupDiGetDeviceRegistryPropertyA)>(
        "SetupDiGetDeviceRegistryPropertyA");
    if (pProperty == nullptr)
        return ERROR_PROC_NOT_FOUND;
    SP_DEVINFO_DATA device = ToSystem(data);
    DWORD cbRequired = 0;
    if (pProperty(Handle(pSet), &device, SPDRP_HARDWAREID, nullptr, static_cast<BYTE*>(pBuffer),
                  cbBuffer, &cbRequired)) {
        *pcbRequired = cbRequired;
        return 0;
    }
    // Read at once, before another system call can replace it. If 40 bytes are needed and 10 were
    // given, the caller gets ERROR_INSUFFICIENT_BUFFER and 40 in *pcbRequired; other failures
    // leave *pcbRequired alone.
    DWORD dwError = ::GetLastError();
    if (dwError == ERROR_INSUFFICIENT_BUFFER)
        *pcbRequired = cbRequired;
    // A failure that names no reason still is one.
    return dwError != 0 ? dwError : ERROR_GEN_FAILURE;
}

uint32_t CWin32DeviceSetup::SetupDiRemoveDevice(DeviceInfoSet* pSet, DeviceInfoData* pData) {
    auto pRemove = SetupApi<decltype(&::SetupDiRemoveDevice)>("SetupDiRemoveDevice");
    if (pRemove == nullptr)
        return ERROR_PROC_NOT_FOUND;
    SP_DEVINFO_DATA device = ToSystem(*pData);
    // The DLL works on the copy, so *pData does not change.
    if (pRemove(Handle(pSet), &device))
        return 0;
    DWORD dwError = ::GetLastError();
    return dwError != 0 ? dwError : ERROR_GEN_FAILURE;
}

void CWin32DeviceSetup::SetupDiDestroyDeviceInfoList(DeviceInfoSet* pSet) {
    // Only a set the DLL handed out comes here: the DLL is loaded.
    auto pDestroy =
        SetupApi<decltype(&::SetupDiDestroyDeviceInfoList)>("SetupDiDestroyDeviceInfoList");
    if (pDestroy != nullptr)
        pDestroy(Handle(pSet));
}

void* CWin32Memory::LocalAlloc(uint32_t nBytes) {
    // Without LMEM_MOVEABLE the result is the address itself, usable as a pointer; it is null on
    // failure.
    return ::LocalAlloc(LMEM_ZEROINIT, nBytes);
}

void CWin32Memory::LocalFree(void* p) {
    ::LocalFree(p);
}
