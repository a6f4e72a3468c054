#include "DialogFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

TEST(HiddenWait, EndsWithOneLastPassWhenTheInstallerHasEnded) {
    // The installer raises a dialog the passes leave open (button 1 before
    // 2), then ends: the tick that sees it gone still confirms, then ends.
    HotfixRun r("HotfixMustRebootMessage=1\n");
    r.sim.messages.answers = {kIdCancel};
    std::vector<WindowHandle> clicks;
    WindowHandle hLate = {};
    r.sim.dialogs.beforeTick = [&](int nTick) {
        if (nTick == 2) {
            WindowHandle h = r.AddStaticLayout({1, 2});
            clicks.push_back(r.Buttons(h, 1)[0]);
        }
        if (nTick == 5) {
            r.sim.shell.EndProcessOf(HotfixRun::kPackage);
            hLate = r.AddStaticLayout({1});
        }
    };
    r.Run();
    EXPECT_EQ(r.sim.dialogs.nTicks, 5);
    // Ticks 2 to 4 click the first dialog's button 1 each time; tick 5 both
    // dialogs, the newer on top first.
    std::vector<WindowHandle> expected = {clicks[0], clicks[0], clicks[0], r.Buttons(hLate, 1)[0],
                                          clicks[0]};
    EXPECT_EQ(r.sim.windows.Clicked(), expected);
    EXPECT_EQ(r.RestartQuestions(), 1u);
    EXPECT_EQ(r.sim.windows.timersKilled, std::vector<uintptr_t>{kAutoConfirmTimer});
    EXPECT_TRUE(r.sim.shell.openHandles.empty());
    EXPECT_EQ(r.sim.shell.nMisuses, 0);
}

TEST(HiddenWait, WithoutAProcessTheTimeBoundEndsIt) {
    // The bound runs from the opening of the package; the tick count may wrap
    // on the way.
    struct Case {
        const char* waitTimer;
        uint64_t start;
        int ticks;
    } cases[] = {
        {"60000", 0, 30},
        {"60000", 0xFFFFFFFFull - 90000, 30},
        {"7000", 500, 258}, // 258 * 7000 ms is the first tick at 30 minutes
    };
    for (const auto& c : cases) {
        HotfixRun r(std::string("WaitTimer=") + c.waitTimer + "\n");
        r.sim.clock.nNow = c.start;
        r.sim.shell.withoutProcess.insert(HotfixRun::kPackage);
        r.Run();
        SCOPED_TRACE(c.waitTimer);
        EXPECT_EQ(r.sim.dialogs.nTicks, c.ticks);
        EXPECT_EQ(r.sim.dialogs.nResult, kIdOk);
    }
}

TEST(HiddenWait, WaitsForEveryInstallerAndTheBound) {
    // Three packages: two installers come back as processes, one does not.
    HotfixRun r("AnotherAPNum=3\nAnotherAPXPx86Exe1=b.msu\nAnotherAPXPx86Exe2=c.msu\n"
                "WaitTimer=60000\n");
    r.sim.files.Write("C:\\Pkg\\b.msu", "package");
    r.sim.files.Write("C:\\Pkg\\c.msu", "package");
    r.sim.shell.withoutProcess.insert("C:\\Pkg\\c.msu");
    r.LimitTicks(100);
    r.sim.dialogs.beforeTick = [&](int nTick) {
        if (nTick == 1)
            r.sim.shell.EndProcessOf(HotfixRun::kPackage);
        if (nTick == 40)
            r.sim.shell.EndProcessOf("C:\\Pkg\\b.msu");
    };
    r.Run();
    EXPECT_EQ(r.sim.dialogs.nTicks, 40);
    EXPECT_TRUE(r.sim.dialogs.bEnded);
    EXPECT_TRUE(r.sim.shell.openHandles.empty());

    HotfixRun early("AnotherAPNum=2\nAnotherAPXPx86Exe1=c.msu\nWaitTimer=60000\n");
    early.sim.files.Write("C:\\Pkg\\c.msu", "package");
    early.sim.shell.withoutProcess.insert("C:\\Pkg\\c.msu");
    early.sim.dialogs.beforeTick = [&](int nTick) {
        if (nTick == 1)
            early.sim.shell.EndProcessOf(HotfixRun::kPackage);
    };
    early.Run();
    EXPECT_EQ(early.sim.dialogs.nTicks, 30);
}

