// Only the package's own programs run: a program text or hotfix entry that
// leads out of the package folder is refused as a program that cannot be
// started, and nothing outside is looked at, started or opened.
#include "app/ProgramText.h"

#include "DialogFixture.h"
#include "LauncherFixture.h"

#include <algorithm>
#include <string>
#include <vector>

TEST(LeavesPackage, RefusesEveryFormThatLeadsOutOfTheFolder) {
    struct Case {
        const char* text;
        bool leaves;
    } cases[] = {
        {"Tools\\Tool.exe", false},
        {"Tools/Tool.exe", false},
        {".\\Tools\\.\\Tool.exe", false},
        {"XP_x86\\..\\Tools\\Tool.exe", false},
        {"Tools..\\Tool.exe", false},
        {"..Tool.exe", false},
        {"Tools\\\\Tool.exe", false},
        {"cons\\Tool.exe", false}, // a name that only begins like a device
        {"COM10.exe", false},
        {"Tool.exe /x ..\\..\\y", false}, // as a whole it stays below the folder
        // A ".." above the folder, with either separator.
        {"..\\windows\\system32\\cmd.exe", true},
        {"../Tool.exe", true},
        {"Tools/../../Tool.exe", true},
        {"Tools\\\\..\\..\\Tool.exe", true},
        // Dots and blanks only: the system strips them to "..".
        {"... \\Tool.exe", true},
        {".. \\Tool.exe", true},
        {"Tools\\....\\..\\Tool.exe", true},
        // Rooted: the current drive, a server, the \\?\ and \\.\ forms.
        {"\\Windows\\notepad.exe", true},
        {"/Windows/notepad.exe", true},
        {"\\\\server\\share\\Tool.exe", true},
        {"\\\\?\\C:\\Windows\\notepad.exe", true},
        {"\\\\.\\pipe\\tool", true},
        {"\\\\?\\UNC\\server\\share\\Tool.exe", true},
        // A drive, with or without its backslash; a stream.
        {"C:\\Windows\\notepad.exe", true},
        {"c:Tool.exe", true},
        {"Tool.exe:payload", true},
        {"Tool.exe::$DATA", true},
        // Devices, which the system opens in every folder.
        {"Tools\\NUL", true},
        {"con.d\\Tool.exe", true}, // the name before its dot counts
        {"con", true},
        {"Tools\\aux.exe", true},
        {"COM1", true},
        {"lpt9.txt", true},
        {"Tools\\CONOUT$", true},
        {"prn .exe", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LeavesPackage(c.text), c.leaves);
    }
}

TEST(FindPackageProgram, NeverLooksOutsideThePackage) {
    SimMachine m;
    m.files.Write("C:\\Windows\\System32\\cmd.exe", "MZ");
    m.files.Write("C:\\Pkg\\Tool.exe", "MZ");
    PackageProgram program = {};
    EXPECT_EQ(
        FindPackageProgram(m.files, "C:\\Pkg", "..\\Windows\\System32\\cmd.exe /c x", program),
        ProgramLookup::OutsidePackage);
    EXPECT_EQ(FindPackageProgram(m.files, "C:\\Pkg", "C:\\Windows\\System32\\cmd.exe", program),
              ProgramLookup::OutsidePackage);
    // Arguments may name anything: only the program must be the package's.
    ASSERT_EQ(FindPackageProgram(m.files, "C:\\Pkg", "Tool.exe /log:C:\\x ..\\..\\y", program),
              ProgramLookup::Found);
    EXPECT_EQ(std::string(program.szPath), "C:\\Pkg\\Tool.exe");
    EXPECT_EQ(std::string(program.pszArguments), "/log:C:\\x ..\\..\\y");
    EXPECT_TRUE(IsBelowFolder(m.files, "C:\\Pkg", "C:\\Pkg\\Tools\\..\\Tool.exe"));
    EXPECT_FALSE(IsBelowFolder(m.files, "C:\\Pkg", "C:\\Pkg\\..\\Pkg2\\Tool.exe"));
    EXPECT_FALSE(IsBelowFolder(m.files, "C:\\Pkg", "C:\\Pkg"));
}

using PackageBounds = LauncherFixture;

