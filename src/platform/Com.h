#pragma once
// The part of COM the launcher's own code is written against. The Win32 build
// takes the system's definitions; the host build has a minimal stand-in of the
// same shape, so the device code that calls COM interfaces is one text on both.
#include <cstdint>

#ifdef _WIN32
#include <objbase.h>
#else
using HRESULT = int32_t;
using ULONG = uint32_t;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;

inline bool operator==(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}

#define STDMETHODCALLTYPE

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    ~IUnknown() = default;
};
#endif

// Results the launcher tells apart; a negative result is a failure.
constexpr HRESULT kHrOk = 0;                                         // S_OK
constexpr HRESULT kHrFalse = 1;                                      // S_FALSE
constexpr HRESULT kHrNoInterface = static_cast<HRESULT>(0x80004002); // E_NOINTERFACE
constexpr HRESULT kHrFail = static_cast<HRESULT>(0x80004005);        // E_FAIL
constexpr HRESULT kHrOutOfMemory = static_cast<HRESULT>(0x8007000E); // E_OUTOFMEMORY

// Holds one reference and releases it when it goes.
template <class T> class CComRef {
  public:
    CComRef() = default;
    explicit CComRef(T* p) : m_p(p) {}
    ~CComRef() { Reset(); }
    CComRef(CComRef&& other) : m_p(other.Detach()) {}
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    CComRef& operator=(CComRef&& other) {
        if (this != &other) {
            Reset();
            m_p = other.Detach();
        }
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // The place a call stores a new reference in; drops the one held.
    T** Receive() {
        Reset();
        return &m_p;
    }
    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void Reset() {
        if (m_p != nullptr) {
            T* p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }

  private:
    T* m_p = nullptr;
};