TEST(HiddenWait, RunningInstallerKeepsItWaitingAndIsLetGoAfterwards) {
    HotfixRun r;
    r.LimitTicks(500);
    r.Run();
    EXPECT_EQ(r.sim.dialogs.nTicks, 500);
    EXPECT_FALSE(r.sim.dialogs.bEnded);
    // The handle was queried while waiting and closed once the run was over.
    EXPECT_EQ(r.sim.shell.nQueries, 500);
    EXPECT_TRUE(r.sim.shell.openHandles.empty());
    EXPECT_EQ(r.sim.shell.nMisuses, 0);
}

namespace {
// What happens to the processes before a tick: a process is started by its
// parent, ends, or appears with the parent's identifier as its parent but an
// earlier creation time (the child of an earlier process of that identifier),
// or starts with the identifier of a process gone. A process may also be
// still starting, with no creation time that holds yet, and then done. The
// system clock may be stepped back by a second.
struct Step {
    int tick;
    enum { Start, End, Older, Reuse, Starting, Started, ClockBack } action;
    const char* who;
    const char* parent;
};

// Plays the steps in a run whose ticks are a minute apart. The names
// "installer", "launcher" and "desktop" stand for the package's installer, the
// launcher and the desktop shell.
class ProcessWorld {
  public:
    ProcessWorld(HotfixRun& run, std::vector<Step> steps) : m_run(run), m_steps(std::move(steps)) {
        run.sim.dialogs.beforeTick = [this](int nTick) { Tick(nTick); };
    }

  private:
    uint32_t Id(const std::string& name) {
        if (name == "installer")
            return m_run.Installer();
        if (name == "launcher")
            return SimShell::kLauncherId;
        if (name == "desktop")
            return SimShell::kDesktopShellId;
        return m_ids.at(name);
    }

    void Tick(int nTick) {
        SimShell& shell = m_run.sim.shell;
        for (const Step& step : m_steps) {
            if (step.tick != nTick)
                continue;
            switch (step.action) {
            case Step::Start:
                m_ids[step.who] = shell.Start(Id(step.parent));
                break;
            case Step::End:
                shell.End(Id(step.who));
                break;
            case Step::Older:
                m_ids[step.who] = 0x9000 + static_cast<uint32_t>(m_ids.size()) * 4;
                shell.StartAs(m_ids[step.who], Id(step.parent),
                              shell.CreationTimeOf(Id(step.parent)) - 1);
                break;
            case Step::Reuse:
                m_ids[step.who] = shell.Start(SimShell::kDesktopShellId, Id(step.parent));
                break;
            case Step::Starting:
                shell.startingIds.insert(Id(step.who));
                break;
            case Step::Started:
                shell.startingIds.erase(Id(step.who));
                break;
            case Step::ClockBack:
                shell.StepClockBack(10000000);
                break;
            }
        }
    }

    HotfixRun& m_run;
    std::vector<Step> m_steps;
    std::map<std::string, uint32_t> m_ids;
};
} // namespace

