#include "DialogFixture.h"

#include <functional>
#include <gtest/gtest.h>

using Handles = std::vector<WindowHandle>;

TEST(AutoConfirm, OneTickOverEachLayout) {
    // Each case lays out the desktop before the first tick and names the
    // buttons that tick must click; "ends" is whether the end handling ran.
    struct Case {
        const char* name;
        std::function<Handles(HotfixRun&)> layout;
        bool ends;
    } cases[] = {
        {"only the launcher's own dialog", [](HotfixRun&) { return Handles{}; }, false},
        {"static layout, buttons 2 then 1",
         [](HotfixRun& r) {
             WindowHandle h = r.AddStaticLayout({2, 1});
             return Handles{r.Buttons(h, 2)[0], r.Buttons(h, 1)[0]};
         },
         true},
        {"static layout, buttons 1 then 2",
         [](HotfixRun& r) {
             return Handles{r.Buttons(r.AddStaticLayout({1, 2}), 1)[0]};
         },
         false},
        {"static layout, buttons 3, 2, 2",
         [](HotfixRun& r) {
             return r.Buttons(r.AddStaticLayout({3, 2, 2}), 2);
         },
         true},
        {"static layout without buttons 1 or 2",
         [](HotfixRun& r) {
             r.AddStaticLayout({3, 7});
             return Handles{};
         },
         false},
        {"static marker whose class differs in case",
         [](HotfixRun& r) {
             r.AddStaticLayout({2, 1}, "STATIC");
             return Handles{};
         },
         false},
        {"static marker of another identifier",
         [](HotfixRun& r) {
             r.AddStaticLayout({2, 1}, "Static", 0xCAFF);
             return Handles{};
         },
         false},
        {"edit layout, first button 1 after a button 2",
         [](HotfixRun& r) {
             return Handles{r.Buttons(r.AddEditLayout({2, 1, 1}), 1)[0]};
         },
         true},
        {"edit layout without button 1",
         [](HotfixRun& r) {
             r.AddEditLayout({2});
             return Handles{};
         },
         false},
        {"edit marker whose class differs in case",
         [](HotfixRun& r) {
             r.AddEditLayout({1}, "edit");
             return Handles{};
         },
         false},
        {"edit layout with button 1 in the outer dialog only",
         [](HotfixRun& r) {
             WindowHandle hInner = r.AddEditLayout({});
             WindowHandle hOuter = r.sim.windows.Get(hInner).parent;
             r.sim.windows.Create(hOuter, "Button", 1); // now the last child
             WindowHandle hLast = r.sim.windows.Create(hOuter, "#32770", 0);
             r.sim.windows.Create(hLast, "Edit", 0xFBAE);
             return Handles{};
         },
         false},
        {"a matching dialog that is not top-level",
         [](HotfixRun& r) {
             WindowHandle hFrame = r.sim.windows.CreateTopLevel("Frame");
             WindowHandle hDlg = r.sim.windows.Create(hFrame, "#32770", 0);
             r.sim.windows.Create(hDlg, "Static", 0xCAFE);
             r.sim.windows.Create(hDlg, "Button", 2);
             return Handles{};
         },
         false},
        // Dialogs of the installer's class and controls, but of another
        // process: the launcher's clicks are not theirs.
        {"static and edit layouts of another process",
         [](HotfixRun& r) {
             r.sim.windows.Get(r.AddStaticLayout({2, 1})).processId = 4242;
             WindowHandle hInner = r.AddEditLayout({1});
             r.sim.windows.Get(r.sim.windows.Get(hInner).parent).processId = 4242;
             return Handles{};
         },
         false},
        {"another process's dialog beside the installer's",
         [](HotfixRun& r) {
             r.sim.windows.Get(r.AddStaticLayout({2})).processId = 4242;
             return r.Buttons(r.AddStaticLayout({1}), 1);
         },
         false},
        {"both layouts: static 1 clicked, edit 1 ends",
         [](HotfixRun& r) {
             WindowHandle hStatic = r.AddStaticLayout({1});
             WindowHandle hInner = r.AddEditLayout({1});
             // The edit layout is on top, but pass 1 clicks first.
             return Handles{r.Buttons(hStatic, 1)[0], r.Buttons(hInner, 1)[0]};
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HotfixRun r;
        Handles expected;
        r.LimitTicks(1);
        r.sim.dialogs.beforeTick = [&](int) { expected = c.layout(r); };
        r.Run();
        EXPECT_EQ(r.sim.dialogs.nTicks, 1);
        EXPECT_EQ(r.sim.windows.Clicked(), expected);
        EXPECT_EQ(r.sim.dialogs.bEnded, c.ends);
        // The end handling stops the timer; a tick without it leaves it armed.
        EXPECT_EQ(r.sim.windows.timersKilled.size(), c.ends ? 1u : 0u);
    }
}

TEST(AutoConfirm, EndHandlingRunsOnceHoweverManyDialogsCallForIt) {
    // Two static dialogs answering with button 2 and an edit dialog in the
    // same tick would each run the end handling; only the first asks.
    HotfixRun r("HotfixMustRebootMessage=1\n");
    r.sim.messages.answers = {kIdCancel, kIdCancel, kIdCancel};
    Handles expected;
    r.sim.dialogs.beforeTick = [&](int) {
        WindowHandle hEdit = r.AddEditLayout({1});
        WindowHandle hSecond = r.AddStaticLayout({2});
        WindowHandle hFirst = r.AddStaticLayout({2});
        expected = {r.Buttons(hFirst, 2)[0], r.Buttons(hSecond, 2)[0], r.Buttons(hEdit, 1)[0]};
    };
    r.Run();
    EXPECT_EQ(r.sim.windows.Clicked(), expected);
    EXPECT_EQ(r.RestartQuestions(), 1u);
    EXPECT_EQ(r.sim.dialogs.nResult, kIdCancel);
    EXPECT_EQ(r.sim.dialogs.nTicks, 1);
}

TEST(AutoConfirm, OnlyTheFirstEditDialogIsClickedInATick) {
    HotfixRun r;
    Handles expected;
    r.sim.dialogs.beforeTick = [&](int) {
        r.AddEditLayout({1});
        expected = r.Buttons(r.AddEditLayout({1}), 1); // on top
    };
    r.Run();
    EXPECT_EQ(r.sim.windows.Clicked(), expected);
}

TEST(AutoConfirm, WaitsTickAfterTickUntilADialogComes) {
    HotfixRun r;
    Handles expected;
    r.sim.dialogs.beforeTick = [&](int nTick) {
        if (nTick == 4)
            expected = r.Buttons(r.AddStaticLayout({2}), 2);
    };
    r.Run();
    EXPECT_EQ(r.sim.dialogs.nTicks, 4);
    EXPECT_EQ(r.sim.windows.Clicked(), expected);
    EXPECT_EQ(r.sim.windows.timersKilled, std::vector<uintptr_t>{kAutoConfirmTimer});
}

TEST(AutoConfirm, TimerOfAnotherIdentifierHidesButRunsNoPass) {
    HotfixRun r;
    r.LimitTicks(0);
    r.AddStaticLayout({2});
    r.sim.dialogs.input.push_back({WindowHandle{}, kWmTimer, 301, 0});
    r.Run();
    EXPECT_TRUE(r.sim.windows.Clicked().empty());
    EXPECT_FALSE(r.sim.dialogs.bEnded);
    EXPECT_EQ(r.sim.windows.shows,
              (std::vector<std::pair<WindowHandle, int>>{{r.sim.dialogs.hDialog, kSwHide}}));
}

TEST(AutoConfirm, DialogThatGoesBetweenTwoWindowCallsIsLeftAlone) {
    // The installer's dialog goes before one or another window call of the
    // first tick's passes, or after them: whatever the pass had found of it
    // leads nowhere, its button gets at most one click, and the next tick
    // runs as usual.
    bool bPressWithoutRelease = false;
    for (int nGoes = 1; nGoes <= 40; ++nGoes) {
        SCOPED_TRACE(nGoes);
        HotfixRun r;
        r.LimitTicks(2);
        WindowHandle hDlg = {};
        WindowHandle hButton = {};
        int nCalls = 0;
        r.sim.dialogs.beforeTick = [&](int nTick) {
            if (nTick == 1) {
                hDlg = r.AddStaticLayout({1});
                hButton = r.Buttons(hDlg, 1)[0];
            } else if (r.sim.windows.Exists(hDlg)) {
                r.sim.windows.Destroy(hDlg);
            }
        };
        r.sim.windows.beforeCall = [&] {
            if (++nCalls == nGoes && r.sim.windows.Exists(hDlg))
                r.sim.windows.Destroy(hDlg);
        };
        r.Run();
        EXPECT_EQ(r.sim.dialogs.nTicks, 2);
        EXPECT_LE(r.sim.windows.posted.size(), 2u);
        for (const auto& posted : r.sim.windows.posted)
            EXPECT_EQ(posted.hWnd, hButton);
        bPressWithoutRelease = bPressWithoutRelease || r.sim.windows.posted.size() == 1;
    }
    // A button that goes between the press and the release gets only the press.
    EXPECT_TRUE(bPressWithoutRelease);
}
