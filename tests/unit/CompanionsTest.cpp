/*
 * Checks what the launcher does once the driver setup has run: it goes through the numbered
 * companion entries that Setting.ini holds for the running system, starts programs as processes
 * and opens .msu packages through the shell. The tests fill a simulated machine with programs,
 * files and an ini, run the launcher on it, and then read what the simulation recorded: processes,
 * opened packages, message boxes, events and the log. The driver setup is the first process
 * started, so companions are looked for from index 1. Tests that loop over cases build a new
 * machine and launcher for each case, because both keep state from a run.
 */
#include "LauncherFixture.h"

#include <optional>
#include <sstream>

using Companions = LauncherFixture;
using Events = std::vector<std::string>;

namespace {
// The event of the driver setup itself. Its command has nothing after the quoted path, while a
// companion's carries at least the default parameter 0.
const char kSetupRun[] = "run \"C:\\Pkg\\XP_x86\\SetupDrv.exe\"";
} // namespace

// The name from its last separator to its end must equal the extension exactly. "fix.msu.bak" is
// therefore judged by ".bak", and "Tools.new\fix" by ".new\fix", since a dot in a folder name
// counts too. A name without the separator never matches.
TEST(HasExtension, ComparesFromTheLastSeparatorWithCase) {
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"fix.msu", 1},
        {"Hotfix\\fix.msu", 1},
        {"fix.MSU", 0},
        {"fix.msu.bak", 0},
        {"Pkg.msu\\setup.exe", 0},
        {"Tools.new\\fix", 0},
        {"fixmsu", 0},
        {".msu", 1},
        {"fix.ms", 0},
        {"fix.msux", 0},
        {"", 0},
        {"a.b.msu", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasExtension(c.name, '.', ".msu"), c.result) << c.name;
    // The separator is the caller's choice and belongs to the compared text: from the last '_' on,
    // "a_b" gives "_b".
    EXPECT_EQ(HasExtension("a_b", '_', "_b"), 1);
}

// Entry 1 exists only for XP x64, so on this XP x86 machine it is empty. The gap must neither end
// the loop nor raise a message: entry 2 still runs, which makes three processes with the setup.
TEST_F(Companions, EntriesRunInOrderAndEmptyOnesAreSkipped) {
    WriteIni("[Const]\nAnotherAPNum=3\nAnotherAPXPx86Exe0=AP\\Tool.exe\n"
             "AnotherAPXPx86Exe2=Second.exe\nAnotherAPXPx64Exe1=Other.exe\n");
    sim.AddProgram("C:\\Pkg\\AP\\Tool.exe");
    sim.AddProgram("C:\\Pkg\\Second.exe");
    Run();
    ASSERT_EQ(sim.processes.started.size(), 3u);
    EXPECT_EQ(sim.processes.started[1].application, "C:\\Pkg\\AP\\Tool.exe");
    // The path is quoted so that a folder name with spaces stays one argument; the 0 after it is
    // the parameter used when LaunchAnotherAPParam is absent.
    EXPECT_EQ(sim.processes.started[1].commandLine, "\"C:\\Pkg\\AP\\Tool.exe\" 0");
    EXPECT_EQ(sim.processes.started[2].commandLine, "\"C:\\Pkg\\Second.exe\" 0");
    EXPECT_TRUE(sim.messages.shown.empty());
    // Only an opened package sets the flag; started programs leave it at 0.
    EXPECT_EQ(app.m_state.m_bHotfixOpened, 0);
}

// An absent LaunchAnotherAPParam gives the parameter 0, but a present and empty one gives nothing,
// which leaves the space after the quoted path. The argument "silence" and the setting
// SilenceMode=1 both append Silence after the parameter.
TEST_F(Companions, CommandLineOfACompanionProgram) {
    struct Case {
        const char* ini;
        std::vector<std::string> args;
        const char* commandLine;
    } cases[] = {
        {"", {}, "\"C:\\Pkg\\AP\\Tool.exe\" 0"},
        {"", {"silence"}, "\"C:\\Pkg\\AP\\Tool.exe\" 0 Silence"},
        {"LaunchAnotherAPParam=\n", {}, "\"C:\\Pkg\\AP\\Tool.exe\" "},
        {"LaunchAnotherAPParam=/x y\nSilenceMode=1\n",
         {},
         "\"C:\\Pkg\\AP\\Tool.exe\" /x y Silence"},
        // Letter case decides: this is a program, not a package.
        {"AnotherAPXPx86Exe0=AP\\Fix.MSU\n", {}, "\"C:\\Pkg\\AP\\Fix.MSU\" 0"},
    };
    for (const auto& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\AP\\Tool.exe");
        m.AddProgram("C:\\Pkg\\AP\\Fix.MSU");
        // The case's lines stand before the common Exe0 line, so that a case with its own Exe0 is
        // read first and wins over the duplicate: the last case starts Fix.MSU, not Tool.exe.
        m.files.Write("C:\\Pkg\\Setting.ini", std::string("[Const]\nAnotherAPNum=1\n") + c.ini +
                                                  "AnotherAPXPx86Exe0=AP\\Tool.exe\n");
        CLauncherApp a;
        RunLauncher(a, m, c.args);
        ASSERT_EQ(m.processes.started.size(), 2u) << c.ini;
        EXPECT_EQ(m.processes.started[1].commandLine, c.commandLine);
        EXPECT_TRUE(m.shell.opened.empty());
    }
}