TEST(HiddenWait, FollowsTheInstallersProcessTree) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int ticks; // the tick whose look ends the wait
        // Processes opened by identifier: each of the tree once, an older one
        // at every look that meets it, those of others never.
        int opened;
    } cases[] = {
        {"a hand-off to a child that ends later",
         {{1, Step::Start, "child", "installer"},
          {1, Step::End, "installer", ""},
          {7, Step::End, "child", ""}},
         7,
         1},
        {"a grandchild started before the first look",
         {{1, Step::Start, "child", "installer"},
          {1, Step::Start, "grandchild", "child"},
          {1, Step::End, "installer", ""},
          {2, Step::End, "child", ""},
          {9, Step::End, "grandchild", ""}},
         9,
         2},
        {"a grandchild started later by a running child",
         {{1, Step::Start, "child", "installer"},
          {2, Step::End, "installer", ""},
          {4, Step::Start, "grandchild", "child"},
          {5, Step::End, "child", ""},
          {12, Step::End, "grandchild", ""}},
         12,
         2},
        {"two children",
         {{2, Step::Start, "a", "installer"},
          {2, Step::Start, "b", "installer"},
          {3, Step::End, "installer", ""},
          {5, Step::End, "b", ""},
          {8, Step::End, "a", ""}},
         8,
         2},
        // Its creation time holds nothing yet, but it is no older than its
        // parent: taken in at once.
        {"a child taken in while it starts",
         {{1, Step::Start, "child", "installer"},
          {1, Step::Starting, "child", ""},
          {1, Step::End, "installer", ""},
          {2, Step::Started, "child", ""},
          {2, Step::Start, "grandchild", "child"},
          {3, Step::End, "child", ""},
          {9, Step::End, "grandchild", ""}},
         9,
         2},
        // A clock stepped back during the wait makes a child look older than
        // its parent; it is taken in all the same, as the parent's first
        // snapshot did not show it.
        {"a child started after the clock was stepped back",
         {{2, Step::ClockBack, "", ""},
          {2, Step::Start, "child", "installer"},
          {3, Step::End, "installer", ""},
          {8, Step::End, "child", ""}},
         8,
         1},
        {"a grandchild started after the clock was stepped back",
         {{1, Step::Start, "child", "installer"},
          {2, Step::ClockBack, "", ""},
          {3, Step::Start, "grandchild", "child"},
          {3, Step::End, "installer", ""},
          {4, Step::End, "child", ""},
          {10, Step::End, "grandchild", ""}},
         10,
         2},
        // The child of an earlier owner of the identifier stays a stranger
        // whatever the clock does later.
        {"an older process bearing the installer's identifier, then the clock stepped back",
         {{1, Step::Older, "orphan", "installer"},
          {2, Step::ClockBack, "", ""},
          {3, Step::End, "installer", ""}},
         3,
         3},
        {"the installer's identifier reused after the clock was stepped back",
         {{1, Step::Start, "child", "installer"},
          {1, Step::End, "installer", ""},
          {2, Step::ClockBack, "", ""},
          {2, Step::Reuse, "newcomer", "installer"},
          {2, Step::Start, "newcomers-child", "newcomer"},
          {4, Step::End, "child", ""}},
         4,
         1},
        {"processes of others",
         {{1, Step::Start, "sibling", "launcher"},
          {1, Step::Start, "stranger", "desktop"},
          {3, Step::End, "installer", ""}},
         3,
         0},
        {"an older process bearing the installer's identifier as its parent",
         {{1, Step::Older, "orphan", "installer"}, {3, Step::End, "installer", ""}},
         3,
         3},
        {"the installer's identifier reused once it was let go",
         {{1, Step::Start, "child", "installer"},
          {1, Step::End, "installer", ""},
          {2, Step::Reuse, "newcomer", "installer"},
          {2, Step::Start, "newcomers-child", "newcomer"},
          {4, Step::End, "child", ""}},
         4,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotfixRun r("WaitTimer=60000\n");
        ProcessWorld world(r, c.steps);
        r.LimitTicks(100);
        r.Run();
        EXPECT_EQ(r.sim.dialogs.nTicks, c.ticks);
        EXPECT_TRUE(r.sim.dialogs.bEnded);
        EXPECT_EQ(r.sim.shell.processesOpened.size(), static_cast<size_t>(c.opened));
        EXPECT_TRUE(r.LeftNothingOpen());
    }
}

TEST(HiddenWait, HandOffDialogsAreConfirmedBeforeTheRestartQuestion) {
    // The installer hands off and ends before the first tick; its child
    // raises a dialog the passes leave open, then ends at tick 6.
    HotfixRun r("HotfixMustRebootMessage=1\n");
    r.sim.messages.answers = {kIdCancel};
    uint32_t nChild = 0;
    WindowHandle hDialog = {};
    r.sim.dialogs.beforeTick = [&](int nTick) {
        if (nTick == 1) {
            nChild = r.sim.shell.Start(r.Installer());
            r.sim.shell.EndProcessOf(HotfixRun::kPackage);
        }
        if (nTick == 3) {
            // The child's dialog, not the installer's.
            hDialog = r.AddStaticLayout({1, 2});
            r.sim.windows.Get(hDialog).processId = nChild;
        }
        if (nTick == 6) {
            r.sim.shell.End(nChild);
            r.sim.events.push_back("child ended");
        }
    };
    r.Run();
    EXPECT_EQ(r.sim.dialogs.nTicks, 6);
    WindowHandle hOk = r.Buttons(hDialog, 1)[0];
    EXPECT_EQ(r.sim.windows.Clicked(), std::vector<WindowHandle>(4, hOk));
    auto position = [&](const std::string& event) {
        return std::find(r.sim.events.begin(), r.sim.events.end(), event) - r.sim.events.begin();
    };
    EXPECT_LT(position("child ended"), position("box SetupDrv|Please Reboot your computer."));
    EXPECT_EQ(r.RestartQuestions(), 1u);
    EXPECT_TRUE(r.LeftNothingOpen());
}

