/*
 * Runs the launcher's startup on a simulated machine and checks which driver setup program it
 * starts, the command line it passes, the boxes it shows and the exit code it ends with. The
 * settings file, programs, registry values and system version are put in place first; Attach then
 * joins the app to the machine and its arguments, and InitInstance does the work. Tables build a
 * new SimMachine and CLauncherApp for each row, since events and started programs pile up in the
 * machine. Its events list holds starts and boxes in one order, so a case can check what came
 * before what.
 */
#include "LauncherFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>

using Startup = LauncherFixture;
using Events = std::vector<std::string>;

namespace {
const char kCv[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// The path a default machine leads to: XP, 32-bit, with the folder and program names that stand
// when Setting.ini gives none.
const char kXpSetup[] = "C:\\Pkg\\XP_x86\\SetupDrv.exe";
} // namespace

TEST_F(Startup, DefaultXpRunStartsTheQuotedSetupProgram) {
    EXPECT_EQ(Run(), 0);
    // The completion dialog, which would close at once unseen, is not made.
    EXPECT_EQ(sim.events, (Events{"run \"C:\\Pkg\\XP_x86\\SetupDrv.exe\""}));
    ASSERT_EQ(sim.processes.started.size(), 1u);
    // The application is passed as a bare path; the quotes belong to the command line alone, where
    // they keep a folder with spaces in one piece.
    EXPECT_EQ(sim.processes.started[0].application, kXpSetup);
    EXPECT_EQ(app.ExitCode(), 0u);
}

TEST_F(Startup, SilenceWordOnTheCommandLine) {
    struct Case {
        // The word counts whole, in any case, as the first argument that is not an option: "/q
        // silence" is silent, "x silence" is not. The row of 600 characters shows that an overlong
        // argument is no match.
        std::vector<std::string> args;
        bool silent;
    } cases[] = {
        {{"silence"}, true},       {{"SILENCE"}, true},
        {{"SiLeNcE"}, true},       {{"silence1"}, false},
        {{"silenc"}, false},       {{"/silence"}, false},
        {{"-silence"}, false},     {{"x", "silence"}, false},
        {{"/q", "silence"}, true}, {{std::string(600, 's')}, false},
    };
    for (const auto& c : cases) {
        SimMachine fresh;
        fresh.AddProgram(kXpSetup);
        CLauncherApp a;
        RunLauncher(a, fresh, c.args);
        ASSERT_EQ(fresh.processes.started.size(), 1u);
        EXPECT_EQ(fresh.processes.started[0].commandLine,
                  std::string("\"") + kXpSetup + "\"" + (c.silent ? " Silence" : ""))
            << c.args.back();
    }
}

TEST_F(Startup, SilenceModeFromTheFileAndTheWordWins) {
    // The mode is on at -1, so the setting is not compared with 1.
    WriteIni("[Const]\nSilenceMode=-1\n");
    Run();
    EXPECT_EQ(sim.processes.started.at(0).commandLine, "\"C:\\Pkg\\XP_x86\\SetupDrv.exe\" Silence");

    SimMachine fresh;
    fresh.AddProgram(kXpSetup);
    // The file says 0 and the command line says Silence; the word must win.
    fresh.files.Write("C:\\Pkg\\Setting.ini", "[Const]\nSilenceMode=0\n");
    CLauncherApp a;
    const char* argv[] = {"C:\\Pkg\\Setup.exe", "Silence"};
    a.Attach(fresh.platform(), 2, argv);
    a.InitInstance();
    EXPECT_EQ(fresh.processes.started.at(0).commandLine,
              "\"C:\\Pkg\\XP_x86\\SetupDrv.exe\" Silence");
}

TEST_F(Startup, PicksTheSetupProgramOfTheVariant) {
    struct Case {
        bool vista, x64;
        const char* program;
    } cases[] = {
        {false, false, "C:\\Pkg\\XP_x86\\SetupDrv.exe"},
        {false, true, "C:\\Pkg\\XP_x64\\SetupDrv.exe"},
        {true, false, "C:\\Pkg\\Vista_x86\\SetupDrv.exe"},
        {true, true, "C:\\Pkg\\Vista_x64\\Inst64.exe"},
    };
    for (const auto& c : cases) {
        SimMachine fresh;
        // Every row gets this setting, yet it renames the program of Vista x64 alone.
        fresh.files.Write("C:\\Pkg\\Setting.ini", "[Const]\nSetupVistax64Exe=Inst64.exe\n");
        // The row's program is the one program on the machine, so a wrong choice starts nothing
        // and shows a box.
        fresh.AddProgram(c.program);
        if (c.vista)
            fresh.SetVista();
        if (c.x64)
            fresh.SetX64();
        CLauncherApp a;
        const char* argv[] = {"C:\\Pkg\\Setup.exe"};
        a.Attach(fresh.platform(), 1, argv);
        a.InitInstance();
        ASSERT_EQ(fresh.processes.started.size(), 1u) << c.program;
        EXPECT_EQ(fresh.processes.started[0].application, c.program);
        EXPECT_EQ(fresh.messages.shown.size(), 0u);
    }
}

// Windows 11 on ARM reports what Windows 11 x64 does (6.2, a folder of
// 32-bit programs) and an ARM64 machine; the variant stays Vista_x64.
TEST_F(Startup, Arm64MachineRunsThePackagesArm64SetupProgram) {
    struct Case {
        const char* ini;
        uint16_t machine;
        const char* program;
        const char* arm64; // the transcript's line, or none
    } cases[] = {
        {"[Const]\n", kImageFileMachineArm64, "C:\\Pkg\\Vista_x64\\SetupDrv.exe",
         "driver setup program for ARM64: the x64 one; its kernel drivers load only if it "
         "installs ARM64 ones"},
        {"[Const]\nSetupVistaARM64Path=Vista_ARM64\nSetupVistaARM64Exe=Arm.exe\n",
         kImageFileMachineArm64, "C:\\Pkg\\Vista_ARM64\\Arm.exe",
         "driver setup program for ARM64: the package's ARM64 one"},
        // One key alone names the program; the other keeps Vista_x64's text.
        {"[Const]\nSetupVistaARM64Path=Vista_ARM64\n", kImageFileMachineArm64,
         "C:\\Pkg\\Vista_ARM64\\SetupDrv.exe",
         "driver setup program for ARM64: the package's ARM64 one"},
        {"[Const]\nSetupVistaARM64Exe=Arm.exe\nSetupVistax64Exe=x64.exe\n", kImageFileMachineArm64,
         "C:\\Pkg\\Vista_x64\\Arm.exe", "driver setup program for ARM64: the package's ARM64 one"},
        // Elsewhere the keys change nothing.
        {"[Const]\nSetupVistaARM64Path=Vista_ARM64\nSetupVistaARM64Exe=Arm.exe\n",
         kImageFileMachineAmd64, "C:\\Pkg\\Vista_x64\\SetupDrv.exe", nullptr},
    };
    for (const auto& c : cases) {
        SimMachine fresh;
        fresh.files.Write("C:\\Pkg\\Setting.ini", c.ini);
        fresh.AddProgram(c.program);
        fresh.version.info = {6, 2, 9200, kPlatformWin32Nt, ""};
        fresh.SetX64();
        // Set after SetX64, so the row's machine is what stands, whatever SetX64 put there.
        fresh.version.nNativeMachine = c.machine;
        // Declared before the app, whose log is given a pointer to it: locals are destroyed in
        // reverse order, and the sink has to outlive the app.
        TranscriptLines sink;
        std::vector<std::string>& log = sink.lines;
        CLauncherApp a;
        a.m_log.SetSink(&sink);
        RunLauncher(a, fresh);
        SCOPED_TRACE(c.ini);
        ASSERT_EQ(fresh.processes.started.size(), 1u);
        EXPECT_EQ(fresh.processes.started[0].application, c.program);
        // The flag follows the machine, not the settings: the last row has both ARM64 keys on an
        // x64 machine and expects 0.
        EXPECT_EQ(a.m_state.m_bArm64, c.machine == kImageFileMachineArm64 ? 1 : 0);
        auto variant = std::find(log.begin(), log.end(), "variant Vista_x64");
        EXPECT_NE(variant, log.end());
        // Looks for the start that both wordings share, so the row expecting no line fails on
        // either of them.
        auto arm64 = std::find_if(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("driver setup program for ARM64", 0) == 0;
        });
        if (c.arm64 == nullptr) {
            EXPECT_EQ(arm64, log.end());
        } else {
            ASSERT_NE(arm64, log.end());
            EXPECT_EQ(*arm64, c.arm64);
        }
    }
}

