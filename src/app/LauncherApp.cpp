#include "app/LauncherApp.h"

#include "app/OsVariant.h"
#include "app/ProgramText.h"
#include "run/ProgramWait.h"
#include "settings/SetupExitCodes.h"
#include "ui/LauncherDlg.h"

namespace {
const char kFolderNotInCodePage[] =
    "The name of the folder that holds Setup.exe has characters this system's code page cannot "
    "hold. Setup does not know which package it is in, so it starts nothing. Move the package "
    "to a folder whose name has only letters of the system's language, and run it again.";

const char kSettingsUnreadableText[] =
    "Setting.ini cannot be read: another program holds it open, or this account may not read "
    "it. Setup starts nothing. Run it again once the file can be read.";

const char kLogNotCreated[] = "The log file could not be created: ";
const char kNoLogFile[] = "no file was named, or its path is over 511 characters";
} // namespace

const char kCreateProcessFailed[] = "CreateProcess failed.";

CLauncherApp::CLauncherApp() : MatchedDevIDNum(0) {}

void CLauncherApp::RunSequence(const char* pszWord, const char* pszFailedLog) {
    // Quiet mode is for runs with no one at the screen, which want the
    // programs they start to be silent too.
    if (m_bQuiet || TextEqualsNoCase(pszWord, "silence")) {
        m_state.m_bSilence = 1;
        m_log.Record(RunEventKind::Silent,
                     m_bQuiet ? RunReason::QuietSwitch : RunReason::SilenceArgument);
    }

    ReadSettings();
    if (m_bFolderNotInCodePage) {
        // Said once, before the programs that cannot be started.
        m_log.Record(RunEventKind::Notice, RunReason::FolderNotInCodePage);
        ShowMessage(kFolderNotInCodePage);
        // Whose package this is cannot be known: nothing of the run may
        // touch the machine, the device's EEPROM least of all (the check's
        // defaults would rewrite it on XP).
        m_nExitCode = kExitSetupNotStarted;
        return;
    }
    if (m_bSettingsUnreadable) {
        // Nothing is known of what the package asks: its defaults would
        // start another program than its own and skip its companions.
        m_status.RecordFailure("Setting.ini", RunReason::SettingsUnreadable, kExitSetupNotStarted);
        ShowMessage(kSettingsUnreadableText);
        m_nExitCode = kExitSetupNotStarted;
        return;
    }

    if (pszFailedLog != nullptr) {
        char szText[kPathSize + sizeof(kLogNotCreated)];
        CTextBuilder(szText, sizeof(szText))
            .Add(kLogNotCreated)
            .Add(pszFailedLog[0] != '\0' ? pszFailedLog : kNoLogFile);
        ShowMessage(szText);
    }

    m_state.m_bVista = IsVista();
    m_state.m_bX64 = IsX64();
    m_state.m_bVistaSp1 = IsVistaSp1();
    m_state.m_bArm64 = IsArm64();
    m_log.Record(RunEventKind::Variant, OsVariantName(GetOsVariant(m_state)));

    char szHotfixParams[kPathSize] = {};
    CTextBuilder(szHotfixParams, sizeof(szHotfixParams)).Add("/quiet").Add(" /norestart");

    const char* pszFolder = GetLauncherFolder();
    RunDriverSetup(pszFolder);
    if (m_bTimedOut) {
        m_nExitCode = kExitTimedOut;
        return;
    }
    if (m_nExitCode == kExitRestartRequested) {
        // The system is shutting down: an EEPROM write cut short would leave
        // the device's configuration corrupt, a program started would be
        // killed, and a box or the dialog would hold the shutdown up.
        m_log.Record(RunEventKind::Notice, RunReason::SetupRestarting);
        return;
    }

    if (!m_state.m_bVista || m_settings.EnableAudioClass) {
        m_log.Record(RunEventKind::DeviceCheck, m_state.m_bVista ? RunReason::DeviceCheckAudioClass
                                                                 : RunReason::DeviceCheckOnXp);
        if (CheckEepromAudioConfig())
            ShowMessage(m_settings.RePlugin);
    } else {
        m_log.Record(RunEventKind::DeviceCheck, RunReason::DeviceCheckNoAudioClass);
    }
    // /timeout may pass while Setup64.exe removes devices: nothing follows.
    if (m_bTimedOut) {
        m_nExitCode = kExitTimedOut;
        return;
    }

    if (m_settings.CheckFinishInstall) {
        ReadFinishInstall();
        if (!m_state.m_bFinishInstall) {
            RunReason why =
                m_bGateValueMissing ? RunReason::GateKeyMissing : RunReason::GateValueNotOne;
            m_log.Record(RunEventKind::GateSkip, why, "the companion programs and hotfix packages");
            // The package asked for the gate, and the driver setup program
            // left no answer: what the package needs was not installed.
            if (m_bGateValueMissing && m_bQuiet)
                m_status.RecordFailure("the finish-install gate", why, kExitPartFailed);
        }
    } else {
        m_state.m_bFinishInstall = 1;
        m_log.Record(RunEventKind::Gate, RunReason::GateNotAsked, "open");
    }

    if (m_state.m_bFinishInstall) {
        if (m_settings.MustRePlugin)
            ShowMessage(m_settings.RePlugin);
        RunCompanions(pszFolder, szHotfixParams);
    }
    if (m_bTimedOut) {
        m_nExitCode = kExitTimedOut;
        return;
    }
    if (Stopped()) {
        // A companion started a restart: as after the setup's, nothing more.
        m_nExitCode = RunExitStatus(m_nExitCode, m_restart, false, m_status.PartFailure());
        return;
    }

    CompletionRun run{m_settings, m_log,        m_hotfixInstallers, m_state.m_bHotfixOpened != 0,
                      m_bQuiet,   m_restartMode};
    CLauncherDlg dlg(Sys(), run, nullptr);
    m_pMainWnd = &dlg;
    m_restart = dlg.Run();
    m_pMainWnd = nullptr;
    // The installers run on by themselves; the launcher only lets go of them.
    m_hotfixInstallers.CloseAll();
    if (m_hotfixInstallers.TimedOut()) {
        m_log.Record(RunEventKind::TimedOut, m_hotfixInstallers.TimedOutName(), nullptr,
                     m_nTimeoutMinutes);
        m_bTimedOut = true;
        m_nExitCode = kExitTimedOut;
        return;
    }
    if (m_hotfixInstallers.Failed())
        m_status.CountFailure(kExitPartFailed);
    m_nExitCode = RunExitStatus(m_nExitCode, m_restart,
                                m_status.RestartNeeded() || m_hotfixInstallers.RestartNeeded(),
                                m_status.PartFailure());
}

