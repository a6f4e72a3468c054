#include "app/LauncherApp.h"

#include "app/CommandLine.h"
#include "app/InstallLock.h"
#include "app/LogHeader.h"
#include "app/OsVariant.h"
#include "app/ProgramText.h"
#include "app/ProgramWait.h"
#include "app/RunMessages.h"
#include "ui/LauncherDlg.h"

namespace {
// The caption of the boxes shown before Setting.ini is read.
const char kDefaultCaption[] = "SetupDrv";

// Short lines without tab stops: a message box wraps what is wider than a
// few dozen characters, and its font is not one of fixed width. The line of
// the syntax breaks between switches, so that no switch is cut in two.
const char kUsage[] = "Setup.exe [silence] [/quiet] [/log FILE] [/?]\r\n"
                      "[/norestart | /forcerestart | /promptrestart]\r\n"
                      "[/timeout MINUTES]\r\n"
                      "\r\n"
                      "silence: programs started get \" Silence\"\r\n"
                      "/quiet, /q, /qn, /s, /silent, /verysilent,\r\n"
                      "/passive, /qb, msiexec's other /q forms,\r\n"
                      "/suppressmsgboxes: no box; hotfixes get /quiet\r\n"
                      "/norestart and are waited for; implies silence.\r\n"
                      "A run no one can see is quiet.\r\n"
                      "/norestart: no restart question, no restart\r\n"
                      "/forcerestart: a restart at the end, unasked\r\n"
                      "/promptrestart: the restart question if\r\n"
                      "Setting.ini asks it (the default)\r\n"
                      "/log FILE: a transcript of the run\r\n"
                      "/timeout MINUTES: the run ends if a program it\r\n"
                      "started still runs then, leaving it running\r\n"
                      "/ or -, any case, also glued; the last of a\r\n"
                      "repeated switch counts; others are ignored.\r\n"
                      "\r\n"
                      "Exit status, the first that holds:\r\n"
                      "1622: /quiet, and the log cannot be written\r\n"
                      "1618: another installation is in progress\r\n"
                      "1460: /timeout passed; a program still runs\r\n"
                      "N: the driver setup program failed with N\r\n"
                      "1603: the driver setup program did not start\r\n"
                      "1633: no driver setup program for this system\r\n"
                      "1619: a companion program did not start\r\n"
                      "1635: a hotfix package was not opened\r\n"
                      "1627: another part of the run failed\r\n"
                      "1641: done; a restart is under way\r\n"
                      "3010: done; a restart is needed\r\n"
                      "0: done";

// Names each switch the launcher does not know, as the command line is read
// again piece by piece.
class CIgnoredSwitches : public CCommandLineInfo {
  public:
    explicit CIgnoredSwitches(CRunLog& log) : m_log(log) {}
    void ParseParam(const char* pszParam, bool bFlag, bool) override {
        // The flag's '/' or '-' stands just before its text.
        if (bFlag && ClassifySwitch(pszParam) == LauncherSwitch::Unknown)
            m_log.Record(RunEventKind::Switch, pszParam - 1,
                         "ignored: not a switch of this launcher");
    }

  private:
    CRunLog& m_log;
};

const char kFolderNotInCodePage[] =
    "The name of the folder that holds Setup.exe has characters this system's code page cannot "
    "hold. Setup does not know which package it is in, so it starts nothing. Move the package "
    "to a folder whose name has only letters of the system's language, and run it again.";

const char kLogNotCreated[] = "The log file could not be created: ";
const char kNoLogFile[] = "no file was named, or its path is over 511 characters";
} // namespace

CLauncherApp::CLauncherApp() : MatchedDevIDNum(0) {}

uint32_t WorsePartFailure(uint32_t nFirst, uint32_t nSecond) {
    // Ranked from the worst; anything else ranks below them all.
    const uint32_t kOrder[] = {kExitCompanionNotStarted, kExitHotfixNotOpened, kExitPartFailed};
    for (uint32_t nCode : kOrder) {
        if (nFirst == nCode || nSecond == nCode)
            return nCode;
    }
    return nFirst;
}

