// The opening of a hotfix package: its installer started by the system's own
// path, and handed to the wait of the completion dialog.
#include "app/LauncherApp.h"

#include "app/ProgramText.h"

bool FindHotfixInstaller(IModulePort& module, IFilePort& files, char (&path)[kPathSize]) {
    // A 32-bit launcher on 64-bit Windows reaches the native System32 only
    // through Sysnative (its System32 is SysWOW64); elsewhere there is no
    // such folder and System32 is the native one.
    char szFolder[kPathSize];
    if (module.GetSystemWindowsDirectoryA(szFolder, sizeof(szFolder)) &&
        CTextBuilder(path, sizeof(path)).Add(szFolder).Add("\\Sysnative\\wusa.exe").Ok() &&
        IsExistingFile(files, path))
        return true;
    return module.GetSystemDirectoryA(szFolder, sizeof(szFolder)) &&
           CTextBuilder(path, sizeof(path)).Add(szFolder).Add("\\wusa.exe").Ok() &&
           IsExistingFile(files, path);
}

bool CLauncherApp::StartHotfixInstaller(const char* pszInstaller, const char* pszFile,
                                        const char* pszParameters, ProcessHandle* phProcess) {
    *phProcess = {};
    // The installer gets the package's path quoted, as the system's own
    // association gives it, and runs in the package folder.
    char szCommandLine[kPathSize];
    CTextBuilder cmd(szCommandLine, sizeof(szCommandLine));
    cmd.Add('"').Add(pszInstaller).Add("\" \"").Add(pszFile).Add('"');
    if (pszParameters != nullptr)
        cmd.Add(' ').Add(pszParameters);
    return cmd.Ok() && IsExistingFile(Sys().files, pszFile) &&
           Sys().shell.CreateProcessA(pszInstaller, szCommandLine, m_szLauncherFolder, phProcess);
}

void CLauncherApp::OpenHotfix(const char* pszEntry, const char* pszFile,
                              const char* pszParameters) {
    // The installer's process comes back with the start, so the completion
    // dialog can tell when the installer is done. The system's installer is
    // started by its full path, never through the file type's association,
    // which the user's own class keys override (a program running
    // unelevated as the same user would choose what the elevated launcher
    // starts). Where the system has none (XP, which has no such packages),
    // the shell opens it as before.
    ProcessHandle hProcess = {};
    char szInstaller[kPathSize];
    bool bOpened =
        FindHotfixInstaller(Sys().module, Sys().files, szInstaller)
            ? StartHotfixInstaller(szInstaller, pszFile, pszParameters, &hProcess)
            : Sys().shell.ShellExecuteExA("open", pszFile, pszParameters, kSwShow, &hProcess);
    m_log.Record(RunEventKind::Hotfix, pszFile, pszParameters, bOpened ? 1 : 0);
    if (!bOpened) {
        m_status.RecordFailure(pszEntry, RunReason::HotfixNotOpened, kExitHotfixNotOpened);
        return;
    }
    m_state.m_bHotfixOpened = 1;
    m_hotfixInstallers.Opened(Sys().shell, hProcess, Sys().clock.GetTickCount(), pszEntry);
}
