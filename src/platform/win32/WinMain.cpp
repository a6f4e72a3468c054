#include "app/LauncherApp.h"
#include "platform/win32/Win32Calls.h"
#include "platform/win32/Win32Devices.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/Win32WindowPorts.h"

#include <stdlib.h>
#include <windows.h>

// The one application object.
CLauncherApp theApp;

namespace {
// An elevated installer started from a downloads folder must not load a DLL
// planted beside it: later loads come from System32 only, where the system
// knows how (newer systems, or older ones with the security update), and
// never from the current folder. False where the system cannot restrict the
// search to System32 (XP, Vista and 7 without the loader update): there the
// package folder stays first in the search.
bool RestrictDllSearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
    auto pSetDefault = Kernel32Function<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
    bool bRestricted =
        pSetDefault != nullptr && pSetDefault(0x00000800); // LOAD_LIBRARY_SEARCH_SYSTEM32
    auto pSetDllDirectory = Kernel32Function<SetDllDirectoryFn>("SetDllDirectoryA");
    if (pSetDllDirectory != nullptr)
        pSetDllDirectory("");
    return bRestricted;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    theApp.m_bDllSearchUnrestricted = !RestrictDllSearch();

    CWin32Version version;
    CWin32Registry registry;
    CWin32Files files;
    CWin32Processes processes;
    CWin32MessageBoxes messages;
    CWin32Clock clock;
    CWin32DeviceSetup devices;
    CWin32Memory memory;
    CWin32Com com;
    CWin32DeviceEnum deviceEnum;
    CWin32Shell shell;
    CWin32Windows windows;
    CWin32Paint paint;
    CWin32DialogHost dialogs;
    CWin32Security security;
    Platform platform{version,  registry, files,   files,   files,   processes,
                      messages, clock,    devices, memory,  com,     deviceEnum,
                      shell,    windows,  paint,   dialogs, security};

    theApp.Attach(platform, __argc, __argv);
    theApp.InitInstance();
    return static_cast<int>(theApp.ExitCode());
}