// A Setting.ini whose every program text leaves the package: nothing runs,
// each program gets the box and the status of one that cannot be started,
// and the log says why.
TEST_F(PackageBounds, ProgramTextsThatLeaveThePackageAreNeverStarted) {
    struct Case {
        const char* path; // the setup program's folder and program texts
        const char* exe;
        const char* companion;
    } cases[] = {
        {"..\\windows\\system32", "cmd.exe /c echo x>C:\\pwned.txt",
         "..\\Windows\\System32\\cmd.exe /c echo x>C:\\pwned.txt"},
        {"XP_x86", "C:\\Windows\\System32\\cmd.exe", "C:\\Windows\\System32\\cmd.exe"},
        {"\\\\server\\share", "Tool.exe", "\\\\server\\share\\Tool.exe"},
        {"\\\\.\\C:\\Windows\\System32", "cmd.exe", "\\\\?\\C:\\Windows\\System32\\cmd.exe"},
        {"XP_x86", "SetupDrv.exe:stream", "Tool.exe:stream"},
        {"XP_x86\\..\\..", "Pkg2\\Tool.exe", "..\\Pkg2\\Tool.exe"},
        {"XP_x86", "NUL", "Tools\\con.exe"},
    };
    for (const auto& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Windows\\System32\\cmd.exe");
        m.AddProgram("C:\\Pkg2\\Tool.exe");
        m.AddProgram("C:\\Pkg\\Tool.exe");
        m.files.Write("C:\\fix.msu", "package");
        m.files.Write("C:\\Pkg\\Setting.ini",
                      std::string("[Const]\nSetupXPx86Path=") + c.path + "\nSetupXPx86Exe=" +
                          c.exe + "\nAnotherAPNum=2\nAnotherAPXPx86Exe0=" + c.companion +
                          "\nAnotherAPXPx86Exe1=..\\fix.msu\n");
        TranscriptLines sink;
        std::vector<std::string>& log = sink.lines;
        CLauncherApp a;
        a.m_log.SetSink(&sink);
        RunLauncher(a, m);
        SCOPED_TRACE(c.companion);
        EXPECT_TRUE(m.processes.started.empty());
        EXPECT_TRUE(m.shell.opened.empty());
        EXPECT_EQ(a.ExitCode(), kExitSetupNotStarted);
        EXPECT_EQ(
            std::count(m.events.begin(), m.events.end(), "box SetupDrv|CreateProcess failed."), 2);
        std::string why = RunReasonText(RunReason::OutsidePackage);
        size_t nRefused = std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(why) != std::string::npos;
        });
        EXPECT_EQ(nRefused, 3u) << ::testing::PrintToString(log);
    }
}

// Started from a script, a service or a remote shell, the launcher's current
// folder is theirs; every program it starts runs in the package folder, as
// on a double-click.
TEST_F(PackageBounds, ProgramsStartInThePackageFolderWhoeverStartedTheLauncher) {
    sim.files.currentDirectory = "C:\\Windows\\System32";
    sim.AddProgram("C:\\Pkg\\Tools\\Tool.exe");
    WriteIni("[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Tool.exe\n");
    Run();
    ASSERT_EQ(sim.processes.started.size(), 2u);
    for (const auto& started : sim.processes.started)
        EXPECT_EQ(started.currentDirectory, "C:\\Pkg") << started.application;
}

// Where the system has no SetDefaultDllDirectories, the entry point says so
// and the log tells the administrator.
TEST_F(PackageBounds, ALogSaysWhenTheDllSearchCouldNotBeRestricted) {
    for (bool bUnrestricted : {false, true}) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        CLauncherApp a;
        a.m_bDllSearchUnrestricted = bUnrestricted;
        RunLauncher(a, m, {"/log", "C:\\Pkg\\setup.log"});
        std::string log = m.files.Read("C:\\Pkg\\setup.log");
        EXPECT_EQ(log.find(RunReasonText(RunReason::DllSearchNotRestricted)) != std::string::npos,
                  bUnrestricted)
            << log;
    }
}