TEST_F(Startup, EmptyFolderOrProgramTextShowsNoSetupPath) {
    // Each text leaves one half of the path empty, the folder or the program name. The default
    // program exists, so falling back to it would show as a start in the events.
    for (const char* ini : {"[Const]\nSetupXPx86Path=\nSetup=Cap\nCheckFinishInstall=0\n",
                            "[Const]\nSetupXPx86Exe=\nSetup=Cap\n"}) {
        SimMachine fresh;
        fresh.AddProgram(kXpSetup);
        fresh.files.Write("C:\\Pkg\\Setting.ini", ini);
        CLauncherApp a;
        const char* argv[] = {"C:\\Pkg\\Setup.exe"};
        a.Attach(fresh.platform(), 1, argv);
        EXPECT_EQ(a.InitInstance(), 0);
        EXPECT_EQ(fresh.events,
                  (Events{
                      "box Cap|The driver of this version does not support this operating "
                      "system.",
                  }));
        EXPECT_EQ(a.ExitCode(), kExitNoSetupForSystem);
        EXPECT_EQ(a.m_state.m_bFinishInstall, 1); // the later steps still ran
    }
}

TEST_F(Startup, SetupThatCannotStartShowsCreateProcessFailed) {
    SimMachine fresh; // no setup program at all
    fresh.files.Write("C:\\Pkg\\Setting.ini", "[Const]\nSetup=My Driver\nMustRePlugin=1\n");
    CLauncherApp a;
    const char* argv[] = {"C:\\Pkg\\Setup.exe"};
    a.Attach(fresh.platform(), 1, argv);
    a.InitInstance();
    // The failed start leaves no run event and does not end the run: the re-plug box still
    // follows. Both boxes take their title from Setup.
    EXPECT_EQ(fresh.events, (Events{
                                "box My Driver|CreateProcess failed.",
                                "box My Driver|Please Re-Plugin the USB device on your computer.",
                            }));
    EXPECT_EQ(a.ExitCode(), kExitSetupNotStarted);
}

