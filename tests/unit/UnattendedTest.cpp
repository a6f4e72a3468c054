#include "app/CommandLine.h"

#include "DialogFixture.h"
#include "LauncherFixture.h"

#include <sstream>

namespace {
// The arguments as the entry point hands them over, argv[0] first.
CLauncherCommandLineInfo Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "Setup.exe");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    SimMachine sim;
    CWinApp app;
    app.Attach(sim.platform(), static_cast<int>(argv.size()), argv.data());
    CLauncherCommandLineInfo info;
    app.ParseCommandLine(info);
    return info;
}
} // namespace

TEST(CommandLine, SwitchesOfAnUnattendedRun) {
    const std::string longest(511, 'l');
    struct Case {
        std::vector<std::string> args;
        const char* word; // the file name of old: the silence word
        bool quiet, help, log;
        std::string file;
        RestartMode restart = RestartMode::Prompt;
    } cases[] = {
        {{"silence"}, "silence", false, false, false, ""},
        {{"/log", "C:\\s.log", "silence"}, "silence", false, false, true, "C:\\s.log"},
        {{"/LOG:C:\\s.log", "Silence"}, "Silence", false, false, true, "C:\\s.log"},
        {{"-log", "x.log"}, "", false, false, true, "x.log"},
        // The file of /log is not the silence word, nor is a later word.
        {{"/log", "silence", "other"}, "other", false, false, true, "silence"},
        {{"/log"}, "", false, false, true, ""},
        {{"/log", "/quiet"}, "", true, false, true, ""},
        {{"/log:"}, "", false, false, true, ""},
        {{"/log", "a.log", "/log", "b.log"}, "", false, false, true, "b.log"},
        {{"/log", std::string(600, 'p')}, "", false, false, true, ""},
        {{"/log", longest}, "", false, false, true, longest},
        {{"/quiet"}, "", true, false, false, ""},
        {{"-Q", "silence"}, "silence", true, false, false, ""},
        {{"/?"}, "", false, true, false, ""},
        {{"-help"}, "", false, true, false, ""},
        {{"/H"}, "", false, true, false, ""},
        {{"/x", "/quietly", "-l"}, "", false, false, false, ""},
        // Only the first word may be the silence word, even when it is too
        // long to be kept.
        {{std::string(600, 'w'), "silence"}, "", false, false, false, ""},
        {{"x", "silence"}, "x", false, false, false, ""},
        // The quiet switches of other installers, in any case, after '/' or
        // '-', mixed with the silence word.
        {{"/S"}, "", true, false, false, ""},
        {{"-s", "SILENCE"}, "SILENCE", true, false, false, ""},
        {{"/Silent"}, "", true, false, false, ""},
        {{"-VERYSILENT"}, "", true, false, false, ""},
        {{"/qN"}, "", true, false, false, ""},
        {{"/sil", "/silently", "S"}, "S", false, false, false, ""},
        // There is no progress-only mode: these are quiet.
        {{"/passive"}, "", true, false, false, ""},
        {{"/QB"}, "", true, false, false, ""},
        {{"--quiet"}, "", true, false, false, ""},
        {{"--"}, "", false, false, false, ""},
        // Switches glued together, or given as one argument, are read as the
        // switches they join; a word in such an argument runs to the next
        // switch, and a value after ':' to the end of the argument.
        {{"/quiet/norestart"}, "", true, false, false, "", RestartMode::Never},
        {{"/quiet /log x"}, "", true, false, true, "x"},
        {{"/log C:\\Program Files\\s.log /quiet"},
         "",
         true,
         false,
         true,
         "C:\\Program Files\\s.log"},
        {{"/log:C:\\My -logs/s.log /quiet"}, "", false, false, true, "C:\\My -logs/s.log /quiet"},
        {{"/q silence  -forcerestart "}, "silence", true, false, false, "", RestartMode::Force},
        {{"-qiet/q"}, "", true, false, false, ""},
        {{"/log", "/quiet/norestart"}, "", true, false, true, "", RestartMode::Never},
        {{"/norestart/", "silence"}, "silence", false, false, false, "", RestartMode::Never},
        // A piece too long for the launcher's buffers is refused, not cut.
        {{"/log " + std::string(600, 'p')}, "", false, false, true, ""},
        {{"/quiet/" + std::string(600, 'q')}, "", true, false, false, ""},
        {{"/x " + std::string(600, 'w') + " /q"}, "", true, false, false, ""},
        // Restart switches: the last one counts.
        {{"/norestart"}, "", false, false, false, "", RestartMode::Never},
        {{"-ForceRestart", "/quiet"}, "", true, false, false, "", RestartMode::Force},
        {{"/norestart", "/forcerestart"}, "", false, false, false, "", RestartMode::Force},
        {{"/forcerestart", "/PROMPTRESTART"}, "", false, false, false, ""},
        {{"/forcerestart", "/norestart", "/norestart"},
         "",
         false,
         false,
         false,
         "",
         RestartMode::Never},
        // The file of /log may not be a switch, restart switches included.
        {{"/log", "/norestart"}, "", false, false, true, "", RestartMode::Never},
        {{"/no-restart", "/force"}, "", false, false, false, ""},
        // msiexec's user-interface levels and the box switch of other
        // installers: none of them leaves anyone to answer a box.
        {{"/qb!"}, "", true, false, false, ""},
        {{"/qn+"}, "", true, false, false, ""},
        {{"/qb-"}, "", true, false, false, ""},
        {{"-QR"}, "", true, false, false, ""},
        {{"/qb+"}, "", true, false, false, ""},
        {{"/qb!-"}, "", true, false, false, ""},
        {{"/SUPPRESSMSGBOXES"}, "", true, false, false, ""},
        {{"/qx", "/qb!!", "/suppressmsgbox"}, "", false, false, false, ""},
    };
    for (const auto& c : cases) {
        CLauncherCommandLineInfo info = Parse(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_STREQ(info.m_strFileName, c.word);
        EXPECT_EQ(info.m_bQuiet, c.quiet);
        EXPECT_EQ(info.m_bHelp, c.help);
        EXPECT_EQ(info.m_bLog, c.log);
        EXPECT_EQ(info.m_szLogFile, c.file);
        EXPECT_EQ(info.m_restart, c.restart);
    }
}

TEST(CommandLine, TimeoutInWholeMinutes) {
    struct Case {
        std::vector<std::string> args;
        uint32_t minutes; // 0: none
        const char* word;
    } cases[] = {
        {{"/timeout", "30"}, 30, ""},
        {{"/TIMEOUT:5"}, 5, ""},
        {{"-timeout", "43200"}, 43200, ""},
        {{"/timeout", "43201"}, 0, ""},
        {{"/timeout", "99999999999"}, 0, ""},
        {{"/timeout", "0"}, 0, ""},
        {{"/timeout", "-5"}, 0, ""},
        {{"/timeout", "5m"}, 0, ""},
        {{"/timeout:"}, 0, ""},
        {{"/timeout", "7", "/timeout", "x"}, 0, ""},
        // The minutes are never the silence word, and a switch is no minutes.
        {{"/timeout", "silence"}, 0, ""},
        {{"/timeout", "/quiet", "silence"}, 0, "silence"},
        {{"/timeout"}, 0, ""},
    };
    for (const auto& c : cases) {
        CLauncherCommandLineInfo info = Parse(c.args);
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(info.m_nTimeoutMinutes, c.minutes);
        EXPECT_STREQ(info.m_strFileName, c.word);
    }
}

TEST(ExitStatus, FailuresWinOverTheRestart) {
    // The driver setup program's own 3010 and 1641 are success with a
    // restart to do or under way; a hotfix installer's restart (read in quiet
    // runs) is one to do.
    struct Case {
        uint32_t setup;
        RestartOutcome restart;
        bool installerRestart;
        uint32_t status;
    } cases[] = {
        {0, RestartOutcome::NotAsked, false, 0},
        {0, RestartOutcome::NotRequested, false, 3010},
        {0, RestartOutcome::Requested, false, 1641},
        {1603, RestartOutcome::Requested, false, 1603},
        {1633, RestartOutcome::NotRequested, true, 1633},
        {7, RestartOutcome::NotRequested, false, 7},
        {0xC0000005, RestartOutcome::NotAsked, true, 0xC0000005},
        {3010, RestartOutcome::NotAsked, false, 3010},
        {3010, RestartOutcome::NotRequested, false, 3010},
        {3010, RestartOutcome::Requested, false, 1641},
        {1641, RestartOutcome::NotAsked, false, 1641},
        {1641, RestartOutcome::NotRequested, true, 1641},
        {0, RestartOutcome::NotAsked, true, 3010},
        {0, RestartOutcome::Requested, true, 1641},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunExitStatus(c.setup, c.restart, c.installerRestart), c.status)
            << c.setup << " " << static_cast<int>(c.restart) << " " << c.installerRestart;
}

TEST(ExitStatus, APartsFailureRanksBelowTheSetupsAndAboveEveryRestart) {
    // A failure never reads as success: a restart requested or needed does
    // not hide it, and a failure of the driver setup program comes first.
    struct Case {
        uint32_t setup;
        RestartOutcome restart;
        bool installerRestart;
        uint32_t part;
        uint32_t status;
    } cases[] = {
        {0, RestartOutcome::NotAsked, false, 1627, 1627},
        {0, RestartOutcome::Requested, false, 1619, 1619},
        {0, RestartOutcome::NotRequested, true, 1635, 1635},
        {3010, RestartOutcome::NotAsked, false, 1627, 1627},
        {1641, RestartOutcome::NotAsked, false, 1635, 1635},
        {7, RestartOutcome::NotAsked, false, 1619, 7},
        {1603, RestartOutcome::Requested, false, 1627, 1603},
        {1633, RestartOutcome::NotAsked, false, 1619, 1633},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunExitStatus(c.setup, c.restart, c.installerRestart, c.part), c.status)
            << c.setup << " " << c.part;
    // Not started, then not opened, then ran and failed, in either order.
    struct Worse {
        uint32_t first, second, worse;
    } worse[] = {
        {0, 1627, 1627},    {1627, 1635, 1635}, {1635, 1627, 1635}, {1619, 1635, 1619},
        {1627, 1619, 1619}, {1627, 1627, 1627}, {0, 0, 0},
    };
    for (const auto& w : worse) {
        EXPECT_EQ(WorsePartFailure(w.first, w.second), w.worse) << w.first << " " << w.second;
        EXPECT_EQ(WorsePartFailure(w.second, w.first), w.worse) << w.second << " " << w.first;
    }
}

TEST(ExitStatus, OfWholeRuns) {
    const char* kAsk = "HotfixMustRebootMessage=1\n";
    struct Case {
        const char* settings;
        std::vector<std::string> args;
        int answer;           // to the restart question
        bool restartAccepted; // by the system
        uint32_t setupExit;
        uint32_t status;
        size_t questions; // restart questions shown
        size_t restarts;  // restarts asked of the system
    } cases[] = {
        {"", {}, kIdOk, true, 0, 0, 0, 0},
        // No hotfix package was opened: the question is still asked where
        // someone is at the screen, but declined it leaves no restart to do,
        // and a quiet run does not ask it (the packages' own cases are in
        // QuietHotfix).
        {kAsk, {}, kIdCancel, true, 0, 0, 1, 0},
        {kAsk, {}, kIdOk, true, 0, 1641, 1, 1},
        {kAsk, {}, kIdOk, false, 0, 3010, 1, 1},
        {kAsk, {"/quiet"}, kIdOk, true, 0, 0, 0, 0},
        {kAsk, {}, kIdOk, true, 5, 5, 1, 1},
        // The answer goes to the first box, NoSetupPath; the question gets OK.
        {"HotfixMustRebootMessage=1\nSetupXPx86Path=\n", {}, kIdCancel, true, 0, 1633, 1, 1},
        // The driver setup program's restart codes are success; an accepted
        // question then requests the restart.
        {"", {}, kIdOk, true, 3010, 3010, 0, 0},
        {"", {}, kIdOk, true, 1641, 1641, 0, 0},
        {kAsk, {}, kIdOk, true, 3010, 1641, 1, 1},
        {kAsk, {}, kIdCancel, true, 3010, 3010, 1, 0},
        // After the setup's own 1641 nothing more is asked or done.
        {kAsk, {}, kIdCancel, true, 1641, 1641, 0, 0},
        // /norestart: no question, no restart, 3010 where one was offered.
        {kAsk, {"/norestart"}, kIdOk, true, 0, 0, 0, 0},
        {"", {"/norestart"}, kIdOk, true, 0, 0, 0, 0},
        {kAsk, {"/quiet", "/norestart"}, kIdOk, true, 0, 0, 0, 0},
        // /forcerestart: a restart without a question, whatever the settings
        // or the quiet mode; refused by the system, it is still to be done;
        // a failure still comes first.
        {kAsk, {"/forcerestart"}, kIdCancel, true, 0, 1641, 0, 1},
        {"", {"/forcerestart", "/quiet"}, kIdCancel, true, 0, 1641, 0, 1},
        {"", {"/forcerestart"}, kIdOk, false, 0, 3010, 0, 1},
        {"", {"/forcerestart"}, kIdOk, true, 5, 5, 0, 1},
        // /promptrestart is the default, also after another restart switch.
        {kAsk, {"/norestart", "/promptrestart"}, kIdOk, true, 0, 1641, 1, 1},
    };
    for (const auto& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe", c.setupExit);
        m.files.Write("C:\\Pkg\\Setting.ini", std::string("[Const]\n") + c.settings);
        m.messages.answers = {c.answer};
        m.security.bTokenRefused = !c.restartAccepted;
        CLauncherApp a;
        RunLauncher(a, m, c.args);
        std::string trace = c.settings + std::to_string(c.setupExit);
        for (const std::string& arg : c.args)
            trace += " " + arg;
        SCOPED_TRACE(trace);
        EXPECT_EQ(a.ExitCode(), c.status);
        size_t nQuestions = 0;
        for (const auto& box : m.messages.shown)
            nQuestions += box.text == "Please Reboot your computer." ? 1 : 0;
        EXPECT_EQ(nQuestions, c.questions);
        EXPECT_EQ(m.security.restarts.size(), c.restarts);
    }
}

using Unattended = LauncherFixture;

TEST_F(Unattended, QuietRunShowsNothingAndDeclinesTheRestart) {
    // An EEPROM rewrite asks for a re-plug, a hotfix installer is confirmed
    // hidden, and the restart question follows.
    WriteIni("[Const]\nMustRePlugin=1\nHotfixMustRebootMessage=1\nAnotherAPNum=1\n"
             "AnotherAPXPx86Exe0=fix.msu\nEnableTimer=1\nWaitTimer=50\n");
    sim.files.Write("C:\\Pkg\\fix.msu", "package");
    SimI2CBus& bus = sim.AttachCaptureDevice();
    sim.Eeprom(bus).bytes[8] = 0x50;
    sim.dialogs.beforeTick = [&](int) { sim.shell.EndProcessOf("C:\\Pkg\\fix.msu"); };
    Run({"/q", "/log", "C:\\Pkg\\setup.log"});

    EXPECT_TRUE(sim.messages.shown.empty());
    EXPECT_FALSE(sim.dialogs.bShown);
    EXPECT_TRUE(sim.security.restarts.empty());
    EXPECT_EQ(app.ExitCode(), kExitRestartNeeded);
    // Quiet implies silence for the programs started.
    EXPECT_EQ(sim.processes.started.at(0).commandLine, "\"C:\\Pkg\\XP_x86\\SetupDrv.exe\" Silence");
    EXPECT_EQ(sim.shell.opened.size(), 1u);
    EXPECT_EQ(sim.Eeprom(bus).bytes[8], 0xD0); // the device check ran as always

    std::string log = sim.files.Read("C:\\Pkg\\setup.log");
    for (const char* line :
         {"eeprom write 08: D0",
          "message [SetupDrv] Please Re-Plugin the USB device on your computer.: OK (not "
          "shown: quiet mode)",
          "message [SetupDrv] Please Reboot your computer.: Cancel (not shown: quiet mode)",
          "exit 3010"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(QuietHotfix, OpenedQuietWaitedForAndItsRestartIsTheStatus) {
    // The installer ends at tick 3 with its code; a dialog of the first
    // layout stands from tick 1. Quiet runs give every package the quiet
    // parameters and wait for its end; they confirm dialogs only with
    // EnableTimer. A default run stays as it was.
    const uint32_t kUnread = 0xFFFFFFFF; // the exit code cannot be read
    struct Case {
        const char* settings;
        bool quiet;
        uint32_t installerExit;
        uint32_t setupExit;
        uint32_t status;
        bool parameters; // "/quiet /norestart" given
        int ticks;
        bool confirmed;
    } cases[] = {
        {"EnableTimer=0\n", true, 3010, 0, 3010, true, 3, false},
        {"EnableTimer=0\nHotfixSilenceMode=1\n", true, 1641, 0, 3010, true, 3, false},
        {"", true, 3010, 0, 3010, true, 3, true},
        {"EnableTimer=0\n", true, 0, 0, 0, true, 3, false},
        // A failing installer fails the run; the Windows Update standalone
        // installer's "already installed" and "not applicable" do not.
        {"EnableTimer=0\n", true, 0xC0000005, 0, 1627, true, 3, false},
        {"EnableTimer=0\n", true, 0x80240016, 0, 1627, true, 3, false},
        {"", true, 1, 0, 1627, true, 3, true},
        {"EnableTimer=0\n", true, 0x00240006, 0, 0, true, 3, false},
        {"EnableTimer=0\n", true, 0x80240017, 0, 0, true, 3, false},
        {"EnableTimer=0\n", true, 0x80240017, 3010, 3010, true, 3, false},
        {"EnableTimer=0\n", true, 0x80240016, 7, 7, true, 3, false},
        {"EnableTimer=0\n", true, 0x80240016, 3010, 1627, true, 3, false},
        // What an installer whose code cannot be read did is unknown.
        {"EnableTimer=0\n", true, kUnread, 0, 1627, true, 3, false},
        {"EnableTimer=0\n", true, 3010, 7, 7, true, 3, false},
        {"", false, 0x80240016, 0, 0, false, 3, true},
        {"EnableTimer=0\n", false, 3010, 0, 0, false, 0, false},
        {"", false, 3010, 0, 0, false, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.quiet ? "quiet " : "") +
                     std::to_string(c.installerExit));
        HotfixRun r(c.settings);
        r.sim.processes.exitCodes["C:\\Pkg\\XP_x86\\SetupDrv.exe"] = c.setupExit;
        WindowHandle hDialog = {};
        r.sim.dialogs.beforeTick = [&](int nTick) {
            if (nTick == 1)
                hDialog = r.AddStaticLayout({1});
            if (nTick == 3) {
                if (c.installerExit == kUnread)
                    r.sim.shell.exitCodeUnreadable.insert(r.Installer());
                r.sim.shell.EndProcessOf(HotfixRun::kPackage, c.installerExit);
            }
        };
        r.LimitTicks(50);
        std::vector<std::string> args = {"/log", "C:\\Pkg\\setup.log"};
        if (c.quiet)
            args.push_back("-S");
        r.Run(args);

        ASSERT_EQ(r.sim.shell.opened.size(), 1u);
        EXPECT_EQ(r.sim.shell.opened[0].parameters.has_value(), c.parameters);
        if (c.parameters) {
            EXPECT_EQ(*r.sim.shell.opened[0].parameters, "/quiet /norestart");
        }
        EXPECT_EQ(r.sim.dialogs.nTicks, c.ticks);
        EXPECT_EQ(r.sim.windows.Clicked().empty(), !c.confirmed);
        EXPECT_EQ(r.app.ExitCode(), c.status);
        // A dialog that would close at once unseen is not made.
        EXPECT_EQ(r.sim.dialogs.bShown, !c.quiet && c.ticks > 0);
        EXPECT_TRUE(r.LeftNothingOpen());
        std::string log = r.sim.files.Read("C:\\Pkg\\setup.log");
        std::string line =
            "hotfix installer of fix.msu ended: exit code " + std::to_string(c.installerExit);
        EXPECT_EQ(log.find(line) != std::string::npos, c.quiet && c.installerExit != kUnread)
            << log;
        bool bFailed = c.quiet && c.installerExit != kUnread && c.installerExit != 0 &&
                       c.installerExit != 3010 && c.installerExit != 1641 &&
                       c.installerExit != 0x00240006 && c.installerExit != 0x80240017;
        EXPECT_EQ(log.find("failure: fix.msu: a hotfix installer ended with a failure code, "
                           "status 1627") != std::string::npos,
                  bFailed)
            << log;
        const char* pszNoFailure =
            !c.quiet                        ? nullptr
            : c.installerExit == 0x00240006 ? "the update is already installed"
            : c.installerExit == 0x80240017 ? "the update does not apply to this system"
                                            : nullptr;
        EXPECT_EQ(log.find("failure: fix.msu: a hotfix installer's exit code could not be read, "
                           "status 1627") != std::string::npos,
                  c.quiet && c.installerExit == kUnread)
            << log;
        EXPECT_EQ(log.find("no failure: fix.msu: ") != std::string::npos, pszNoFailure != nullptr)
            << log;
        if (pszNoFailure != nullptr) {
            EXPECT_NE(log.find(std::string("no failure: fix.msu: ") + pszNoFailure),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(Unattended, SwitchesNotKnownAreNamedAndTheRestAreNot) {
    Run({"/x", "-Install", "/S", "/norestart", "-", "silence", "/log", "C:\\Pkg\\setup.log",
         "/forcerestart/qiet --x"});
    std::vector<std::string> switches;
    for (const std::string& line : Lines(sim.files.Read("C:\\Pkg\\setup.log"))) {
        if (line.find(" switch ") == 9)
            switches.push_back(line.substr(10));
    }
    EXPECT_EQ(switches, (std::vector<std::string>{
                            "switch /x: ignored: not a switch of this launcher\r",
                            "switch -Install: ignored: not a switch of this launcher\r",
                            "switch -: ignored: not a switch of this launcher\r",
                            "switch /qiet: ignored: not a switch of this launcher\r",
                            "switch --x: ignored: not a switch of this launcher\r",
                            "switch /forcerestart: a restart without a question\r",
                        }));
}

TEST_F(Unattended, AWindowStationNoOneSeesMakesTheRunQuiet) {
    // A service's run (session 0) has no one to answer a box; a typo in its
    // switches changes nothing about that. A station whose flags cannot be
    // read is taken to have a screen.
    struct Case {
        uint32_t flags;
        bool unreadable;
        std::vector<std::string> args;
        bool quiet;
        // The session, where the system tells it, and Vista's version.
        uint32_t session = 1;
        bool vista = false;
        bool sessionUnknown = false;
    } cases[] = {
        {kWsfVisible, false, {"/qiet"}, false},
        {0, false, {"/qiet"}, true},
        {0, false, {}, true},
        {0, false, {"/quiet"}, true},
        {0, true, {}, false},
        {kWsfVisible | 0x100, false, {}, false},
        // Session 0's station says it is visible: on Vista and later no one
        // sees it all the same. On XP the first user's desktop is there.
        {kWsfVisible, false, {}, true, 0, true},
        {kWsfVisible, false, {}, false, 0, false},
        {kWsfVisible, false, {}, false, 1, true},
        {kWsfVisible, false, {}, false, 0, true, true},
        {0, false, {}, true, 0, true},
    };
    for (const Case& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.files.Write("C:\\Pkg\\Setting.ini",
                      "[Const]\nMustRePlugin=1\nHotfixMustRebootMessage=1\n");
        m.windows.nWindowStationFlags = c.flags;
        m.windows.bWindowStationUnreadable = c.unreadable;
        m.files.sessionId = c.session;
        m.files.bSessionFails = c.sessionUnknown;
        if (c.vista) {
            m.SetVista();
            m.AddProgram("C:\\Pkg\\Vista_x86\\SetupDrv.exe");
        }
        m.messages.answers = {kIdOk, kIdCancel};
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/log", "C:\\Pkg\\setup.log"});
        CLauncherApp a;
        RunLauncher(a, m, args);
        SCOPED_TRACE(std::to_string(c.flags) + (c.args.empty() ? "" : " " + c.args[0]));
        EXPECT_EQ(m.messages.shown.empty(), c.quiet);
        EXPECT_EQ(m.dialogs.bShown, !c.quiet);
        // No hotfix was installed: the question, asked or not, leaves no
        // restart to do.
        EXPECT_EQ(a.ExitCode(), 0u);
        std::string setup =
            c.vista ? "\"C:\\Pkg\\Vista_x86\\SetupDrv.exe\"" : "\"C:\\Pkg\\XP_x86\\SetupDrv.exe\"";
        EXPECT_EQ(m.processes.started.at(0).commandLine, c.quiet ? setup + " Silence" : setup);
        std::string log = m.files.Read("C:\\Pkg\\setup.log");
        bool bNoticed = (c.flags & kWsfVisible) == 0 && !c.unreadable;
        EXPECT_EQ(log.find("notice: the window station is not interactive, so the run is quiet") !=
                      std::string::npos,
                  bNoticed)
            << log;
        EXPECT_EQ(log.find("quiet mode: no message box is shown") != std::string::npos, c.quiet);
        EXPECT_EQ(log.find("notice: the run is in session 0, which no one sees on Vista and "
                           "later, so the run is quiet") != std::string::npos,
                  c.quiet && !bNoticed)
            << log;
    }
}

TEST_F(Unattended, QuietRunsSetTheErrorModeTheirProgramsInherit) {
    struct Case {
        std::vector<std::string> args;
        uint32_t mode;
    } cases[] = {
        {{}, 0},
        {{"silence"}, 0},
        {{"/quiet"}, 0x8003},
        {{"/VerySilent"}, 0x8003},
    };
    for (const auto& c : cases) {
        SimMachine m;
        uint32_t nModeSeen = 0;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.processes.actions["C:\\Pkg\\XP_x86\\SetupDrv.exe"] = [&] {
            nModeSeen = m.processes.nErrorMode;
        };
        CLauncherApp a;
        RunLauncher(a, m, c.args);
        EXPECT_EQ(nModeSeen, c.mode) << c.args.size();
    }
}

TEST_F(Unattended, LogIsATranscriptOfEveryDecision) {
    WriteIni("[Const]\nSetup=Driver Setup\nAnotherAPNum=2\nAnotherAPXPx86Exe0=Tools\\Tool /x\n"
             "AnotherAPXPx86Exe1=Missing.exe\nEnableXPAudioClass=1\n");
    sim.AddProgram("C:\\Pkg\\Tools\\Tool.exe", 4);
    SimI2CBus& bus = sim.AttachCaptureDevice();
    sim.Eeprom(bus).bytes[8] = 0xD0;
    sim.Eeprom(bus).bytes[38] = 1;
    sim.clock.nNow = 1000;
    sim.processes.actions["C:\\Pkg\\XP_x86\\SetupDrv.exe"] = [&] { sim.clock.nNow += 1234; };
    Run({"silence", "/log", "C:\\Pkg\\setup.log"});

    EXPECT_EQ(Lines(sim.files.Read("C:\\Pkg\\setup.log")),
              (std::vector<std::string>{
                  "Saldrin setup log\r",
                  "version: 1.0.0.0\r",
                  "started: 2026-12-15 19:25:07 +01:00\r",
                  "system: Windows NT 5.1 build 2600 Service Pack 3\r",
                  "elevated: the system has none; a member of Administrators\r",
                  "computer: PC-0042\r",
                  "computer DNS name: pc-0042.corp.example\r",
                  "account: Administrator\r",
                  "account domain: CORP\r",
                  "session: 1\r",
                  "current folder: C:\\Pkg\r",
                  "code page: 1252\r",
                  "log access: its own: SYSTEM and Administrators full, this account read\r",
                  "programs start in: C:\\Pkg\r",
                  "command line: \"C:\\Pkg\\Setup.exe\"\r",
                  "    0.000 argument 1: silence\r",
                  "    0.000 argument 2: /log\r",
                  "    0.000 argument 3: C:\\Pkg\\setup.log\r",
                  "    0.000 silent mode: the command line\r",
                  "    0.000 settings: C:\\Pkg\\Setting.ini\r",
                  "    0.000 setting EnableXPAudioClass=1\r",
                  "    0.000 setting AnotherAPNum=2\r",
                  "    0.000 setting AnotherAPXPx86Exe0=Tools\\Tool /x\r",
                  "    0.000 setting AnotherAPXPx86Exe1=Missing.exe\r",
                  "    0.000 setting Setup=Driver Setup\r",
                  "    0.000 probe version: Windows NT 5.1 build 2600 Service Pack 3\r",
                  "    0.000 probe Vista family: no\r",
                  "    0.000 probe ProgramFilesDir (x86): \r",
                  "    0.000 probe 64-bit: no\r",
                  "    0.000 probe Vista SP1: no\r",
                  "    0.000 variant XP_x86\r",
                  "    0.000 start \"C:\\Pkg\\XP_x86\\SetupDrv.exe\" Silence\r",
                  "    1.234 end C:\\Pkg\\XP_x86\\SetupDrv.exe: exit code 0\r",
                  "    1.234 device check: runs\r",
                  "    1.234 capture filter: \"USB R390 Device\" (video input)\r",
                  "    1.234 vendor interface: yes\r",
                  "    1.234 two-wire probe A0: ready\r",
                  "    1.234 eeprom read 08: D0\r",
                  "    1.234 eeprom read 25: 00\r",
                  "    1.234 eeprom read 26: 01\r",
                  "    1.234 eeprom write 08: 50\r",
                  "    1.234 restart needed: the device's EEPROM: the device's EEPROM was "
                  "rewritten: it must be re-plugged or the computer restarted\r",
                  "    1.234 message [Driver Setup] Please Re-Plugin the USB device on your "
                  "computer.: OK\r",
                  "    1.234 finish-install gate open: CheckFinishInstall is 0\r",
                  "    1.234 start \"C:\\Pkg\\Tools\\Tool.exe\" /x 0 Silence\r",
                  "    1.234 end C:\\Pkg\\Tools\\Tool.exe: exit code 4\r",
                  "    1.234 failure: Tools\\Tool /x: a companion program ended with a failure "
                  "code, status 1627\r",
                  "    1.234 not started: Missing.exe: no part of it names a file of the "
                  "package\r",
                  "    1.234 message [Driver Setup] CreateProcess failed.: OK\r",
                  "    1.234 failure: Missing.exe: a companion program was not started, status "
                  "1619\r",
                  "    1.234 completion dialog ends at once\r",
                  "    1.234 exit 1619\r",
              }));
    // Each event went to the file whole, in one write, after the header.
    size_t nEventWrites = 0;
    for (const std::string& write : sim.files.writes["c:\\pkg\\setup.log"]) {
        if (write.compare(0, 4, "    ") != 0)
            continue;
        ++nEventWrites;
        EXPECT_EQ(write.find("\r\n"), write.size() - 2) << write;
    }
    EXPECT_EQ(nEventWrites, 37u);
    EXPECT_TRUE(sim.files.openFiles.empty());
}

TEST_F(Unattended, ALogThatCannotBeWrittenIsABoxOrAStatusBeforeAnythingChanged) {
    sim.files.readOnly.insert("c:\\pkg\\old.log");
    for (std::string path :
         {std::string("C:\\Missing\\setup.log"), std::string("C:\\Pkg\\old.log"),
          "C:\\" + std::string(600, 'p') + ".log", std::string("NUL"),
          std::string("\\\\.\\PhysicalDrive0"), std::string("C:\\Pkg"), std::string()}) {
        for (bool bQuiet : {false, true}) {
            SimMachine m;
            m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
            m.files.readOnly = sim.files.readOnly;
            std::vector<std::string> args = {"/log", path};
            if (bQuiet)
                args.push_back("/quiet");
            CLauncherApp a;
            RunLauncher(a, m, args);
            SCOPED_TRACE(path.substr(0, 40) + (bQuiet ? " quiet" : ""));
            EXPECT_TRUE(m.files.writes.empty());
            EXPECT_TRUE(m.files.openFiles.empty());
            if (bQuiet) {
                // No program, no box, nothing opened: the status alone.
                EXPECT_EQ(a.ExitCode(), kExitLogNotWritten);
                EXPECT_TRUE(m.events.empty()) << m.events[0];
                EXPECT_TRUE(m.processes.started.empty());
                EXPECT_EQ(m.dialogs.hDialog, WindowHandle{});
            } else {
                EXPECT_EQ(m.processes.started.size(), 1u);
                EXPECT_EQ(a.ExitCode(), 0u);
                ASSERT_EQ(m.messages.shown.size(), 1u);
                EXPECT_EQ(m.messages.shown[0].caption, "SetupDrv");
                std::string text = "The log file could not be created: " +
                                   (!path.empty() && path.size() < 512
                                        ? path
                                        : "no file was named, or its path is over 511 characters");
                EXPECT_EQ(m.messages.shown[0].text, text);
            }
        }
    }
}

TEST_F(Unattended, HelpShowsTheUsageAndDoesNothingElse) {
    WriteIni("[Const]\nMustRePlugin=1\n");
    Run({"/?"});
    EXPECT_TRUE(sim.processes.started.empty());
    EXPECT_TRUE(sim.files.profileKeysRead.empty());
    ASSERT_EQ(sim.messages.shown.size(), 1u);
    const std::string& usage = sim.messages.shown[0].text;
    EXPECT_EQ(usage.rfind("Setup.exe [silence] [/quiet] [/log FILE] [/?]\r\n"
                          "[/norestart | /forcerestart | /promptrestart]\r\n"
                          "[/timeout MINUTES]\r\n",
                          0),
              0u);
    // No line is so long that the box wraps it, which would cut a switch.
    size_t nStart = 0;
    while (nStart < usage.size()) {
        size_t nEnd = usage.find("\r\n", nStart);
        nEnd = nEnd == std::string::npos ? usage.size() : nEnd;
        EXPECT_LE(nEnd - nStart, 51u) << usage.substr(nStart, nEnd - nStart);
        nStart = nEnd + 2;
    }
    for (const char* text :
         {"/qn", "/s", "/silent", "/verysilent", "/norestart", "/forcerestart", "/promptrestart",
          "/log FILE", "/suppressmsgboxes", "/timeout MINUTES"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
    // Every status the run can end with, each at the start of a line, in the
    // order they rank.
    size_t nLast = 0;
    for (uint32_t nCode : kRunExitCodes) {
        size_t nAt = usage.find("\n" + std::to_string(nCode) + ": ");
        EXPECT_NE(nAt, std::string::npos) << nCode;
        EXPECT_GT(nAt, nLast) << nCode << " is out of order";
        nLast = nAt != std::string::npos ? nAt : nLast;
    }
    EXPECT_NE(usage.find("\nN: the driver setup program failed with N"), std::string::npos);
    EXPECT_NE(usage.find("\n0: done"), std::string::npos);
    EXPECT_EQ(sim.dialogs.hDialog, WindowHandle{});
    EXPECT_EQ(app.ExitCode(), 0u);
    // Only showing the usage needs no install lock.
    EXPECT_TRUE(sim.processes.mutexes.empty());
}
