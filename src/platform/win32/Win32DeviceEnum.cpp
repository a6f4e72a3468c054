#include "platform/win32/Win32Devices.h"

#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

namespace {
// The one owner of a VARIANT's contents.
class CVariant {
  public:
    CVariant() { ::VariantInit(&m_v); }
    ~CVariant() { ::VariantClear(&m_v); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    VARIANT* Get() { return &m_v; }

  private:
    VARIANT m_v;
};

// A call that fails hands out nothing, whatever it left in its pointer.
template <class T> HRESULT HandOut(HRESULT hr, T* p, IUnknown** ppOut) {
    *ppOut = FAILED(hr) ? nullptr : p;
    return hr;
}
} // namespace

HRESULT CWin32Com::CoInitialize() {
    return ::CoInitialize(nullptr);
}

void CWin32Com::CoUninitialize() {
    ::CoUninitialize();
}

HRESULT CWin32DeviceEnum::CreateSystemDeviceEnum(IUnknown** ppDevEnum) {
    ICreateDevEnum* p = nullptr;
    HRESULT hr = ::CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICreateDevEnum, reinterpret_cast<void**>(&p));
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
    if (V_VT(name.Get()) != VT_BSTR || V_BSTR(name.Get()) == nullptr)
        return DISP_E_TYPEMISMATCH;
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
