/*
 * Reaches COM through functions looked up at run time and walks the system's devices in a chain of
 * calls. CreateSystemDeviceEnum gives the enumerator, CreateClassEnumerator the monikers of one
 * category, NextMoniker one of them, and BindToStorage or BindToObject its property bag or filter.
 * The pointers travel as IUnknown and are cast back unchecked, so each must come from the matching
 * earlier call. The references pass to the caller, who releases them.
 */
#include "platform/win32/Win32Devices.h"
#include "platform/win32/Win32Libraries.h"

#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

namespace {
// The one owner of a VARIANT's contents, which only a property bag of COM
// fills: oleaut32 is loaded by then.
class CVariant {
  public:
    CVariant() { V_VT(&m_v) = VT_EMPTY; }
    ~CVariant() {
        auto pClear = g_oleAut32.Get<decltype(&::VariantClear)>("VariantClear");
        if (pClear != nullptr)
            pClear(&m_v);
    }
    // Two copies would each clear the same contents.
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    VARIANT* Get() { return &m_v; }

  private:
    VARIANT m_v;
};

// A call that fails hands out nothing, whatever it left in its pointer.
template <class T> HRESULT HandOut(HRESULT hr, T* p, IUnknown** ppOut) {
    *ppOut = FAILED(hr) ? nullptr : p;
    // S_FALSE is no failure, so it passes through with the pointer as it stands: null when a
    // category is empty or the monikers have run out. A caller must not take success alone for an
    // object.
    return hr;
}
} // namespace

HRESULT CWin32Com::CoInitialize() {
    auto pInitialize = g_ole32.Get<decltype(&::CoInitialize)>("CoInitialize");
    // Without the function the caller gets a failure code, and so has no CoUninitialize to make.
    return pInitialize != nullptr ? pInitialize(nullptr) : CO_E_INIT_TLS;
}

void CWin32Com::CoUninitialize() {
    // Only after a CoInitialize that succeeded: ole32 is loaded.
    auto pUninitialize = g_ole32.Get<decltype(&::CoUninitialize)>("CoUninitialize");
    if (pUninitialize != nullptr)
        pUninitialize();
}

HRESULT CWin32DeviceEnum::CreateSystemDeviceEnum(IUnknown** ppDevEnum) {
    ICreateDevEnum* p = nullptr;
    auto pCreate = g_ole32.Get<decltype(&::CoCreateInstance)>("CoCreateInstance");
    HRESULT hr = pCreate != nullptr ? pCreate(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_ICreateDevEnum, reinterpret_cast<void**>(&p))
                                    : REGDB_E_CLASSNOTREG;
    return HandOut(hr, p, ppDevEnum);
}

HRESULT CWin32DeviceEnum::CreateClassEnumerator(IUnknown* pDevEnum, REFGUID category,
                                                IUnknown** ppEnumMoniker) {
    IEnumMoniker* p = nullptr;
    HRESULT hr = static_cast<ICreateDevEnum*>(pDevEnum)->CreateClassEnumerator(category, &p, 0);
    return HandOut(hr, p, ppEnumMoniker);
}

HRESULT CWin32DeviceEnum::ResetMonikers(IUnknown* pEnumMoniker) {
    return static_cast<IEnumMoniker*>(pEnumMoniker)->Reset();
}

HRESULT CWin32DeviceEnum::NextMoniker(IUnknown* pEnumMoniker, IUnknown** ppMoniker) {
    IMoniker* p = nullptr;
    // The count of fetched items may be null only because a single one is asked for.
    HRESULT hr = static_cast<IEnumMoniker*>(pEnumMoniker)->Next(1, &p, nullptr);
    return HandOut(hr, p, ppMoniker);
}

HRESULT CWin32DeviceEnum::BindToStorage(IUnknown* pMoniker, IUnknown** ppPropertyBag) {
    IPropertyBag* p = nullptr;
    HRESULT hr = static_cast<IMoniker*>(pMoniker)->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                                 reinterpret_cast<void**>(&p));
    return HandOut(hr, p, ppPropertyBag);
}

HRESULT CWin32DeviceEnum::ReadFriendlyName(IUnknown* pPropertyBag, char* pszName,
                                           uint32_t nCapacity) {
    CVariant name;
    V_VT(name.Get()) = VT_BSTR;
    HRESULT hr =
        static_cast<IPropertyBag*>(pPropertyBag)->Read(L"FriendlyName", name.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    // A successful Read does not by itself promise a string, so type and pointer are checked
    // before the conversion.
    if (V_VT(name.Get()) != VT_BSTR || V_BSTR(name.Get()) == nullptr)
        return DISP_E_TYPEMISMATCH;
    // With -1 the terminator is converted too and must fit: ten single-byte characters need a
    // capacity of 11. A longer name is an error, not a cut one.
    if (::WideCharToMultiByte(CP_ACP, 0, V_BSTR(name.Get()), -1, pszName,
                              static_cast<int>(nCapacity), nullptr, nullptr) == 0)
        return HRESULT_FROM_WIN32(::GetLastError());
    return hr;
}

HRESULT CWin32DeviceEnum::BindToObject(IUnknown* pMoniker, IUnknown** ppFilter) {
    IBaseFilter* p = nullptr;
    HRESULT hr = static_cast<IMoniker*>(pMoniker)->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                                reinterpret_cast<void**>(&p));
    return HandOut(hr, p, ppFilter);
}