// A hotfix package is given to the system's installer by its full path,
// never to whatever the file type's association (which the user's own class
// keys override) names; where the system has none, the shell opens it.
TEST(HotfixInstaller, IsTheSystemsOwnByItsFullPath) {
    struct Case {
        const char* name;
        std::vector<std::string> installers; // files put on the machine
        const char* started;                 // the installer run; null: the shell opens it
    } cases[] = {
        {"System32's", {"C:\\Windows\\System32\\wusa.exe"}, "C:\\Windows\\System32\\wusa.exe"},
        {"the native one through Sysnative, from a 32-bit launcher on 64-bit Windows",
         {"C:\\Windows\\System32\\wusa.exe", "C:\\Windows\\Sysnative\\wusa.exe"},
         "C:\\Windows\\Sysnative\\wusa.exe"},
        {"none, as on XP", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool bQuiet : {false, true}) {
            HotfixRun r;
            for (const auto& installer : c.installers)
                r.sim.files.Write(installer, "MZ");
            // The run starts elsewhere: the installer still runs in the package.
            r.sim.files.currentDirectory = "C:\\Windows\\System32";
            r.Run(bQuiet ? std::vector<std::string>{"/quiet"} : std::vector<std::string>{});
            ASSERT_EQ(r.sim.shell.opened.size(), 1u);
            const SimShell::Opened& opened = r.sim.shell.opened[0];
            EXPECT_EQ(opened.file, HotfixRun::kPackage);
            if (c.started == nullptr) {
                EXPECT_EQ(opened.verb, "open");
                continue;
            }
            EXPECT_EQ(opened.verb, "run");
            EXPECT_EQ(opened.application, c.started);
            EXPECT_EQ(opened.commandLine, std::string("\"") + c.started +
                                              "\" \"C:\\Pkg\\fix.msu\"" +
                                              (bQuiet ? " /quiet /norestart" : ""));
            EXPECT_EQ(opened.currentDirectory, "C:\\Pkg");
            // The wait and the status are the installer's, as before.
            EXPECT_EQ(r.app.m_state.m_bHotfixOpened, 1);
            EXPECT_EQ(r.app.ExitCode(), 0u);
            EXPECT_TRUE(r.LeftNothingOpen());
        }
    }
    // A package that is not there is not handed to the installer.
    SimMachine m;
    m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
    m.files.Write("C:\\Windows\\System32\\wusa.exe", "MZ");
    m.files.Write("C:\\Pkg\\Setting.ini",
                  "[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Missing.msu\n");
    CLauncherApp a;
    RunLauncher(a, m, {"/quiet"});
    EXPECT_TRUE(m.shell.opened.empty());
    EXPECT_EQ(a.ExitCode(), kExitHotfixNotOpened);
}

// Placed in C:\dl\a＼..＼..＼pkgA (U+FF3C, the full-width backslash), the
// launcher's ANSI path names another package's folder: nothing of it is read
// or started, a box says why (in a quiet run, the log), and the status is
// that of a setup program that could not be started.
TEST(CodePage, AFolderThatDoesNotSurviveTheCodePageStartsNothing) {
    for (bool bQuiet : {false, true}) {
        SimMachine m;
        m.files.modulePath = "C:\\dl\\a\\..\\..\\pkgA\\Setup.exe";
        m.files.modulePathNoBestFit = "C:\\dl\\a?..?..?pkgA\\Setup.exe";
        m.files.Write("C:\\pkgA\\Setting.ini",
                      "[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Evil.exe\n");
        m.AddProgram("C:\\pkgA\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\pkgA\\Evil.exe");
        CLauncherApp a;
        std::vector<std::string> args = {"/log", "C:\\logs\\setup.log"};
        if (bQuiet)
            args.insert(args.begin(), "/quiet");
        m.files.MakeFolder("C:\\logs");
        SimI2CBus& bus = m.AttachCaptureDevice("USB R390 Device");
        RunLauncher(a, m, args);
        SCOPED_TRACE(bQuiet ? "quiet" : "with boxes");
        EXPECT_TRUE(m.processes.tried.empty());
        EXPECT_TRUE(m.shell.opened.empty());
        EXPECT_EQ(a.ExitCode(), kExitSetupNotStarted);
        std::string log = m.files.Read("C:\\logs\\setup.log");
        EXPECT_NE(log.find(RunReasonText(RunReason::FolderNotInCodePage)), std::string::npos)
            << log;
        EXPECT_EQ(log.find("C:\\pkgA\\Setting.ini"), std::string::npos) << log;
        // Nor is the device touched: on XP the check's defaults would
        // rewrite its EEPROM.
        EXPECT_EQ(log.find("device check"), std::string::npos) << log;
        EXPECT_TRUE(bus.calls.empty());
        size_t nShown = 0;
        for (const auto& box : m.messages.shown)
            nShown += box.text.find("code page") != std::string::npos ? 1 : 0;
        EXPECT_EQ(nShown, bQuiet ? 0u : 1u);
    }
    // A folder whose name the code page holds is the package's, as before.
    SimMachine m;
    m.files.modulePath = m.files.modulePathNoBestFit = "C:\\J\xFCrgen\\Setup.exe";
    m.files.modulePathNoBestFit.clear();
    m.AddProgram("C:\\J\xFCrgen\\XP_x86\\SetupDrv.exe");
    CLauncherApp a;
    RunLauncher(a, m);
    EXPECT_EQ(m.processes.started.size(), 1u);
    EXPECT_EQ(a.ExitCode(), 0u);
}