// Missing.exe is named in the ini but never added to the machine, so its start fails. The order of
// events matters: the box comes up between the setup and Here.exe, under the caption from the
// Setup key, and the loop then goes on.
TEST_F(Companions, ProgramThatCannotStartIsReportedAndTheNextEntryFollows) {
    WriteIni("[Const]\nAnotherAPNum=2\nSetup=Cap\nAnotherAPXPx86Exe0=Missing.exe\n"
             "AnotherAPXPx86Exe1=Here.exe\n");
    sim.AddProgram("C:\\Pkg\\Here.exe");
    Run();
    EXPECT_EQ(sim.events,
              (Events{kSetupRun, "box Cap|CreateProcess failed.", "run \"C:\\Pkg\\Here.exe\" 0"}));
}

TEST_F(Companions, AFailedPartIsTheStatusBelowAFailedSetup) {
    // A companion not started (1619), a package not opened (1635), a
    // companion that ends with a failure code (1627): the worst of them is
    // the status, above any restart, below any failure of the driver setup.
    // A companion's own 3010 and 1641 are success: a restart needed, or one
    // under way, which a failure before it still outranks.
    struct Case {
        // One entry per line without the key's common start: "0=Tool.exe" becomes
        // AnotherAPXPx86Exe0=Tool.exe when the ini is built.
        const char* entries;
        uint32_t toolExit;
        uint32_t setupExit;
        bool packageFails;
        // Severity follows a ranking, not the size of the number or the order of entries: 1619
        // outranks 1635, which outranks 1627. With Tool.exe failing first (1627), then fix.msu
        // (1635), then Missing.exe (1619), the run ends with 1619; without Missing.exe it ends
        // with 1635.
        uint32_t status;
        std::vector<std::string> failures; // of the log, in order
    } cases[] = {
        {"0=Tool.exe\n", 0, 0, false, 0, {}},
        {"0=Tool.exe\n", 3010, 0, false, 3010, {}},
        {"0=Tool.exe\n", 1641, 0, false, 1641, {}},
        {"0=Missing.exe\n1=Tool.exe\n",
         1641,
         0,
         false,
         1619,
         {"Missing.exe: a companion program was not started, status 1619"}},
        {"0=Tool.exe\n", 3010, 7, false, 7, {}},
        {"0=Tool.exe\n",
         1603,
         0,
         false,
         1627,
         {"Tool.exe: a companion program ended with a failure code, status 1627"}},
        {"0=Tool.exe\n",
         0xC0000005,
         3010,
         false,
         1627,
         {"Tool.exe: a companion program ended with a failure code, status 1627"}},
        {"0=Missing.exe\n",
         0,
         0,
         false,
         1619,
         {"Missing.exe: a companion program was not started, status 1619"}},
        {"0=fix.msu\n",
         0,
         0,
         true,
         1635,
         {"fix.msu: a hotfix package was not opened, status 1635"}},
        {"0=Folder.msu\n",
         0,
         0,
         false,
         1635,
         {"Folder.msu: a hotfix package was not opened, status 1635"}},
        {"0=Tool.exe\n1=fix.msu\n2=Missing.exe\n",
         1,
         0,
         true,
         1619,
         {"Tool.exe: a companion program ended with a failure code, status 1627",
          "fix.msu: a hotfix package was not opened, status 1635",
          "Missing.exe: a companion program was not started, status 1619"}},
        {"0=Missing.exe\n1=Tool.exe\n",
         1,
         0,
         false,
         1619,
         {"Missing.exe: a companion program was not started, status 1619",
          "Tool.exe: a companion program ended with a failure code, status 1627"}},
        {"0=Tool.exe\n1=fix.msu\n",
         1,
         0,
         true,
         1635,
         {"Tool.exe: a companion program ended with a failure code, status 1627",
          "fix.msu: a hotfix package was not opened, status 1635"}},
        {"0=Missing.exe\n",
         0,
         7,
         false,
         7,
         {"Missing.exe: a companion program was not started, status 1619"}},
    };
    for (const Case& c : cases) {
        // The tool's exit code is part of the trace because several cases share the same entries.
        SCOPED_TRACE(std::string(c.entries) + std::to_string(c.toolExit));
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe", c.setupExit);
        m.AddProgram("C:\\Pkg\\Tool.exe", c.toolExit);
        m.files.Write("C:\\Pkg\\fix.msu", "package");
        // The name ends in .msu, so the entry is taken for a package, but a folder cannot be
        // opened as one. It gives 1635 without the shell being told to fail.
        m.files.MakeFolder("C:\\Pkg\\Folder.msu");
        if (c.packageFails)
            m.shell.failing.insert("C:\\Pkg\\fix.msu");
        // Room for the longest case, three entries; cases with fewer leave the rest empty, and
        // those are skipped.
        std::string ini = "[Const]\nAnotherAPNum=3\nEnableTimer=0\n";
        for (const std::string& line : Lines(c.entries))
            ini += "AnotherAPXPx86Exe" + line + "\n";
        m.files.Write("C:\\Pkg\\Setting.ini", ini);
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", "C:\\Pkg\\setup.log"});
        EXPECT_EQ(a.ExitCode(), c.status);
        std::vector<std::string> failures;
        for (const std::string& line : Lines(m.files.Read("C:\\Pkg\\setup.log"))) {
            size_t nAt = line.find(" failure: ");
            if (nAt != std::string::npos)
                failures.push_back(line.substr(nAt + 10, line.size() - nAt - 11));
        }
        // The log keeps all failures in the order of the entries, even those that a worse one
        // outranks in the exit status.
        EXPECT_EQ(failures, c.failures);
    }
}