uint32_t RunExitStatus(uint32_t nStatus, RestartOutcome restart, bool bRestartNeeded,
                       uint32_t nPartFailure) {
    // A failure says more than the restart that may follow it. The driver
    // setup program's own restart codes are success.
    if (nStatus != 0 && nStatus != kExitRestartNeeded && nStatus != kExitRestartRequested)
        return nStatus;
    if (nPartFailure != 0)
        return nPartFailure;
    if (restart == RestartOutcome::Requested || nStatus == kExitRestartRequested)
        return kExitRestartRequested;
    if (restart == RestartOutcome::NotRequested || nStatus == kExitRestartNeeded || bRestartNeeded)
        return kExitRestartNeeded;
    return 0;
}

int CLauncherApp::InitInstance() {
    // Started by a 32-bit launcher on 64-bit Windows to remove devices: no
    // box, no log, no settings, only the removal asked for.
    if (ArgCount() >= 2 && TextEquals(Arg(1), kRemovalHelperSwitch)) {
        m_nExitCode = RunAsRemovalHelper();
        return 0;
    }
    CLauncherCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // The launcher opens no document whatever the arguments say.
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    ProcessShellCommand(cmdInfo);

    // For the run, every message box goes through the transcript and, in
    // quiet mode, is answered without being shown.
    // A box on a window station that no one sees (a service's, session 0)
    // waits for ever: such a run is quiet whatever its switches say. One
    // whose flags cannot be read is taken to have a screen, as before.
    uint32_t nStationFlags = kWsfVisible;
    bool bUnseen = Sys().windows.GetUserObjectInformationA(&nStationFlags) &&
                   (nStationFlags & kWsfVisible) == 0;
    // Session 0's own station says it is visible, but from Vista on no one
    // sees session 0 (an interactive service, an agent that starts programs
    // there): a box would wait for ever.
    uint32_t nSession = 1;
    OsVersionInfo version = {};
    bool bSessionZero = !bUnseen && Sys().module.ProcessIdToSessionId(&nSession) && nSession == 0 &&
                        Sys().version.GetVersionExA(&version) &&
                        version.dwPlatformId == kPlatformWin32Nt && version.dwMajorVersion >= 6;
    m_bQuiet = cmdInfo.m_bQuiet || bUnseen || bSessionZero;
    CRunMessageBoxes messages(Sys().messages, m_log);
    messages.m_bQuiet = m_bQuiet;
    Platform runPlatform = WithMessageBoxes(Sys(), messages);
    Platform* pAttached = SwapPlatform(&runPlatform);
    m_restartMode = cmdInfo.m_restart;
    m_nTimeoutMinutes = cmdInfo.m_nTimeoutMinutes;
    m_bDeadline = m_nTimeoutMinutes != 0;
    m_nDeadline = Sys().clock.GetTickCount() + m_nTimeoutMinutes * 60000u;
    if (m_bQuiet) {
        // The programs started inherit it: a missing DLL or disk, or a crash,
        // ends the program instead of raising a box nobody answers.
        Sys().process.SetErrorMode(kSemFailCriticalErrors | kSemNoGpFaultErrorBox |
                                   kSemNoOpenFileErrorBox);
        // The installers' restart requests reach the exit status.
        m_hotfixInstallers.m_bReadExitCodes = true;
    }

    IRunLogSink* pOtherSink = m_log.Sink();
    CLogFile logFile(Sys().files, Sys().clock, Sys().memory, Sys().module);
    logFile.m_bProtect = cmdInfo.m_bLog && IsElevated(Sys().security);
    bool bLogFailed = cmdInfo.m_bLog && !logFile.Open(cmdInfo.m_szLogFile);
    if (logFile.IsOpen()) {
        WriteLogHeader(logFile, Sys(), cmdInfo.m_szLogFile, GetLauncherFolder());
        m_log.SetSink(&logFile);
    }
    if (bLogFailed)
        m_log.Record(RunEventKind::LogNotWritten, logFile.Failure(), cmdInfo.m_szLogFile);

    for (int i = 1; i < ArgCount(); ++i)
        m_log.Record(RunEventKind::Argument, Arg(i), nullptr, i);
    RecordSwitches();
    if (bUnseen)
        m_log.Record(RunEventKind::Notice, RunReason::NotInteractive);
    if (bSessionZero)
        m_log.Record(RunEventKind::Notice, RunReason::SessionZero);
    if (m_bDllSearchUnrestricted)
        m_log.Record(RunEventKind::Notice, RunReason::DllSearchNotRestricted);
    if (m_bQuiet)
        m_log.Record(RunEventKind::Quiet);

    if (cmdInfo.m_bHelp) {
        m_log.Record(RunEventKind::Help);
        Sys().messages.MessageBoxA(0, kUsage, kDefaultCaption, kMbOk);
    } else if (bLogFailed && m_bQuiet) {
        // An administrator who asked for a log gets it, or this status
        // before anything on the system has changed.
        m_nExitCode = kExitLogNotWritten;
    } else {
        // Nothing on the system changes before the lock is held; the wait
        // for it is in the log. The caption of Setting.ini is not read yet.
        CInstallLock lock(Sys().process);
        if (lock.Take(m_bQuiet, Sys(), m_log, kDefaultCaption))
            RunSequence(cmdInfo.m_strFileName, bLogFailed ? cmdInfo.m_szLogFile : nullptr);
        else
            m_nExitCode = kExitInstallInProgress;
    }
    m_log.Record(RunEventKind::Exit, nullptr, nullptr, m_nExitCode);

    logFile.Close();
    m_log.SetSink(pOtherSink);
    SwapPlatform(pAttached);
    return 0;
}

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
                RecordFailure("the finish-install gate", why, kExitPartFailed);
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
        m_nExitCode = RunExitStatus(m_nExitCode, m_restart, false, m_nPartFailure);
        return;
    }

    CLauncherDlg dlg(*this, nullptr);
    m_pMainWnd = &dlg;
    dlg.Run();
    m_pMainWnd = nullptr;
    // The installers run on by themselves; the launcher only lets go of them.
    m_hotfixInstallers.CloseAll();
    if (m_hotfixInstallers.Failed())
        m_nPartFailure = WorsePartFailure(m_nPartFailure, kExitPartFailed);
    m_nExitCode =
        RunExitStatus(m_nExitCode, m_restart,
                      m_bRestartNeeded || m_hotfixInstallers.RestartNeeded(), m_nPartFailure);
}

