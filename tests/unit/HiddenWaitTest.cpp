#include "DialogFixture.h"

#include <gtest/gtest.h>

TEST(HiddenWait, EndsWithOneLastPassWhenTheInstallerHasEnded) {
    // The installer raises a dialog the passes leave open (button 1 before
    // 2), then ends: the tick that sees it gone still confirms, then ends.
    HotfixRun r("HotfixMustRebootMessage=1\n");
    r.sim.messages.answers = {kIdCancel};
    std::vector<WindowHandle> clicks;
    WindowHandle hLate = 0;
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
