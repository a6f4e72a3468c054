/*
 * Serves as the entry to an in-process COM server and keeps the counts that show what its callers
 * still hold. DllMain stores the module handle first, because the paths built later depend on it.
 * A client then goes through DllGetClassObject to the static factory, which passes creation on to
 * CreateVirtualFilter. Filters report their changes through VirtualCaptureCount, which rewrites
 * refs.txt, and DllCanUnloadNow answers from the object and lock counts.
 */
#include "VirtualCapture.h"

#include <cstdio>

const CLSID CLSID_VirtualCapture = {
    0x5A1D0C3E, 0x7B2F, 0x4C8E, {0x9D, 0x61, 0x2E, 0x4F, 0x7A, 0x9B, 0x3C, 0x10}};

namespace {
// Null until DllMain runs; a null module would make GetModuleFileNameA name the host program
// instead of the DLL.
HMODULE g_hModule = nullptr;
long g_nReferences = 0;
long g_nObjects = 0;
long g_nLocks = 0;

void WriteCounters() {
    std::string path = VirtualCaptureFile("refs.txt");
    // CREATE_ALWAYS empties the file, so it holds just the latest totals.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    char text[64];
    int n = std::snprintf(text, sizeof(text), "references %ld objects %ld\r\n", g_nReferences,
                          g_nObjects);
    DWORD written = 0;
    WriteFile(h, text, static_cast<DWORD>(n), &written, nullptr);
    CloseHandle(h);
}

class ClassFactory : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is static and lives as long as the DLL.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (pOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        return CreateVirtualFilter(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL bLock) override {
        // Locks keep the DLL loaded even with no filter alive, and they don't touch refs.txt.
        g_nLocks += bLock ? 1 : -1;
        return S_OK;
    }
};

ClassFactory g_factory;
} // namespace

std::string VirtualCaptureFile(const char* pszName) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(g_hModule, path, sizeof(path));
    if (n == 0 || n >= sizeof(path))
        return pszName;
    std::string folder(path, n);
    // The backslash stays with the folder: C:\t\x.dll and refs.txt give C:\t\refs.txt.
    return folder.substr(0, folder.find_last_of('\\') + 1) + pszName;
}

// Both arguments are changes to add, not totals: a new filter passes 1, 1 and a Release passes -1,
// 0.
void VirtualCaptureCount(long nReferences, long nObjects) {
    g_nReferences += nReferences;
    g_nObjects += nObjects;
    WriteCounters();
}

bool VirtualCaptureIdle() {
    return g_nObjects == 0 && g_nLocks == 0;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_hModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (rclsid != CLSID_VirtualCapture)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return VirtualCaptureIdle() ? S_OK : S_FALSE;
}
