#include "app/LauncherApp.h"

#include "app/OsVariant.h"
#include "app/ProgramText.h"

int HasExtension(const char* pszName, char chSeparator, const char* pszExtension) {
    const char* pszLast = nullptr;
    for (const char* p = pszName; *p != '\0'; ++p) {
        if (*p == chSeparator)
            pszLast = p;
    }
    return pszLast != nullptr && TextEquals(pszLast, pszExtension) ? 1 : 0;
}

void CLauncherApp::RunCompanions(const char* pszFolder, const char* pszHotfixParams) {
    const char(*entries)[kSettingTextSize] =
        GetVariantSetup(m_settings, GetOsVariant(m_state)).companions;
    int nCount =
        m_settings.AnotherAPNum < kAnotherAPCount ? m_settings.AnotherAPNum : kAnotherAPCount;
    for (int i = 0; i < nCount; ++i) {
        const char* pszEntry = entries[i];
        if (pszEntry[0] == '\0')
            continue;
        bool bPackage = HasExtension(pszEntry, '.', ".msu") != 0;
        if (bPackage && m_state.m_bVistaSp1) {
            m_log.Record(RunEventKind::Skipped,
                         m_bSp1OnSeven ? RunReason::HotfixOnSevenSp1 : RunReason::HotfixOnVistaSp1,
                         pszEntry);
            continue;
        }

        if (!bPackage) {
            // A companion's own restart codes are success, as the setup's,
            // and a restart it started ends the run as the setup's does.
            uint32_t nExitCode = 0;
            if (!LaunchAndWait(pszFolder, pszEntry, m_settings.LaunchAnotherAPParam, &nExitCode))
                RecordFailure(pszEntry, RunReason::CompanionNotStarted, kExitCompanionNotStarted);
            else if (m_bTimedOut)
                return;
            else if (nExitCode == kExitRestartRequested) {
                m_log.Record(RunEventKind::Notice, RunReason::CompanionRestarting);
                m_restart = RestartOutcome::Requested;
                return;
            } else if (nExitCode == kExitRestartNeeded)
                RecordRestartNeeded(pszEntry, RunReason::CompanionRestartCode);
            else if (nExitCode != 0)
                RecordFailure(pszEntry, RunReason::CompanionFailed, kExitPartFailed);
            continue;
        }
        // Without the package's folder there is no file to open.
        char szPath[kPathSize];
        RunReason whyNot = RunReason::None;
        if (pszFolder == nullptr)
            whyNot = RunReason::FolderUnknown;
        else if (LeavesPackage(pszEntry))
            whyNot = RunReason::OutsidePackage;
        else if (!CTextBuilder(szPath, sizeof(szPath)).Add(pszFolder).Add('\\').Add(pszEntry).Ok())
            whyNot = RunReason::PathTooLong;
        else if (!IsBelowFolder(Sys().files, pszFolder, szPath))
            whyNot = RunReason::OutsidePackage;
        else if (IsExistingFolder(Sys().files, szPath))
            // The shell would open a folder in a file window whose process
            // may never end, and the wait for the installer with it.
            whyNot = RunReason::HotfixIsAFolder;
        else
            // A quiet run has no one to answer the installer either.
            OpenHotfix(pszEntry, szPath,
                       m_settings.HotfixSilenceMode || m_bQuiet ? pszHotfixParams : nullptr);
        if (whyNot != RunReason::None) {
            m_log.Record(RunEventKind::Skipped, whyNot, pszEntry);
            RecordFailure(pszEntry, RunReason::HotfixNotOpened, kExitHotfixNotOpened);
        }
    }
}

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
    *phProcess = 0;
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
    ProcessHandle hProcess = 0;
    char szInstaller[kPathSize];
    bool bOpened =
        FindHotfixInstaller(Sys().module, Sys().files, szInstaller)
            ? StartHotfixInstaller(szInstaller, pszFile, pszParameters, &hProcess)
            : Sys().shell.ShellExecuteExA("open", pszFile, pszParameters, kSwShow, &hProcess);
    m_log.Record(RunEventKind::Hotfix, pszFile, pszParameters, bOpened ? 1 : 0);
    if (!bOpened) {
        RecordFailure(pszEntry, RunReason::HotfixNotOpened, kExitHotfixNotOpened);
        return;
    }
    m_state.m_bHotfixOpened = 1;
    m_hotfixInstallers.Opened(Sys().shell, hProcess, Sys().clock.GetTickCount(), pszEntry);
}