TEST_F(Companions, PackagesAreOpenedThroughTheShellWithoutWaiting) {
    struct Case {
        const char* ini;
        // Without a value the shell gets no parameters at all, which is not the same as an empty
        // string. The mode counts as on for a negative number too: -3 gives the same switches as
        // 1.
        std::optional<std::string> parameters;
    } cases[] = {
        {"HotfixSilenceMode=0\n", std::nullopt},
        {"HotfixSilenceMode=1\n", "/quiet /norestart"},
        {"HotfixSilenceMode=-3\n", "/quiet /norestart"},
    };
    for (const auto& c : cases) {
        for (bool vista : {false, true}) {
            for (bool x64 : {false, true}) {
                SimMachine m;
                for (const char* v : {"Vista_x64", "Vista_x86", "XP_x64", "XP_x86"})
                    m.AddProgram(std::string("C:\\Pkg\\") + v + "\\SetupDrv.exe");
                m.files.Write("C:\\Pkg\\fix.msu", "package");
                m.files.Write("C:\\Pkg\\Hotfix\\b.msu", "package");
                std::string ini = std::string("[Const]\nAnotherAPNum=2\n") + c.ini;
                // The ini names the same two packages for all four families, so that one text
                // serves every combination of system and width in the loops.
                for (const char* family : {"Vistax64", "Vistax86", "XPx64", "XPx86"})
                    ini += std::string("AnotherAP") + family + "Exe0=fix.msu\nAnotherAP" + family +
                           "Exe1=Hotfix\\b.msu\n";
                m.files.Write("C:\\Pkg\\Setting.ini", ini);
                // The service pack is left empty on purpose: on Vista with Service Pack 1 the
                // launcher skips packages, and nothing would be opened.
                if (vista)
                    m.SetVista("");
                if (x64)
                    m.SetX64();
                CLauncherApp a;
                // The only argument is the launcher's own path, so no switch plays a part and the
                // settings alone decide.
                const char* argv[] = {"C:\\Pkg\\Setup.exe"};
                a.Attach(m.platform(), 1, argv);
                a.InitInstance();
                SCOPED_TRACE(std::string(c.ini) + (vista ? " vista" : " xp") + (x64 ? " x64" : ""));
                ASSERT_EQ(m.shell.opened.size(), 2u);
                for (const auto& opened : m.shell.opened) {
                    EXPECT_EQ(opened.verb, "open");
                    EXPECT_EQ(opened.parameters, c.parameters);
                    EXPECT_EQ(opened.show, kSwShow);
                }
                EXPECT_EQ(m.shell.opened[0].file, "C:\\Pkg\\fix.msu");
                EXPECT_EQ(m.shell.opened[1].file, "C:\\Pkg\\Hotfix\\b.msu");
                EXPECT_EQ(m.processes.started.size(), 1u); // the setup program only
                // A flag, not a count: it is 1 after two opened packages.
                EXPECT_EQ(a.m_state.m_bHotfixOpened, 1);
                // The launcher holds no installer after its run.
                EXPECT_TRUE(m.shell.openHandles.empty());
                EXPECT_EQ(m.shell.nMisuses, 0);
            }
        }
    }
}