const char* CLauncherApp::GetLauncherFolder() {
    char szModule[kPathSize];
    uint32_t nLength = Sys().module.GetModuleFileNameA(szModule, sizeof(szModule));
    if (nLength == 0 || nLength >= sizeof(szModule))
        return nullptr;
    szModule[nLength] = '\0';
    // The ANSI path is the wide one converted with best fit: a character the
    // code page lacks becomes a look-alike, and a full-width backslash a
    // backslash, so "a\..\..\pkgA" would name another package. Only a
    // path that converts whole and alike names this one.
    char szExact[kPathSize];
    bool bLossy = false;
    uint32_t nExact = Sys().module.GetModuleFileNameW(szExact, sizeof(szExact), &bLossy);
    if (nExact == 0 || bLossy || !TextEquals(szExact, szModule)) {
        m_bFolderNotInCodePage = true;
        return nullptr;
    }
    szModule[nLength] = '\0';
    // The folder ends at the last backslash, whatever the launcher is called.
    size_t nCut = nLength;
    while (nCut > 0 && szModule[nCut - 1] != '\\')
        --nCut;
    if (nCut < 2)
        return nullptr;
    szModule[nCut - 1] = '\0';
    CopyText(m_szLauncherFolder, sizeof(m_szLauncherFolder), szModule);
    return m_szLauncherFolder;
}

void CLauncherApp::RunDriverSetup(const char* pszFolder) {
    VariantSetup setup = GetDriverSetup(m_settings, m_state);
    if (m_state.m_bArm64)
        m_log.Record(RunEventKind::Arm64Setup, HasArm64Setup(m_settings)
                                                   ? RunReason::Arm64SetupProgram
                                                   : RunReason::X64SetupOnArm64);
    if (setup.pszPath[0] == '\0' || setup.pszExe[0] == '\0') {
        m_log.Record(RunEventKind::NotStarted, RunReason::NoSetupProgram,
                     "the driver setup program");
        ShowMessage(m_settings.NoSetupPath);
        m_nExitCode = kExitNoSetupForSystem;
        return;
    }
    // Both texts together are the program text, relative to the package.
    char szText[kPathSize];
    CTextBuilder text(szText, sizeof(szText));
    text.Add(setup.pszPath).Add('\\').Add(setup.pszExe);
    uint32_t nExitCode = 0;
    int nRun = LaunchAndWait(pszFolder, text.Ok() ? szText : nullptr, nullptr, &nExitCode);
    if (nRun == 0) {
        m_nExitCode = kExitSetupNotStarted;
        return;
    }
    // The package may say how its setup program's codes read; a code left
    // running or never read has nothing to read.
    m_nExitCode = nExitCode;
    if (m_settings.SetupExitCodes[0] == '\0' || m_bTimedOut || nRun == 2)
        return;
    bool bMalformed = false;
    m_nExitCode = ReadSetupExitCode(m_settings.SetupExitCodes, nExitCode, &bMalformed);
    RunReason meaning = bMalformed                             ? RunReason::SetupCodeMalformed
                        : m_nExitCode == 0                     ? RunReason::SetupCodeSuccess
                        : m_nExitCode == kExitRestartNeeded    ? RunReason::SetupCodeRestart
                        : m_nExitCode == kExitRestartRequested ? RunReason::SetupCodeRestarting
                                                               : RunReason::SetupCodeFailure;
    m_log.Record(RunEvent{RunEventKind::SetupCode, m_settings.SetupExitCodes, nullptr, nExitCode,
                          m_nExitCode, 0, meaning});
}

