#include "platform/win32/Win32Libraries.h"

#include "base/Text.h"

#include <commctrl.h>

CSystemLibrary g_setupApi("setupapi.dll");
CSystemLibrary g_ole32("ole32.dll");
CSystemLibrary g_oleAut32("oleaut32.dll");
CSystemLibrary g_shell32("shell32.dll");

HMODULE CSystemLibrary::Module() {
    if (!m_bTried) {
        m_bTried = true;
        char szPath[MAX_PATH];
        UINT n = ::GetSystemDirectoryA(szPath, sizeof(szPath));
        if (n != 0 && n < sizeof(szPath) &&
            CTextBuilder(szPath + n, sizeof(szPath) - n).Add('\\').Add(m_pszName).Ok())
            m_module.Reset(::LoadLibraryA(szPath));
    }
    return m_module.Get();
}

namespace {
// The manifest asks for version 6 of the common controls (the system's
// current look). XP does not load them for a dialog by itself: until they are
// loaded and initialised, the buttons of the dialog and of the message boxes
// have no class there, and neither appears. Loaded by name, the manifest's
// activation context redirects the load to the side-by-side copy of version 6
// before any folder is searched; a full path would bypass the redirection and
// give System32's version 5. Not imported: comctl32 is not a DLL the system
// maps itself, so an import could be taken from beside Setup.exe.
CUniqueModule g_commonControls;
bool g_bCommonControlsTried = false;
} // namespace

void LoadCommonControls() {
    if (g_bCommonControlsTried)
        return;
    g_bCommonControlsTried = true;
    g_commonControls.Reset(::LoadLibraryA("comctl32.dll"));
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto pInit = ModuleFunction<InitFn>(g_commonControls.Get(), "InitCommonControlsEx");
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_STANDARD_CLASSES};
    if (pInit != nullptr)
        pInit(&init);
}
