// The run's set-up around the start-up sequence: the removal helper's run,
// who is at the screen, the message boxes through the transcript, the
// deadline, the log, the switches, the usage and the install lock.
#include "app/LauncherApp.h"

#include "app/InstallLock.h"
#include "log/LogHeader.h"
#include "log/RunMessages.h"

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

// Why no one can see the run's boxes, if no one can.
enum class Unseen { No, Station, SessionZero };
Unseen WhoSees(Platform& sys) {
    // A box on a window station that no one sees (a service's, session 0)
    // waits for ever: such a run is quiet whatever its switches say. One
    // whose flags cannot be read is taken to have a screen, as before.
    uint32_t nStationFlags = kWsfVisible;
    if (sys.windows.GetUserObjectInformationA(&nStationFlags) && (nStationFlags & kWsfVisible) == 0)
        return Unseen::Station;
    // Session 0's own station says it is visible, but from Vista on no one
    // sees session 0 (an interactive service, an agent that starts programs
    // there): a box would wait for ever.
    uint32_t nSession = 1;
    OsVersionInfo version = {};
    if (sys.module.ProcessIdToSessionId(&nSession) && nSession == 0 &&
        sys.version.GetVersionExA(&version) && version.dwPlatformId == kPlatformWin32Nt &&
        version.dwMajorVersion >= 6)
        return Unseen::SessionZero;
    return Unseen::No;
}
} // namespace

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
    Unseen unseen = WhoSees(Sys());
    bool bUnseen = unseen == Unseen::Station;
    bool bSessionZero = unseen == Unseen::SessionZero;
    m_bQuiet = cmdInfo.m_bQuiet || unseen != Unseen::No;
    CRunMessageBoxes messages(Sys().messages, m_log);
    messages.m_bQuiet = m_bQuiet;
    Platform runPlatform = WithMessageBoxes(Sys(), messages);
    Platform* pAttached = SwapPlatform(&runPlatform);
    m_restartMode = cmdInfo.m_restart;
    m_nTimeoutMinutes = cmdInfo.m_nTimeoutMinutes;
    m_bDeadline = m_nTimeoutMinutes != 0;
    // Counted from here, before the lock: its wait is part of the run.
    m_deadline = {Sys().clock.GetTickCount(), m_nTimeoutMinutes * 60000u};
    m_hotfixInstallers.m_pDeadline = m_bDeadline ? &m_deadline : nullptr;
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
        Sys().messages.MessageBoxA({}, kUsage, kDefaultCaption, kMbOk);
    } else if (bLogFailed && m_bQuiet) {
        // An administrator who asked for a log gets it, or this status
        // before anything on the system has changed.
        m_nExitCode = kExitLogNotWritten;
    } else {
        // Nothing on the system changes before the lock is held; the wait
        // for it is in the log. The caption of Setting.ini is not read yet.
        CInstallLock lock(Sys().process);
        if (lock.Take(m_bQuiet, Sys(), m_log, kDefaultCaption, m_bDeadline ? &m_deadline : nullptr))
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

uint32_t CLauncherApp::RunAsRemovalHelper() {
    m_bRemovalHelper = true;
    // The request is the prefixes, each as the launcher recorded it.
    int nPrefixes = ArgCount() - 2;
    if (nPrefixes < 1 || nPrefixes > kMatchedDevIDCount)
        return kHelperRequestRefused;
    for (int k = 0; k < nPrefixes; ++k) {
        const char* pszPrefix = Arg(k + 2);
        if (!NamesBusAndVendor(pszPrefix) || !CopyText(MatchedDevID[k], kPathSize, pszPrefix))
            return kHelperRequestRefused;
    }
    MatchedDevIDNum = nPrefixes;
    bool bListObtained = false;
    RemovalTally tally = RemoveMatchedDevicesHere(&bListObtained);
    return RemovalReportCode(tally);
}
