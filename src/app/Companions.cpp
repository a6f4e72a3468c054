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
                m_status.RecordFailure(pszEntry, RunReason::CompanionNotStarted,
                                       kExitCompanionNotStarted);
            else if (m_bTimedOut)
                return;
            else if (nExitCode == kExitRestartRequested) {
                m_log.Record(RunEventKind::Notice, RunReason::CompanionRestarting);
                m_restart = RestartOutcome::Requested;
                return;
            } else if (nExitCode == kExitRestartNeeded)
                m_status.RecordRestartNeeded(pszEntry, RunReason::CompanionRestartCode);
            else if (nExitCode != 0)
                m_status.RecordFailure(pszEntry, RunReason::CompanionFailed, kExitPartFailed);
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
            m_status.RecordFailure(pszEntry, RunReason::HotfixNotOpened, kExitHotfixNotOpened);
        }
    }
}