TEST_F(Startup, ExitCodeIsTheSetupProgramsOwn) {
    // With no SetupExitCodes setting the code passes through unchanged; 3010 is the Windows code
    // for success with a restart still needed.
    sim.AddProgram(kXpSetup, 3010);
    Run();
    EXPECT_EQ(app.ExitCode(), 3010u);
}

TEST_F(Startup, SetupsRestartEndsTheRunWhereNothingCanInterruptIt) {
    // The driver setup program has started a restart (1641): the system is
    // shutting down, so no EEPROM byte is written, no device removed, no
    // program started or package opened, no box or dialog holds the
    // shutdown up, and no second restart is asked for.
    const char kEverything[] =
        "[Const]\nMustRePlugin=1\nHotfixMustRebootMessage=1\nAnotherAPNum=2\n"
        "AnotherAPXPx86Exe0=Tool.exe\nAnotherAPXPx86Exe1=fix.msu\nEnableTimer=1\n"
        "DeviceIDNum=1\nDevDrvID0=USB\\VID_1D19\n";
    // In every row some program returns 1641: either the setup program, which ends the run at
    // once, or Tool.exe, the first companion, after the setup program gave 0 or 3010. That is why
    // each status is 1641.
    struct Case {
        uint32_t setupExit;
        std::vector<std::string> args;
        bool stops;
        uint32_t status;
        // The companion's 1641 stops the run in its turn: no package after it.
        bool companionStops = false;
    } cases[] = {
        {1641, {}, true, 1641},
        {1641, {"/forcerestart"}, true, 1641},
        {1641, {"/quiet", "/norestart"}, true, 1641},
        {1641, {"silence"}, true, 1641},
        // A setup's 3010 stops nothing; the companion's 1641 then does.
        {3010, {"/quiet"}, false, 1641, true},
        {0, {"/quiet"}, false, 1641, true},
        {0, {}, false, 1641, true},
        {0, {"/forcerestart"}, false, 1641, true},
    };
    for (const Case& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe", c.setupExit);
        m.AddProgram("C:\\Pkg\\Tool.exe", 1641);
        m.files.Write("C:\\Pkg\\fix.msu", "package");
        m.files.Write("C:\\Pkg\\Setting.ini", kEverything);
        m.devices.Add({"USB\\VID_1D19&PID_0100"});
        // Byte 8 marks whether the EEPROM step ran: the step turns 0x50 into 0xD0 by setting the
        // top bit, and 0x50 stays if the run stopped before it.
        SimI2CBus& bus = m.AttachCaptureDevice();
        m.Eeprom(bus).bytes[8] = 0x50;
        // Ends the package's process at a dialog tick, so that a run which did open fix.msu could
        // finish and fail the checks below instead of waiting.
        m.dialogs.beforeTick = [&](int) { m.shell.EndProcessOf("C:\\Pkg\\fix.msu"); };
        m.messages.answers = {kIdOk, kIdOk, kIdOk};
        std::vector<std::string> args = c.args;
        // Appended last so that silence stays the first argument; the checks on the log's text
        // need the file.
        args.insert(args.end(), {"/log", "C:\\Pkg\\setup.log"});
        CLauncherApp a;
        RunLauncher(a, m, args);
        SCOPED_TRACE(std::to_string(c.setupExit) + (c.args.empty() ? "" : " " + c.args[0]));

        std::string log = m.files.Read("C:\\Pkg\\setup.log");
        EXPECT_EQ(a.ExitCode(), c.status);
        EXPECT_EQ(m.processes.started.size(), c.stops ? 1u : 2u);
        // The right side is true in each row: fix.msu comes after Tool.exe, whose 1641 stops the
        // runs that got that far.
        EXPECT_EQ(m.shell.opened.empty(), c.stops || c.companionStops);
        EXPECT_EQ(m.Eeprom(bus).bytes[8], c.stops ? 0x50 : 0xD0);
        EXPECT_EQ(m.capture.nCoInitialize, c.stops ? 0 : 1);
        EXPECT_TRUE(m.devices.removals.empty());
        if (c.companionStops) {
            // Only the re-plug boxes came before the companion.
            for (const auto& box : m.messages.shown)
                EXPECT_NE(box.text, "Please Reboot your computer.");
            EXPECT_EQ(m.dialogs.hDialog, WindowHandle{});
            EXPECT_TRUE(m.security.restarts.empty());
        }
        // Compares presence with the flag, so a row also fails if the notice appears where it
        // should not.
        EXPECT_EQ(log.find("notice: a companion program started a restart (1641), so nothing "
                           "more is done") != std::string::npos,
                  c.companionStops)
            << log;
        if (c.stops) {
            EXPECT_TRUE(m.messages.shown.empty());
            EXPECT_EQ(m.dialogs.hDialog, WindowHandle{});
            EXPECT_TRUE(m.security.restarts.empty());
        }
        EXPECT_EQ(log.find("notice: the driver setup program started a restart (1641), so nothing "
                           "more is done") != std::string::npos,
                  c.stops)
            << log;
        EXPECT_EQ(log.find("device check") == std::string::npos, c.stops) << log;
        EXPECT_NE(log.find("exit " + std::to_string(c.status)), std::string::npos) << log;
    }
}