// Only the text "Service Pack 1" skips packages; no service pack and Service Pack 2 both open
// them. The package is entry 0 and the program entry 1, so a skip that ended the loop would show
// as a missing Tool.exe.
TEST_F(Companions, VistaSp1SkipsPackagesButRunsPrograms) {
    struct Case {
        const char* servicePack;
        bool skipped;
    } cases[] = {{"Service Pack 1", true}, {"", false}, {"Service Pack 2", false}};
    for (const auto& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\Vista_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Tool.exe");
        m.files.Write("C:\\Pkg\\fix.msu", "package");
        m.files.Write("C:\\Pkg\\Setting.ini", "[Const]\nAnotherAPNum=2\n"
                                              "AnotherAPVistax86Exe0=fix.msu\n"
                                              "AnotherAPVistax86Exe1=Tool.exe\n");
        m.SetVista(c.servicePack);
        CLauncherApp a;
        const char* argv[] = {"C:\\Pkg\\Setup.exe"};
        a.Attach(m.platform(), 1, argv);
        a.InitInstance();
        SCOPED_TRACE(c.servicePack);
        EXPECT_EQ(m.shell.opened.size(), c.skipped ? 0u : 1u);
        EXPECT_EQ(a.m_state.m_bHotfixOpened, c.skipped ? 0 : 1);
        ASSERT_EQ(m.processes.started.size(), 2u);
        EXPECT_EQ(m.processes.started[1].commandLine, "\"C:\\Pkg\\Tool.exe\" 0");
    }
}

// A failure stands on either side of the one success: Missing.msu is not on the disk, and
// Broken.msu exists but is refused by the shell. The later failure must not clear the flag that
// fix.msu set. Unlike a program that cannot start, a package that cannot be opened brings up no
// box.
TEST_F(Companions, OpenedFlagStaysOnceSetAndFailuresAreSilent) {
    WriteIni("[Const]\nAnotherAPNum=3\nAnotherAPXPx86Exe0=Missing.msu\n"
             "AnotherAPXPx86Exe1=fix.msu\nAnotherAPXPx86Exe2=Broken.msu\n");
    sim.files.Write("C:\\Pkg\\fix.msu", "package");
    sim.files.Write("C:\\Pkg\\Broken.msu", "package");
    sim.shell.failing.insert("C:\\Pkg\\Broken.msu");
    Run();
    EXPECT_EQ(sim.shell.opened.size(), 1u);
    EXPECT_EQ(app.m_state.m_bHotfixOpened, 1);
    EXPECT_TRUE(sim.messages.shown.empty());
}

TEST_F(Companions, NothingHappensWithoutACountOrBehindAClosedGate) {
    // A count of 0 or below reads no entry, though entry 0 is filled. In the third ini the count
    // is 1, but CheckFinishInstall=1 closes the gate, as this test sets up no finished
    // installation for it to find.
    for (const char* ini : {"[Const]\nAnotherAPNum=0\nAnotherAPXPx86Exe0=Tool.exe\n",
                            "[Const]\nAnotherAPNum=-2\nAnotherAPXPx86Exe0=Tool.exe\n",
                            "[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=fix.msu\n"
                            "CheckFinishInstall=1\n"}) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Tool.exe");
        m.files.Write("C:\\Pkg\\fix.msu", "package");
        m.files.Write("C:\\Pkg\\Setting.ini", ini);
        CLauncherApp a;
        const char* argv[] = {"C:\\Pkg\\Setup.exe"};
        a.Attach(m.platform(), 1, argv);
        a.InitInstance();
        // The one process is the driver setup, which neither the count nor the gate holds back.
        EXPECT_EQ(m.processes.started.size(), 1u) << ini;
        EXPECT_TRUE(m.shell.opened.empty()) << ini;
        EXPECT_EQ(a.m_state.m_bHotfixOpened, 0);
    }
}