TEST(HiddenWait, WhereTheTreeCannotBeFollowedOnlyTheInstallerIsWatched) {
    // Without GetProcessId no snapshot is taken at all: a hand-off ends the
    // wait once the installer has ended. A child that cannot be opened is not
    // waited for either.
    struct Case {
        const char* name;
        bool bNoGetProcessId;
        bool bChildRefused;
        int snapshots;
    } cases[] = {
        {"no GetProcessId", true, false, 0},
        {"the child cannot be opened", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotfixRun r("WaitTimer=60000\n");
        r.sim.shell.bNoGetProcessId = c.bNoGetProcessId;
        r.sim.dialogs.beforeTick = [&](int nTick) {
            if (nTick != 1)
                return;
            uint32_t nChild = r.sim.shell.Start(r.Installer());
            if (c.bChildRefused)
                r.sim.shell.refusedIds.insert(nChild);
            r.sim.shell.EndProcessOf(HotfixRun::kPackage);
        };
        r.LimitTicks(100);
        r.Run();
        EXPECT_EQ(r.sim.dialogs.nTicks, 1);
        EXPECT_EQ(r.sim.shell.nSnapshots, c.snapshots);
        EXPECT_TRUE(r.LeftNothingOpen());
    }
}

TEST(HiddenWait, BeyondTheTablesRoomTheTimeBoundHoldsTheWait) {
    // The installer starts more children than the table holds (it keeps one
    // slot itself until it is let go). Those that find no room hold the wait
    // until 30 minutes after the last look that saw them; the watched ones
    // hold it until they end; and none of them longer than 10 minutes after
    // the installer's end.
    struct Case {
        int installerEnds;
        int childrenEnd;
        int ticks;
    } cases[] = {
        {1, 5, 11},
        {10, 12, 20},
        {1, 45, 11},
        {30, 5, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installerEnds);
        HotfixRun r("WaitTimer=60000\n");
        std::vector<uint32_t> children;
        r.sim.dialogs.beforeTick = [&](int nTick) {
            if (nTick == 1) {
                for (int i = 0; i < CProcessTree::kCapacity + 2; ++i)
                    children.push_back(r.sim.shell.Start(r.Installer()));
            }
            if (nTick == c.installerEnds)
                r.sim.shell.EndProcessOf(HotfixRun::kPackage);
            if (nTick == c.childrenEnd) {
                for (uint32_t nChild : children)
                    r.sim.shell.End(nChild);
            }
        };
        r.LimitTicks(100);
        r.Run();
        EXPECT_EQ(r.sim.dialogs.nTicks, c.ticks);
        // Those beyond the table's room were never opened.
        EXPECT_EQ(r.sim.shell.processesOpened.size(),
                  static_cast<size_t>(CProcessTree::kCapacity - 1));
        EXPECT_TRUE(r.LeftNothingOpen());
    }
}

TEST(HiddenWait, FailedSnapshotsAreTriedAgainAtTheNextLook) {
    // Ticks a minute apart; the installer hands off to a child at tick 1 and
    // ends. A look without a snapshot tells nothing and is tried again at
    // the next; a system that never gives one is held by the bound on what
    // the installer left, 10 minutes after its end.
    struct Case {
        const char* name;
        int failures; // -1: every snapshot fails
        int ticks;
    } cases[] = {
        {"none fails", 0, 4},        {"the first fails", 1, 4},
        {"three fail", 3, 4},        {"four fail, the child has ended unseen", 4, 5},
        {"every one fails", -1, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotfixRun r("WaitTimer=60000\n");
        r.sim.shell.bSnapshotFails = c.failures < 0;
        r.sim.shell.nSnapshotFailures = c.failures;
        uint32_t nChild = 0;
        r.sim.dialogs.beforeTick = [&](int nTick) {
            if (nTick == 1) {
                nChild = r.sim.shell.Start(r.Installer(), 0, "unpacked.exe");
                r.sim.shell.EndProcessOf(HotfixRun::kPackage);
            }
            if (nTick == 4)
                r.sim.shell.End(nChild);
        };
        r.LimitTicks(100);
        r.Run({"/log", "C:\\Pkg\\setup.log"});
        EXPECT_EQ(r.sim.dialogs.nTicks, c.ticks);
        EXPECT_TRUE(r.LeftNothingOpen());
        // No process was seen running at the bound: the bound is no reason.
        std::string log = r.sim.files.Read("C:\\Pkg\\setup.log");
        EXPECT_NE(log.find("hidden wait ended: the hotfix installers have ended"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("bound"), std::string::npos) << log;
    }
}

TEST(HiddenWait, WhatTheInstallersLeftRunningHoldsItTenMinutesAtMost) {
    // Ticks a minute apart. The bound counts from the look that finds every
    // installer ended, whatever ran before; the transcript names what it
    // left running.
    struct Case {
        const char* name;
        int installerEnds;
        int trayEnds; // 0: never
        int ticks;
        bool bound;
    } cases[] = {
        {"a tray program that never ends", 2, 0, 12, true},
        {"a hand-off that ends within the bound", 2, 11, 11, false},
        {"a hand-off that ends as the bound passes", 2, 12, 12, false},
        {"an installer that runs long", 30, 0, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotfixRun r("WaitTimer=60000\n");
        uint32_t nTray = 0;
        r.sim.dialogs.beforeTick = [&](int nTick) {
            if (nTick == 1)
                nTray = r.sim.shell.Start(r.Installer(), 0, "Tray Helper.exe");
            if (nTick == c.installerEnds)
                r.sim.shell.EndProcessOf(HotfixRun::kPackage);
            if (nTick == c.trayEnds)
                r.sim.shell.End(nTray);
        };
        r.LimitTicks(100);
        r.Run({"/log", "C:\\Pkg\\setup.log"});
        EXPECT_EQ(r.sim.dialogs.nTicks, c.ticks);
        EXPECT_TRUE(r.sim.dialogs.bEnded);
        EXPECT_TRUE(r.LeftNothingOpen());
        std::string log = r.sim.files.Read("C:\\Pkg\\setup.log");
        std::string left = "left running: process " + std::to_string(nTray) + " (Tray Helper.exe)";
        EXPECT_EQ(log.find(left) != std::string::npos, c.bound) << log;
        EXPECT_EQ(log.find("hidden wait ended: what the hotfix installers left running passed the "
                           "10-minute bound: Tray Helper.exe (process " +
                           std::to_string(nTray) + " still runs)") != std::string::npos,
                  c.bound)
            << log;
        // Every 5 minutes of the wait a line says what it waits for: the
        // installer's package while it runs, then what it left running.
        std::vector<std::string> waiting;
        for (size_t at = log.find("still waiting for "); at != std::string::npos;
             at = log.find("still waiting for ", at + 1))
            waiting.push_back(log.substr(at, log.find('\r', at) - at));
        std::vector<std::string> expected;
        for (int nMinutes = 5; nMinutes < c.ticks - 1; nMinutes += 5) {
            bool bInstaller = nMinutes + 1 < c.installerEnds;
            expected.push_back("still waiting for " +
                               (bInstaller ? std::string("fix.msu") : "Tray Helper.exe") + " (" +
                               std::to_string(nMinutes) + " min)");
        }
        EXPECT_EQ(waiting, expected);
    }
}

TEST(HiddenWait, AnIdentifierReusedBetweenSnapshotAndOpenIsNoChild) {
    // The snapshot shows the installer's child; before the launcher opens it,
    // the child ends and its identifier passes to a program that runs on.
    // Opened, the newcomer looks younger than the installer, but the
    // snapshot taken at once shows another parent for it: it is let go, and
    // the wait ends with the installer.
    for (bool bReused : {false, true}) {
        SCOPED_TRACE(bReused ? "reused" : "not reused");
        HotfixRun r("WaitTimer=60000\n");
        uint32_t nChild = 0;
        r.sim.dialogs.beforeTick = [&](int nTick) {
            if (nTick == 1)
                nChild = r.sim.shell.Start(r.Installer());
            if (nTick == 3)
                r.sim.shell.EndProcessOf(HotfixRun::kPackage);
            if (nTick == 6)
                r.sim.shell.End(nChild);
        };
        r.sim.shell.beforeOpen = [&](uint32_t nId) {
            if (bReused && nId == nChild) {
                r.sim.shell.End(nChild);
                r.sim.shell.Start(SimShell::kDesktopShellId, nChild, "newcomer.exe");
            }
        };
        r.LimitTicks(100);
        r.Run();
        EXPECT_EQ(r.sim.dialogs.nTicks, bReused ? 3 : 6);
        EXPECT_TRUE(r.LeftNothingOpen());
    }
}
