// The install lock's mutex: in a private namespace whose boundary only
// Administrators satisfy where the system has the calls (Vista and later),
// else in Global\. Either way with a DACL of its own, so that no other
// account can take it, nor wait on it.
#include "platform/win32/Win32Lock.h"
#include "base/Text.h"
#include "platform/win32/NativeHandles.h"
#include "platform/win32/Win32Calls.h"
#include "platform/win32/Win32System.h"

#include <sddl.h>

namespace {
using CreateBoundaryFn = HANDLE(WINAPI*)(LPCWSTR, ULONG);
using AddSidFn = BOOL(WINAPI*)(HANDLE*, PSID);
using DeleteBoundaryFn = VOID(WINAPI*)(HANDLE);
using CreateNamespaceFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
using OpenNamespaceFn = HANDLE(WINAPI*)(LPVOID, LPCWSTR);

struct BoundaryTraits {
    using Handle = HANDLE;
    static Handle Empty() { return nullptr; }
    static void Close(Handle h) {
        if (auto pDelete = Kernel32Function<DeleteBoundaryFn>("DeleteBoundaryDescriptor"))
            pDelete(h);
    }
};
} // namespace

SyncHandle CWin32Processes::CreateMutexA(const char* pszName) {
    // SYSTEM and Administrators all access, no one else, nothing inherited.
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:P(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1, &attributes.lpSecurityDescriptor,
            nullptr))
        return {};
    HANDLE hMutex = ::CreateMutexA(&attributes, FALSE, pszName);
    ::LocalFree(attributes.lpSecurityDescriptor);
    return FromNative<SyncHandle>(hMutex);
}

SyncHandle CWin32Processes::CreateMutexInPrivateNamespaceA(const char* pszAlias,
                                                           const char* pszName,
                                                           bool* pbNoSuchCall) {
    auto pCreateBoundary = Kernel32Function<CreateBoundaryFn>("CreateBoundaryDescriptorW");
    auto pAddSid = Kernel32Function<AddSidFn>("AddSIDToBoundaryDescriptor");
    auto pCreate = Kernel32Function<CreateNamespaceFn>("CreatePrivateNamespaceW");
    auto pOpen = Kernel32Function<OpenNamespaceFn>("OpenPrivateNamespaceW");
    *pbNoSuchCall =
        pCreateBoundary == nullptr || pAddSid == nullptr || pCreate == nullptr || pOpen == nullptr;
    if (*pbNoSuchCall)
        return {};
    char szName[160];
    if (!CTextBuilder(szName, sizeof(szName)).Add(pszAlias).Add('\\').Add(pszName).Ok())
        return {};
    if (!m_namespace.IsValid()) {
        // The alias is the launcher's own ASCII text.
        wchar_t szAlias[64] = {};
        for (size_t i = 0; i + 1 < 64 && pszAlias[i] != '\0'; ++i)
            szAlias[i] = static_cast<wchar_t>(pszAlias[i]);
        // Only a token with the Administrators group enabled satisfies the
        // boundary: no standard user can make, open or squat the namespace.
        DWORD sid[SECURITY_MAX_SID_SIZE / sizeof(DWORD)] = {};
        DWORD cb = sizeof(sid);
        CUniqueHandle<BoundaryTraits> boundary(pCreateBoundary(szAlias, 0));
        HANDLE hBoundary = boundary.Get();
        bool bAdded = boundary.IsValid() &&
                      ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &cb) &&
                      pAddSid(&hBoundary, sid);
        // The call may move the descriptor: its owner keeps the new one.
        boundary.Release();
        boundary.Reset(hBoundary);
        if (!bAdded)
            return {};
        m_namespace.Reset(pCreate(nullptr, hBoundary, szAlias));
        if (!m_namespace.IsValid() && ::GetLastError() == ERROR_ALREADY_EXISTS)
            m_namespace.Reset(pOpen(hBoundary, szAlias));
        if (!m_namespace.IsValid())
            return {};
    }
    return CreateMutexA(szName);
}