TEST_F(Startup, LauncherFolderEndsAtTheLastBackslash) {
    // The 3 + 498 characters and the 10 of \Setup.exe make 511, the longest module path accepted;
    // one more p gives 512 and no folder.
    const std::string longest = "C:\\" + std::string(498, 'p'); // with "\\Setup.exe": 511
    struct Case {
        std::string module;
        // No value stands for a null return: a name without a folder, a backslash with nothing
        // before it, an overlong path or an empty one.
        std::optional<std::string> folder;
    } cases[] = {
        {"C:\\Pkg\\Setup.exe", "C:\\Pkg"},
        {"C:\\Pkg\\Install.exe", "C:\\Pkg"},
        {"C:\\Users\\a\\Downloads\\Driver Package\\s.exe",
         "C:\\Users\\a\\Downloads\\Driver Package"},
        {"C:\\Setup.exe", "C:"},
        {longest + "\\Setup.exe", longest},
        {longest + "p\\Setup.exe", std::nullopt},
        {"Setup.exe", std::nullopt},
        {"\\Setup.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SimMachine fresh;
        fresh.files.modulePath = c.module;
        CLauncherApp a;
        const char* argv[] = {"Setup.exe"};
        a.Attach(fresh.platform(), 1, argv);
        const char* folder = a.GetLauncherFolder();
        if (c.folder)
            EXPECT_STREQ(folder, c.folder->c_str());
        else
            EXPECT_EQ(folder, nullptr) << c.module;
    }
    sim.files.bModuleFails = true;
    EXPECT_EQ(Attach().GetLauncherFolder(), nullptr);
}

TEST_F(Startup, RenamedLauncherStillFindsItsPackage) {
    // The package is found by the folder of the module path, so the launcher's own name plays no
    // part.
    sim.files.modulePath = "C:\\Pkg\\Install.exe";
    Run();
    ASSERT_EQ(sim.processes.started.size(), 1u);
    EXPECT_EQ(sim.processes.started[0].application, kXpSetup);
}

TEST_F(Startup, OverlongPathsAreRefusedNotCut) {
    // A module path that does not fit: no settings file, nothing started.
    SimMachine a;
    // The folder has 523 characters, so the module path comes to 533 and does not fit. The program
    // is placed there all the same, so the refusal is not for want of a file.
    std::string longFolder = "C:\\" + std::string(520, 'p');
    a.files.modulePath = longFolder + "\\Setup.exe";
    a.AddProgram(longFolder + "\\XP_x86\\SetupDrv.exe");
    CLauncherApp app1;
    const char* argv[] = {"Setup.exe"};
    app1.Attach(a.platform(), 1, argv);
    app1.InitInstance();
    EXPECT_TRUE(a.processes.started.empty());
    EXPECT_EQ(a.events, (Events{"box SetupDrv|CreateProcess failed."}));

    // A program the system can see, but a command line that would not fit:
    // the quoted program takes the folder's 240 characters plus 22, the text's
    // arguments one more than their length, " Silence" 8 more, and the buffer
    // holds 511. (Without " Silence" no setting is long enough to overflow
    // it here: a longer folder would take the program past what the system's
    // ANSI calls can see.)
    struct Case {
        // With 240 and Silence the line is 262 + 1 + 240 + 8 = 511 and fits; 241 makes 512 and is
        // refused; 241 without Silence is 504 and starts.
        size_t argumentsLength;
        bool silent;
        bool started;
    } cases[] = {{240, true, true}, {241, true, false}, {241, false, true}};
    for (const auto& c : cases) {
        SimMachine m;
        std::string folder = "C:\\" + std::string(237, 'f');
        m.files.modulePath = folder + "\\Setup.exe";
        m.AddProgram(folder + "\\XP_x86\\SetupDrv.exe");
        // The setting holds program and arguments in one text; what follows the space goes after
        // the closing quote.
        m.files.Write(folder + "\\Setting.ini", "[Const]\nSetupXPx86Exe=SetupDrv.exe " +
                                                    std::string(c.argumentsLength, 'a') + "\n");
        CLauncherApp app2;
        const char* argv2[] = {"Setup.exe", c.silent ? "silence" : "x"};
        app2.Attach(m.platform(), 2, argv2);
        app2.InitInstance();
        SCOPED_TRACE(c.argumentsLength);
        ASSERT_EQ(m.processes.started.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(m.processes.started[0].commandLine.size(),
                      263 + c.argumentsLength + (c.silent ? 8 : 0));
            // The completion dialog, which would close at once, is not made.
            EXPECT_EQ(m.events.size(), 1u);
        } else {
            // Not even an attempt is allowed: a cut command line must not reach the process call.
            EXPECT_TRUE(m.processes.tried.empty());
            EXPECT_EQ(m.events, (Events{"box SetupDrv|CreateProcess failed."}));
        }
    }
}

TEST_F(Startup, FinishInstallGateGuardsRePluginAndCompanions) {
    // Gate closed: no MustRePlugin message.
    WriteIni("[Const]\nCheckFinishInstall=1\nMustRePlugin=1\n");
    // A stored 0 with CheckFinishInstall=1 closes the gate; the same settings with a stored 1 open
    // it below, so the registry value decides.
    sim.registry.SetDword(kCv, "FinishInstall", 0);
    Run();
    EXPECT_EQ(app.m_state.m_bFinishInstall, 0);
    EXPECT_TRUE(sim.messages.shown.empty());

    // Gate open through the registry.
    SimMachine open;
    open.AddProgram(kXpSetup);
    open.files.Write("C:\\Pkg\\Setting.ini", "[Const]\nCheckFinishInstall=1\nMustRePlugin=1\n");
    open.registry.SetDword(kCv, "FinishInstall", 1);
    CLauncherApp a;
    const char* argv[] = {"C:\\Pkg\\Setup.exe"};
    a.Attach(open.platform(), 1, argv);
    a.InitInstance();
    EXPECT_EQ(a.m_state.m_bFinishInstall, 1);
    EXPECT_EQ(open.events, (Events{
                               "run \"C:\\Pkg\\XP_x86\\SetupDrv.exe\"",
                               "box SetupDrv|Please Re-Plugin the USB device on your computer.",
                           }));
}

TEST_F(Startup, GateOpenWithoutTheRegistryWhenNotAskedFor) {
    WriteIni("[Const]\nCheckFinishInstall=0\n");
    Run();
    EXPECT_EQ(app.m_state.m_bFinishInstall, 1);
    // A result of 1 alone could also come from a registry value; the record of queried names shows
    // that no lookup took place.
    EXPECT_THAT(sim.registry.valuesQueried, ::testing::Not(::testing::Contains("FinishInstall")));
}
