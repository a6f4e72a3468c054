// The run's clock: /timeout bounds every wait of the run, over its whole
// range and across the wrap of the tick count, the wait for the install lock
// and for the hotfix installers included.
#include "app/InstallLock.h"

#include "DialogFixture.h"
#include "LauncherFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
constexpr const char* kClockLog = "C:\\Pkg\\setup.log";
constexpr uint64_t kMinute = 60000;
constexpr uint64_t kForever = ~uint64_t{0};
} // namespace

TEST(Clock, TimeoutHoldsOverItsWholeRange) {
    // The range's ends and both sides of 2^31 ms (35791 min is below it,
    // 35792 above), from a start at zero and from one just before the tick
    // count wraps. A setup program that never ends is left running exactly
    // at the deadline; one that ends a millisecond before it is waited for.
    for (uint32_t nMinutes : {1u, 35791u, 35792u, 43200u}) {
        for (uint64_t nStart : {uint64_t{0}, uint64_t{0xFFFFFFFF} - 1000}) {
            for (bool bEnds : {false, true}) {
                SCOPED_TRACE(std::to_string(nMinutes) + " min from " + std::to_string(nStart) +
                             (bEnds ? ", ends just before" : ", never ends"));
                SimMachine m;
                m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
                m.clock.nNow = nStart;
                m.processes.durations["C:\\Pkg\\XP_x86\\SetupDrv.exe"] =
                    bEnds ? nMinutes * kMinute - 1 : kForever;
                CLauncherApp a;
                RunLauncher(a, m, {"/quiet", "/timeout", std::to_string(nMinutes)});
                EXPECT_EQ(a.ExitCode(), bEnds ? 0u : 1460u);
                EXPECT_EQ(m.clock.nNow - nStart, nMinutes * kMinute - (bEnds ? 1 : 0));
                EXPECT_EQ(m.processes.leftRunning.size(), bEnds ? 0u : 1u);
            }
        }
    }
}

TEST(Clock, TheLockWaitCountsAgainstTimeout) {
    // Another launcher holds the lock until heldUntil (kForever: it does not
    // let go), or the lock cannot be made until then; the setup program runs
    // setupRuns. The run's minutes all count from its start.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool notMade; // the system refuses the lock until heldUntil
        uint64_t heldUntil;
        uint64_t setupRuns;
        uint32_t status;
        uint64_t endedAt;
        bool started;
        const char* why; // the notice that ends a run without the lock
    } cases[] = {
        {"held past /timeout",
         {"/timeout", "3"},
         false,
         kForever,
         0,
         1618,
         3 * kMinute,
         false,
         "/timeout passed before this run held the install lock, so it changes nothing (1618)"},
        {"held past the quiet bound before /timeout",
         {"/timeout", "30"},
         false,
         kForever,
         0,
         1618,
         10 * kMinute,
         false,
         "another installation is still in progress, so this run changes nothing (1618)"},
        {"let go, then the setup passes /timeout",
         {"/timeout", "3"},
         false,
         2 * kMinute,
         5 * kMinute,
         1460,
         3 * kMinute,
         true,
         nullptr},
        {"let go, and the setup ends within /timeout",
         {"/timeout", "3"},
         false,
         2 * kMinute,
         kMinute - 1,
         0,
         3 * kMinute - 1,
         true,
         nullptr},
        {"never made, past /timeout",
         {"/timeout:2"},
         true,
         kForever,
         0,
         1618,
         2 * kMinute,
         false,
         "/timeout passed before this run held the install lock, so it changes nothing (1618)"},
        {"never made, past the quiet bound",
         {},
         true,
         kForever,
         0,
         1618,
         10 * kMinute,
         false,
         "the install lock could still not be made, so this run changes nothing (1618)"},
        {"made after two minutes", {}, true, 2 * kMinute, 0, 0, 2 * kMinute, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.processes.durations["C:\\Pkg\\XP_x86\\SetupDrv.exe"] = c.setupRuns;
        if (c.notMade) {
            m.processes.bMutexRefused = true;
            m.clock.afterSleep = [&m, &c] {
                if (m.clock.nNow >= c.heldUntil)
                    m.processes.bMutexRefused = false;
            };
        } else {
            SimProcesses::Mutex& other = m.processes.mutexes[InstallLockName()];
            other.bHeldByOther = true;
            other.nReleasedAt = c.heldUntil == kForever ? 0 : c.heldUntil;
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/quiet", "/log", kClockLog});
        CLauncherApp a;
        RunLauncher(a, m, args);
        std::string log = m.files.Read(kClockLog);
        EXPECT_EQ(a.ExitCode(), c.status) << log;
        EXPECT_EQ(m.clock.nNow, c.endedAt) << log;
        EXPECT_EQ(m.processes.started.size(), c.started ? 1u : 0u);
        if (c.why != nullptr) {
            EXPECT_NE(log.find(std::string("notice: ") + c.why), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("notice: the install lock could not be made (another program's object "
                           "holds its name)") != std::string::npos,
                  c.notMade)
            << log;
        EXPECT_TRUE(m.processes.openMutexes.empty());
    }
}

TEST(Clock, AHotfixInstallerThatNeverEndsEndsTheRunAtTimeout) {
    // Quiet or at the screen, confirming its dialogs or not: the installer
    // is left running and named, and nothing follows (no restart question).
    struct Case {
        const char* settings;
        bool quiet;
    } cases[] = {
        {"EnableTimer=0\nHotfixMustRebootMessage=1\n", true},
        {"HotfixMustRebootMessage=1\n", true},
        {"HotfixMustRebootMessage=1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.quiet ? "quiet" : ""));
        HotfixRun r(c.settings);
        std::vector<std::string> args = {"/timeout", "1", "/log", kClockLog};
        if (c.quiet)
            args.push_back("/quiet");
        r.Run(args);
        std::string log = r.sim.files.Read(kClockLog);
        EXPECT_EQ(r.app.ExitCode(), 1460u) << log;
        // The dialog's ticks are 100 ms apart: the first at or past the minute.
        EXPECT_EQ(r.sim.clock.nNow, kMinute) << log;
        EXPECT_NE(log.find("left running: "), std::string::npos) << log;
        EXPECT_NE(log.find("timed out: fix.msu still runs after 1 min (/timeout); it is left "
                           "running and the run ends (1460)"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("/timeout passed while a hotfix installer still ran"), std::string::npos)
            << log;
        EXPECT_EQ(r.RestartQuestions(), 0u);
        EXPECT_TRUE(r.LeftNothingOpen());
    }
}