int CLauncherApp::LaunchAndWait(const char* pszFolder, const char* pszText,
                                const char* pszParameters, uint32_t* pExitCode) {
    PackageProgram program = {};
    ProgramLookup lookup = pszFolder != nullptr && pszText != nullptr
                               ? FindPackageProgram(Sys().files, pszFolder, pszText, program)
                               : ProgramLookup::DoesNotFit;
    // The path stands quoted at the start of the command line and goes to the
    // process creation as the application name, so a blank in the package's
    // folder cannot make the system run another program.
    char szCommandLine[kPathSize];
    CTextBuilder cmd(szCommandLine, sizeof(szCommandLine));
    if (lookup != ProgramLookup::DoesNotFit)
        cmd.Add('"').Add(program.szPath).Add('"');
    if (program.pszArguments != nullptr)
        cmd.Add(' ').Add(program.pszArguments);
    if (pszParameters != nullptr)
        cmd.Add(' ').Add(pszParameters);
    if (m_state.m_bSilence)
        cmd.Add(" Silence");

    // A program that names no file is not started at all: the system could
    // only refuse a path that is not there.
    RunReason whyNot = RunReason::None;
    if (pszFolder == nullptr)
        whyNot = RunReason::FolderUnknown;
    else if (lookup == ProgramLookup::DoesNotFit)
        whyNot = RunReason::PathTooLong;
    else if (lookup == ProgramLookup::NotFound)
        whyNot = RunReason::ProgramNotFound;
    else if (lookup == ProgramLookup::OutsidePackage)
        // Never the package's own: a text that names a program elsewhere is
        // not started, whatever it names.
        whyNot = RunReason::OutsidePackage;
    else if (!cmd.Ok())
        whyNot = RunReason::CommandLineTooLong;
    uint32_t nExitCode = 0;
    if (whyNot == RunReason::None) {
        m_log.Record(RunEventKind::Start, szCommandLine, pszText);
        CProgramWait wait(Sys().clock, m_log, pszText, m_bDeadline ? &m_deadline : nullptr);
        // In the package folder, as a double-click starts it, whoever started
        // the launcher: a setup program that finds its files relative to its
        // current folder finds them from a script or a service too.
        ProgramRun run = Sys().process.CreateProcessAndWait(program.szPath, szCommandLine,
                                                            pszFolder, &nExitCode, wait);
        if (run == ProgramRun::LeftRunning) {
            // The program goes on by itself; the run ends without it.
            m_log.Record(RunEventKind::TimedOut, pszText, nullptr, m_nTimeoutMinutes);
            m_bTimedOut = true;
            if (pExitCode != nullptr)
                *pExitCode = 0;
            return 1;
        }
        if (run == ProgramRun::CodeUnread) {
            // A code that cannot be read is no success: what the program did
            // is unknown, and the run says so in its status.
            m_status.RecordFailure(pszText, RunReason::ExitCodeUnread, kExitPartFailed);
            if (pExitCode != nullptr)
                *pExitCode = 0;
            return 2;
        }
        if (run == ProgramRun::Ended) {
            m_log.Record(RunEventKind::End, nullptr, program.szPath, nExitCode);
            if (pExitCode != nullptr)
                *pExitCode = nExitCode;
            return 1;
        }
        whyNot = RunReason::StartRefused;
    }
    m_log.Record(RunEventKind::NotStarted, whyNot, pszText);
    ShowMessage(kCreateProcessFailed);
    return 0;
}

void CLauncherApp::ShowMessage(const char* pszText) {
    Sys().messages.MessageBoxA({}, pszText, m_settings.Setup, kMbOk);
}
