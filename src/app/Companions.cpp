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
            // A companion's own restart codes are success, as the setup's.
            uint32_t nExitCode = 0;
            if (!LaunchAndWait(pszFolder, pszEntry, m_settings.LaunchAnotherAPParam, &nExitCode))
                RecordFailure(pszEntry, RunReason::CompanionNotStarted, kExitCompanionNotStarted);
            else if (nExitCode != 0 && nExitCode != kExitRestartNeeded &&
                     nExitCode != kExitRestartRequested)
                RecordFailure(pszEntry, RunReason::CompanionFailed, kExitPartFailed);
            continue;
        }
        // Without the package's folder there is no file to open.
        char szPath[kPathSize];
        RunReason whyNot = RunReason::None;
        if (pszFolder == nullptr)
            whyNot = RunReason::FolderUnknown;
        else if (!CTextBuilder(szPath, sizeof(szPath)).Add(pszFolder).Add('\\').Add(pszEntry).Ok())
            whyNot = RunReason::PathTooLong;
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

void CLauncherApp::OpenHotfix(const char* pszEntry, const char* pszFile,
                              const char* pszParameters) {
    // The installer's process comes back with the open, so the completion
    // dialog can tell when the installer is done.
    ProcessHandle hProcess = 0;
    bool bOpened = Sys().shell.ShellExecuteExA("open", pszFile, pszParameters, kSwShow, &hProcess);
    m_log.Record(RunEventKind::Hotfix, pszFile, pszParameters, bOpened ? 1 : 0);
    if (!bOpened) {
        RecordFailure(pszEntry, RunReason::HotfixNotOpened, kExitHotfixNotOpened);
        return;
    }
    m_state.m_bHotfixOpened = 1;
    m_hotfixInstallers.Opened(Sys().shell, hProcess, Sys().clock.GetTickCount(), pszEntry);
}
