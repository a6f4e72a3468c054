#pragma once
// The system DLLs that only some runs need, each loaded when the run first
// calls into it: a run that shows nothing, checks no device, removes none and
// opens no package loads none of them. None is imported: SetupAPI is no DLL
// that XP maps itself, and imported it would be looked for beside Setup.exe
// before any of the launcher's code runs.
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Calls.h"

#include <windows.h>

class CSystemLibrary {
  public:
    constexpr explicit CSystemLibrary(const char* pszName) : m_pszName(pszName) {}
    CSystemLibrary(const CSystemLibrary&) = delete;
    CSystemLibrary& operator=(const CSystemLibrary&) = delete;

    // A function of the DLL, which the first call loads from System32 by its
    // full path (never from the package's folder, even where the system
    // cannot restrict the search) and which stays loaded to the end of the
    // run; null where the DLL or the function is missing.
    template <typename Function> Function Get(const char* pszFunction) {
        return ModuleFunction<Function>(Module(), pszFunction);
    }

  private:
    HMODULE Module();

    const char* m_pszName;
    bool m_bTried = false;
    CUniqueModule m_module;
};

// SetupAPI (the device list), COM and its automation types (the device
// check), the shell (the hotfix packages).
extern CSystemLibrary g_setupApi;
extern CSystemLibrary g_ole32;
extern CSystemLibrary g_oleAut32;
extern CSystemLibrary g_shell32;

// Loads and initialises the common controls of the manifest's version before
// the run's first window, a box or the dialog; once a run.
void LoadCommonControls();
