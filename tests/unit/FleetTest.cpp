// What a software-distribution system meets: launchers started together, the
// status that tells it what to do next, and waits that say what they wait for.
#include "app/InstallLock.h"
#include "app/RegistryLocations.h"

#include "DialogFixture.h"
#include "LauncherFixture.h"

namespace {
// Runs pass this path to /log, and the tests read the transcript back from the simulated file
// system once the launcher has returned.
constexpr const char* kFleetLog = "C:\\Pkg\\setup.log";

// Counts the places where part begins, overlaps included, because the search resumes one character
// after each hit: "aa" is found twice in "aaa". An empty part would match at each position and at
// the end, so callers pass a real phrase.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

using Fleet = LauncherFixture;

// Runs the launcher against a simulated lock and reads the outcome from the status, the programs
// started and the transcript. While it waits, a line appears each minute: a lock let go at 3 min +
// 5 ms gives three lines, while one let go at exactly 10 min gives nine and is still obtained.
TEST_F(Fleet, OneInstallAtATime) {
    // Another launcher holds the install lock until nReleasedAt (0: it does
    // not let go), or ended without releasing it.
    constexpr uint64_t kMinute = 60000;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool held;
        uint64_t releasedAt;
        bool abandoned;
        // The first OK buys one bounded wait, after which the box comes back. With the lock let go
        // at 12 minutes, the first wait logs ten lines and the second only the one for minute 11,
        // hence two answers, eleven lines and two boxes.
        std::vector<int> answers; // to the box that offers to wait
        uint32_t status;
        bool installed;
        // Stays 0 where the lock is free or the first box is cancelled, since no minute of waiting
        // passes.
        size_t stillWaiting; // "still waiting for another installation" lines
        size_t boxes;        // of the lock
    } cases[] = {
        {"free", {"/quiet"}, false, 0, false, {}, 0, true, 0, 0},
        {"held through the quiet bound", {"/quiet"}, true, 0, false, {}, 1618, false, 10, 0},
        {"let go after three minutes", {"/quiet"}, true, 3 * kMinute + 5, false, {}, 0, true, 3, 0},
        {"let go just before the bound", {"/q"}, true, 10 * kMinute, false, {}, 0, true, 9, 0},
        {"abandoned by a launcher that was killed", {"/quiet"}, false, 0, true, {}, 0, true, 0, 0},
        {"abandoned after a wait", {"/quiet"}, true, 2 * kMinute + 1, true, {}, 0, true, 2, 0},
        {"interactive, cancelled", {}, true, 0, false, {kIdCancel}, 1618, false, 0, 1},
        {"interactive, waited for", {}, true, 12 * kMinute, false, {kIdOk, kIdOk}, 0, true, 11, 2},
        {"interactive, waited, then cancelled",
         {},
         true,
         0,
         false,
         {kIdOk, kIdCancel},
         1618,
         false,
         10,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        // The ini file is there to be read, so that finding no profile key read shows that the run
        // stopped before its settings, not that there were none.
        m.files.Write("C:\\Pkg\\Setting.ini", "[Const]\nMustRePlugin=1\n");
        // Indexing creates the entry, so the lock object exists before the launcher starts, even
        // in the rows where nobody holds it. Its state has to be set before RunLauncher, which
        // plays the whole run before it returns.
        SimProcesses::Mutex& other = m.processes.mutexes[InstallLockName()];
        other.bHeldByOther = c.held;
        other.nReleasedAt = c.releasedAt;
        other.bAbandoned = c.abandoned;
        m.messages.answers = c.answers;
        std::vector<std::string> args = c.args;
        // The log switch goes after the row's own switches, so every row leaves a transcript, the
        // interactive ones with no arguments included.
        args.insert(args.end(), {"/log", kFleetLog});
        CLauncherApp a;
        RunLauncher(a, m, args);
        std::string log = m.files.Read(kFleetLog);
        EXPECT_EQ(a.ExitCode(), c.status) << log;
        // A run that did not get the lock changed nothing and read nothing.
        EXPECT_EQ(m.processes.started.size(), c.installed ? 1u : 0u);
        EXPECT_EQ(m.files.profileKeysRead.empty(), !c.installed);
        EXPECT_EQ(Occurrences(log, "still waiting for another installation ("), c.stillWaiting)
            << log;
        size_t nBoxes = 0;
        // Only boxes that begin with the lock's text count, as an interactive run that goes on to
        // install may show others. rfind with position 0 can match only at the start, which makes
        // it a prefix test.
        for (const auto& box : m.messages.shown)
            nBoxes += box.text.rfind("Another installation is in progress.", 0) == 0 ? 1 : 0;
        EXPECT_EQ(nBoxes, c.boxes);
        // Checked in both directions: the line must be there when the run gave up and must be
        // missing when it installed.
        EXPECT_EQ(log.find("another installation is still in progress, so this run changes "
                           "nothing (1618)") != std::string::npos,
                  !c.installed)
            << log;
        // Abandonment is reported but does not stop the run: both abandoned rows still install
        // with status 0, one at once and one after two minutes of waiting.
        EXPECT_EQ(log.find("a launcher ended without letting the install lock go") !=
                      std::string::npos,
                  c.abandoned);
        // The lock is let go and its handle closed at the end.
        EXPECT_TRUE(m.processes.openMutexes.empty());
        EXPECT_FALSE(m.processes.mutexes[InstallLockName()].bOwned);
    }
}

// Tells by the recorded waits whether a run went for the lock. The usage and a log path that
// cannot be used must end before that, the latter with 1622.
TEST_F(Fleet, NoLockForTheUsageOrARunThatChangesNothing) {
    struct Case {
        std::vector<std::string> args;
        uint32_t status;
        bool asked; // for the lock
    } cases[] = {
        {{"/?"}, 0, false},
        {{"/quiet", "/log", "C:\\Missing\\setup.log"}, 1622, false},
        {{"/quiet"}, 0, true},
    };
    for (const Case& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        // Another launcher holds the lock, so a run that asks for it has to wait and leaves a
        // trace. Letting go at 1 ms keeps that wait short enough for the quiet run to succeed with
        // status 0.
        m.processes.mutexes[InstallLockName()].bHeldByOther = true;
        m.processes.mutexes[InstallLockName()].nReleasedAt = 1;
        CLauncherApp a;
        RunLauncher(a, m, c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(a.ExitCode(), c.status);
        // The one entry is the one made above, so no run created a mutex under a second name.
        EXPECT_EQ(m.processes.mutexes.size(), 1u);
        EXPECT_EQ(m.processes.openMutexes.empty(), true);
        // The two runs that end early must leave no wait at all, and the quiet run at least one.
        EXPECT_EQ(m.processes.waits.empty(), !c.asked);
    }
    // A lock the system will not make is no lock taken: anyone who makes an
    // object of its name would otherwise let launchers run side by side.
    SimMachine m;
    m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
    m.processes.bMutexRefused = true;
    CLauncherApp a;
    RunLauncher(a, m, {"/quiet", "/log", kFleetLog});
    EXPECT_EQ(a.ExitCode(), 1618u);
    EXPECT_TRUE(m.processes.started.empty());
    // The two messages differ by the word "still", so neither search can be satisfied by the
    // other's line: the transcript must hold both the first refusal and the final one that ends
    // the run.
    EXPECT_NE(m.files.Read(kFleetLog).find("the install lock could not be made"),
              std::string::npos);
    EXPECT_NE(m.files.Read(kFleetLog).find("the install lock could still not be made, so this "
                                           "run changes nothing (1618)"),
              std::string::npos);
}

// Plays a setup and then a companion of set lengths. The "still waiting" lines count from the
// start of the program waited for, while /timeout counts from the start of the run. With
// /timeout:10, a setup of 4 minutes leaves the companion 6, so it logs its 5-minute line and is
// left running at minute 10.
TEST_F(Fleet, EveryWaitSpeaksAndTimeoutEndsTheRun) {
    constexpr uint64_t kMinute = 60000;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        uint64_t setupRuns, toolRuns; // milliseconds
        uint32_t status;
        // A program that ends on a 5-minute mark gets no line for it: the companion of 20 minutes
        // logs 5, 10 and 15 only. The value "7m" sets no limit, so a setup of 8 minutes still ends
        // with status 0.
        std::vector<std::string> waiting; // "still waiting" lines, in order
        const char* leftRunning;          // the program the run ended without
        // False only where the setup itself outlasts the limit, because the run then ends before
        // it reaches the companion.
        bool toolStarted;
    } cases[] = {
        {"a short setup", {}, kMinute, 0, 0, {}, nullptr, true},
        {"a setup of twelve minutes",
         {},
         12 * kMinute,
         0,
         0,
         {"XP_x86\\SetupDrv.exe (5 min)", "XP_x86\\SetupDrv.exe (10 min)"},
         nullptr,
         true},
        {"a companion of six minutes", {}, 0, 6 * kMinute, 0, {"Tool.exe (5 min)"}, nullptr, true},
        {"a setup past /timeout",
         {"/timeout", "7"},
         8 * kMinute,
         0,
         1460,
         {"XP_x86\\SetupDrv.exe (5 min)"},
         "XP_x86\\SetupDrv.exe",
         false},
        {"a companion past /timeout:10",
         {"/timeout:10"},
         4 * kMinute,
         20 * kMinute,
         1460,
         {"Tool.exe (5 min)"},
         "Tool.exe",
         true},
        {"both within /timeout",
         {"-TIMEOUT", "30"},
         4 * kMinute,
         20 * kMinute,
         0,
         {"Tool.exe (5 min)", "Tool.exe (10 min)", "Tool.exe (15 min)"},
         nullptr,
         true},
        {"a /timeout that is no number",
         {"/timeout", "7m"},
         8 * kMinute,
         0,
         0,
         {"XP_x86\\SetupDrv.exe (5 min)"},
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Tool.exe");
        // Durations are keyed by full path, while the transcript and the expected lines name the
        // programs relative to the package folder.
        m.processes.durations["C:\\Pkg\\XP_x86\\SetupDrv.exe"] = c.setupRuns;
        m.processes.durations["C:\\Pkg\\Tool.exe"] = c.toolRuns;
        m.files.Write("C:\\Pkg\\Setting.ini",
                      "[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tool.exe\n"
                      "HotfixMustRebootMessage=1\n");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/quiet", "/log", kFleetLog});
        CLauncherApp a;
        RunLauncher(a, m, args);
        std::string log = m.files.Read(kFleetLog);
        EXPECT_EQ(a.ExitCode(), c.status) << log;
        std::vector<std::string> waiting;
        for (const std::string& line : Lines(log)) {
            // The phrase is 18 characters long, so the text kept starts right after it. The length
            // is one less than what remains, which drops the line's last character and leaves text
            // such as "Tool.exe (5 min)".
            size_t nAt = line.find("still waiting for ");
            if (nAt != std::string::npos)
                waiting.push_back(line.substr(nAt + 18, line.size() - nAt - 19));
        }
        EXPECT_EQ(waiting, c.waiting) << log;
        EXPECT_EQ(m.processes.started.size(), c.toolStarted ? 2u : 1u);
        // A failed ASSERT leaves the whole test function, so the rows after this one would not run
        // either.
        ASSERT_EQ(m.processes.leftRunning.size(), c.leftRunning != nullptr ? 1u : 0u);
        if (c.leftRunning != nullptr) {
            EXPECT_NE(log.find(std::string("timed out: ") + c.leftRunning + " still runs after "),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("it is left running and the run ends (1460)"), std::string::npos);
            // The minutes are worked out from the form of the switch: a separate "/timeout" means
            // the row with 7, anything else the row with "/timeout:10". A new row that times out
            // after another number of minutes needs this expression changed, and it must have at
            // least one argument.
            EXPECT_NE(log.find("switch /timeout: a program still running " +
                               std::string(c.args[0] == "/timeout" ? "7" : "10") +
                               " min after the start is left running, and the run ends (1460)"),
                      std::string::npos)
                << log;
            // Nothing after it: no dialog, no question.
            EXPECT_EQ(log.find("completion dialog"), std::string::npos) << log;
        }
    }
}

// Keeps the status apart from the question. An EEPROM rewrite or a companion's 3010 gives status
// 3010 without asking, while the question depends on an installer that really installed something;
// one such package among others is enough.
TEST_F(Fleet, ARestartOnlyWhenOneIsNeeded) {
    // Quiet runs with HotfixMustRebootMessage=1, where the installer's
    // answer is read; an EEPROM rewrite and a companion's 3010 need a restart
    // of their own.
    constexpr uint32_t kAlready = 0x00240006, kNotApplicable = 0x80240017;
    struct Case {
        const char* name;
        // Package i is fix<i>.msu and ends with code i. An empty list leaves the companion as the
        // only entry in the ini file.
        std::vector<uint32_t> installers; // exit codes, one package each
        bool rewrite;                     // the EEPROM gets rewritten
        uint32_t toolExit;
        uint32_t status;
        bool question;
    } cases[] = {
        {"no package", {}, false, 0, 0, false},
        {"already installed", {kAlready}, false, 0, 0, false},
        {"does not apply", {kNotApplicable}, false, 0, 0, false},
        {"installed", {0}, false, 0, 3010, true},
        {"one already there, one installed", {kAlready, 0}, false, 0, 3010, true},
        {"both already there", {kAlready, kNotApplicable}, false, 0, 0, false},
        {"an EEPROM rewrite", {kAlready}, true, 0, 3010, false},
        {"a companion's 3010", {}, false, 3010, 3010, false},
        {"an installer's own 3010", {3010}, false, 0, 3010, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Tool.exe", c.toolExit);
        // The companion takes index 0, so the packages start at 1 and the count is one higher than
        // their number: two installers give AnotherAPNum=3, with fix0.msu at index 1 and fix1.msu
        // at index 2.
        std::string ini = "[Const]\nHotfixMustRebootMessage=1\nEnableTimer=0\nAnotherAPNum=" +
                          std::to_string(c.installers.size() + 1) +
                          "\nAnotherAPXPx86Exe0=Tool.exe\n";
        for (size_t i = 0; i < c.installers.size(); ++i) {
            std::string name = "fix" + std::to_string(i) + ".msu";
            m.files.Write("C:\\Pkg\\" + name, "package");
            ini += "AnotherAPXPx86Exe" + std::to_string(i + 1) + "=" + name + "\n";
        }
        m.files.Write("C:\\Pkg\\Setting.ini", ini);
        SimI2CBus& bus = m.AttachCaptureDevice();
        // The byte at offset 8 decides the case: with 0x50 the run rewrites the EEPROM, with 0xD0
        // it leaves it alone.
        m.Eeprom(bus).bytes[8] = c.rewrite ? 0x50 : 0xD0;
        // A running installer keeps the hidden wait going, and no tick limit is set here, so this
        // hook is what lets the run finish. It ends each package with its row's code before the
        // tick looks at them.
        m.dialogs.beforeTick = [&](int) {
            for (size_t i = 0; i < c.installers.size(); ++i)
                m.shell.EndProcessOf("C:\\Pkg\\fix" + std::to_string(i) + ".msu", c.installers[i]);
        };
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", kFleetLog});
        std::string log = m.files.Read(kFleetLog);
        EXPECT_EQ(a.ExitCode(), c.status) << log;
        EXPECT_EQ(log.find("Please Reboot your computer.") != std::string::npos, c.question) << log;
        // The exact opposite of the question: one of the two texts must be in every transcript,
        // also where the status is 3010 for another reason.
        EXPECT_EQ(log.find("HotfixMustRebootMessage asks nothing") != std::string::npos,
                  !c.question)
            << log;
    }
}

// Each row breaks one thing and expects a single failure line along with the status. A missing
// gate value fails only the quiet run; with someone at the screen the same state gives status 0
// and no failure line.
TEST_F(Fleet, EveryFailureIsInTheStatus) {
    struct Case {
        const char* name;
        std::string ini;
        // Called once the device is attached and before the launcher starts, so it can change both
        // the machine and the device's bus.
        std::function<void(SimMachine&, SimI2CBus&)> setUp;
        bool quiet;
        uint32_t status;
        const char* failure; // the failure line's end, null for none
    } cases[] = {
        {"an EEPROM write that fails", "",
         [](SimMachine& m, SimI2CBus& bus) {
             // This value makes the run want to rewrite the EEPROM. Without it nothing would be
             // written, and the write set to fail at offset 8 would never be tried.
             m.Eeprom(bus).bytes[8] = 0x50;
             bus.failWritesAt.insert(8);
         },
         true, 1627, "the device's EEPROM: an EEPROM byte could not be written, status 1627"},
        {"a device whose channel fails every call", "",
         [](SimMachine&, SimI2CBus& bus) { bus.failEveryCall = static_cast<HRESULT>(0x80004005); },
         true, 1627,
         "the device's EEPROM: the device is there, but its EEPROM could not be read, status 1627"},
        {"the gate's key missing", "CheckFinishInstall=1\n", [](SimMachine&, SimI2CBus&) {}, true,
         1627,
         "the finish-install gate: the package asks for the finish-install gate, and the driver "
         "setup left no FinishInstall value, status 1627"},
        {"the gate's key missing, someone at the screen", "CheckFinishInstall=1\n",
         [](SimMachine&, SimI2CBus&) {}, false, 0, nullptr},
        {"the gate's value not 1", "CheckFinishInstall=1\n",
         [](SimMachine& m, SimI2CBus&) {
             // The value exists but is not 1: the gate stays closed and the companion is skipped,
             // yet this is no failure, unlike a value that is missing.
             m.registry.SetDword(FinishInstallKey(false), kFinishInstallValue, 0);
         },
         true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Tool.exe");
        m.files.Write("C:\\Pkg\\Setting.ini",
                      "[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tool.exe\n" + c.ini);
        SimI2CBus& bus = m.AttachCaptureDevice();
        c.setUp(m, bus);
        std::vector<std::string> args = {"/log", kFleetLog};
        if (c.quiet)
            args.push_back("/quiet");
        CLauncherApp a;
        RunLauncher(a, m, args);
        std::string log = m.files.Read(kFleetLog);
        EXPECT_EQ(a.ExitCode(), c.status) << log;
        // The count catches a failure reported twice, which the search for its text below would
        // not notice.
        EXPECT_EQ(Occurrences(log, " failure: "), c.failure != nullptr ? 1u : 0u) << log;
        if (c.failure != nullptr) {
            EXPECT_NE(log.find(std::string(" failure: ") + c.failure), std::string::npos) << log;
        }
        // Only the gate rows add ini text, and the gate is closed in all of them, so text present
        // stands for a closed gate. A row that adds another key, or opens the gate, needs a field
        // of its own.
        bool bGate = !c.ini.empty();
        EXPECT_EQ(log.find("skipped the companion programs and hotfix packages: the "
                           "finish-install gate is closed: ") != std::string::npos,
                  bGate)
            << log;
        // A closed gate leaves only the driver setup started. The EEPROM failures do not hold back
        // the companion: both programs start, and the status is still 1627.
        EXPECT_EQ(m.processes.started.size(), bGate ? 1u : 2u);
    }
}
