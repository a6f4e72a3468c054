#pragma once
// One owner for each system handle: a generic owner over a small traits class
// that knows the handle's empty value and how to close it.
#include <windows.h>

template <typename Traits> class CUniqueHandle {
  public:
    using Handle = typename Traits::Handle;

    constexpr CUniqueHandle() = default;
    explicit CUniqueHandle(Handle h) : m_h(h) {}
    ~CUniqueHandle() { Reset(); }
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;

    Handle Get() const { return m_h; }
    bool IsValid() const { return m_h != Traits::Empty(); }
    // For calls that hand a new handle out through a pointer.
    Handle* Put() {
        Reset();
        return &m_h;
    }
    // Lets go of the handle without closing it: its new owner closes it.
    Handle Release() {
        Handle h = m_h;
        m_h = Traits::Empty();
        return h;
    }
    void Reset(Handle h = Traits::Empty()) {
        if (m_h != Traits::Empty())
            Traits::Close(m_h);
        m_h = h;
    }

  private:
    Handle m_h = Traits::Empty();
};

struct KernelHandleTraits {
    using Handle = HANDLE;
    static constexpr Handle Empty() { return nullptr; }
    static void Close(Handle h) { ::CloseHandle(h); }
};

struct RegKeyTraits {
    using Handle = HKEY;
    static constexpr Handle Empty() { return nullptr; }
    static void Close(Handle h) { ::RegCloseKey(h); }
};

struct ModuleTraits {
    using Handle = HMODULE;
    static constexpr Handle Empty() { return nullptr; }
    static void Close(Handle h) { ::FreeLibrary(h); }
};

struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static constexpr Handle Empty() { return nullptr; }
    static void Close(Handle h) { ::LocalFree(h); }
};

using CUniqueKernelHandle = CUniqueHandle<KernelHandleTraits>;
using CUniqueLocal = CUniqueHandle<LocalMemoryTraits>;
using CUniqueHKey = CUniqueHandle<RegKeyTraits>;
using CUniqueModule = CUniqueHandle<ModuleTraits>;