void CLauncherApp::RecordFailure(const char* pszPart, RunReason why, uint32_t nStatus) {
    m_log.Record(RunEvent{RunEventKind::Failure, pszPart, nullptr, nStatus, 0, 0, why});
    m_nPartFailure = WorsePartFailure(m_nPartFailure, nStatus);
}

void CLauncherApp::RecordRestartNeeded(const char* pszPart, RunReason why) {
    m_log.Record(RunEventKind::RestartNeeded, why, pszPart);
    m_bRestartNeeded = true;
}

bool CLauncherApp::HotfixRestartWarranted() const {
    return m_state.m_bHotfixOpened && m_hotfixInstallers.AnyInstalled();
}

void CLauncherApp::RecordSwitches() {
    CIgnoredSwitches ignored(m_log);
    ParseCommandLine(ignored);
    if (m_nTimeoutMinutes != 0) {
        char szEffect[96];
        CTextBuilder(szEffect, sizeof(szEffect))
            .Add("a program still running ")
            .AddDecimal(m_nTimeoutMinutes)
            .Add(" min after the start is left running, and the run ends (1460)");
        m_log.Record(RunEventKind::Switch, "/timeout", szEffect);
    }
    if (m_restartMode == RestartMode::Never)
        m_log.Record(RunEventKind::Switch, "/norestart", "no restart question, no restart");
    else if (m_restartMode == RestartMode::Force)
        m_log.Record(RunEventKind::Switch, "/forcerestart", "a restart without a question");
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
    if (LaunchAndWait(pszFolder, text.Ok() ? szText : nullptr, nullptr, &nExitCode))
        m_nExitCode = nExitCode;
    else
        m_nExitCode = kExitSetupNotStarted;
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
        CProgramWait wait(Sys().clock, m_log, pszText, m_bDeadline ? &m_nDeadline : nullptr);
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
        if (run == ProgramRun::Ended) {
            m_log.Record(RunEventKind::End, nullptr, program.szPath, nExitCode);
            if (pExitCode != nullptr)
                *pExitCode = nExitCode;
            return 1;
        }
        whyNot = RunReason::StartRefused;
    }
    m_log.Record(RunEventKind::NotStarted, whyNot, pszText);
    ShowMessage("CreateProcess failed.");
    return 0;
}

void CLauncherApp::ShowMessage(const char* pszText) {
    Sys().messages.MessageBoxA(0, pszText, m_settings.Setup, kMbOk);
}
