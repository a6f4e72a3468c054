/*
 * Runs the launcher with a hotfix package and checks the dialog that closes such a run, on a
 * simulated window system. Answers, input messages, hooks and the tick limit are set before Run,
 * because Run plays the whole run through; the tests then read the recorded windows, messages,
 * boxes and restarts. Control in the dialog takes two ways: timer ticks hide it and confirm the
 * installers' windows, while the end handling may ask the restart question and request the
 * restart. The person's OK leads to the end handling, Cancel does not. The last test takes the
 * dialog away and checks that the run still ends with the right status.
 */
#include "DialogFixture.h"

#include <gtest/gtest.h>

namespace {
using Shows = std::vector<std::pair<WindowHandle, int>>;

// Packs the wParam of WM_COMMAND: the control's id in the low 16 bits, the notification code above
// them. Command(kIdOk, 6) is 6 << 16 with the id of OK added. An id wider than 16 bits would spill
// into the code.
uintptr_t Command(int nId, int nCode = 0) {
    return static_cast<uintptr_t>(nId) | (static_cast<uintptr_t>(nCode) << 16);
}
} // namespace

TEST(CompletionDialog, EndsAtOnceWithoutATimer) {
    // Without an opened package, or without EnableTimer, no timer runs and
    // the end handling follows the dialog's creation; a dialog that would
    // close so, asking nothing, is not made.
    struct Case {
        const char* settings;
        bool packageOpens;
        // The question depends on the setting, not on the package: the last case asks although
        // nothing was opened, and its 7 counts as on just as 1 does.
        bool asks;
        int result;
    } cases[] = {
        {"EnableTimer=0\n", true, false, kIdOk},
        {"EnableTimer=0\nHotfixMustRebootMessage=1\n", true, true, kIdCancel},
        {"", false, false, kIdOk},
        {"HotfixMustRebootMessage=7\n", false, true, kIdCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        HotfixRun r(c.settings);
        if (!c.packageOpens)
            r.sim.shell.failing.insert(HotfixRun::kPackage);
        // Cancel keeps the question from turning into a restart, so the restart list must stay
        // empty in all cases.
        r.sim.messages.answers = {kIdCancel};
        EXPECT_EQ(r.Run(), 0);
        EXPECT_TRUE(r.sim.windows.timers.empty());
        EXPECT_EQ(r.sim.dialogs.nTicks, 0);
        EXPECT_EQ(IsHandle(r.sim.dialogs.hDialog), c.asks);
        EXPECT_EQ(r.sim.dialogs.bEnded, c.asks);
        // Where no dialog is made there is no result either, and the simulation's stays 0.
        EXPECT_EQ(r.sim.dialogs.nResult, c.asks ? c.result : 0);
        EXPECT_EQ(r.RestartQuestions(), c.asks ? 1u : 0u);
        EXPECT_TRUE(r.sim.security.restarts.empty());
    }
}

TEST(CompletionDialog, RestartQuestionAnsweredOkRequestsTheRestart) {
    HotfixRun r("EnableTimer=0\nHotfixMustRebootMessage=1\nHotfixReBoot=Restart now?\n"
                "Setup=My Driver\n");
    r.sim.messages.answers = {kIdOk};
    r.Run();
    ASSERT_EQ(r.sim.messages.shown.size(), 1u);
    const auto& box = r.sim.messages.shown[0];
    EXPECT_EQ(box.text, "Restart now?");
    EXPECT_EQ(box.caption, "My Driver");
    EXPECT_EQ(box.type, kMbOkCancel);
    // The dialog owns the question, which keeps the box in front of it and blocks the dialog while
    // the box is up.
    EXPECT_EQ(box.owner, r.sim.dialogs.hDialog);
    ASSERT_EQ(r.sim.security.restarts.size(), 1u);
    // A planned restart for an installation, which a hung program cannot
    // hold up: EWX_REBOOT | EWX_FORCEIFHUNG, SHTDN_REASON_FLAG_PLANNED |
    // SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION.
    EXPECT_EQ(r.sim.security.restarts[0].flags, 0x12u);
    // The parts are 0x80000000 for planned, 0x00040000 for application and 0x00000002 for
    // installation. The flags above are 0x02 for the reboot and 0x10 for forcing hung programs.
    EXPECT_EQ(r.sim.security.restarts[0].reason, 0x80040002u);
    EXPECT_TRUE(r.sim.security.restarts[0].privileged);
    // The token was opened for adjusting only, and closed again.
    EXPECT_EQ(r.sim.security.tokenAccess,
              std::vector<uint32_t>{kTokenAdjustPrivileges | kTokenQuery});
    EXPECT_TRUE(r.sim.security.openTokens.empty());
    // The dialog ends with Cancel although the question was answered with OK: its result does not
    // carry the answer, only the requested restart does.
    EXPECT_EQ(r.sim.dialogs.nResult, kIdCancel);
}

// Without the token the shutdown privilege cannot be enabled, yet the restart is still requested,
// and the system is left to decide. No answer is queued, so the default of the simulated box is
// what leads to the restart.
TEST(CompletionDialog, RefusedTokenStillAsksForTheRestartUnreported) {
    HotfixRun r("EnableTimer=0\nHotfixMustRebootMessage=1\n");
    r.sim.security.bTokenRefused = true;
    r.Run();
    ASSERT_EQ(r.sim.security.restarts.size(), 1u);
    EXPECT_FALSE(r.sim.security.restarts[0].privileged);
    // The one box is the restart question; an error report would make it two.
    EXPECT_EQ(r.sim.messages.shown.size(), 1u);
}

TEST(CompletionDialog, IconIsSetOnTheWindowAndGivenForDragging) {
    for (bool bIconPresent : {true, false}) {
        HotfixRun r("EnableTimer=0\nHotfixMustRebootMessage=1\n");
        r.sim.messages.answers = {kIdCancel};
        if (!bIconPresent)
            r.sim.windows.icons.clear();
        // The handle that the simulation gives for the icon. With the icons removed it is 0, and
        // both messages are still sent, with a null icon.
        intptr_t icon = bIconPresent ? 0x1280 : 0;
        r.Run();
        ASSERT_EQ(r.sim.windows.sent.size(), 2u);
        EXPECT_EQ(r.sim.windows.sent[0].message, kWmSetIcon);
        EXPECT_EQ(r.sim.windows.sent[0].wParam, kIconBig);
        EXPECT_EQ(r.sim.windows.sent[0].lParam, icon);
        EXPECT_EQ(r.sim.windows.sent[1].wParam, kIconSmall);
        EXPECT_EQ(r.sim.windows.sent[1].lParam, icon);
    }

    HotfixRun r;
    r.LimitTicks(0);
    r.sim.dialogs.input.push_back({WindowHandle{}, kWmQueryDragIcon, 0, 0});
    r.Run();
    // The first handled message belongs to the dialog's start, the second is the queued drag
    // query, whose result must be the icon handle itself.
    ASSERT_EQ(r.sim.dialogs.handled.size(), 2u);
    EXPECT_TRUE(r.sim.dialogs.handled[1].handled);
    EXPECT_EQ(r.sim.dialogs.handled[1].result, 0x1280);
}

TEST(CompletionDialog, MinimisedWindowPaintsItsIconCentred) {
    struct Case {
        // The position is (size - 32 + 1) / 2 for a 32-pixel icon. A width of 270 gives 239 / 2 =
        // 119 and a height of 106 gives 75 / 2 = 37. The 33-pixel case shows that the + 1 matters:
        // 2 / 2 = 1, where 1 / 2 would be 0. The last client area is 20 wide and 0 high: -11 / 2 =
        // -5 and -31 / 2 = -15, where rounding down would give -6 and -16.
        WindowRect client;
        int x, y;
    } cases[] = {
        {{0, 0, 270, 106}, 119, 37},
        {{0, 0, 33, 32}, 1, 0},
        {{10, 10, 30, 10}, -5, -15}, // rounds toward zero
    };
    for (const auto& c : cases) {
        HotfixRun r;
        r.LimitTicks(0);
        // The window can be marked minimised only once it exists, and it must be before the queued
        // paint message is handled.
        r.sim.dialogs.onCreated = [&](WindowHandle hWnd) {
            r.sim.windows.Get(hWnd).iconic = true;
            r.sim.windows.Get(hWnd).client = c.client;
        };
        r.sim.dialogs.input.push_back({WindowHandle{}, kWmPaint, 0, 0});
        r.Run();
        ASSERT_EQ(r.sim.windows.drawn.size(), 1u);
        EXPECT_EQ(r.sim.windows.drawn[0].hdc, r.sim.windows.paintDc);
        EXPECT_EQ(r.sim.windows.drawn[0].x, c.x);
        EXPECT_EQ(r.sim.windows.drawn[0].y, c.y);
        EXPECT_EQ(r.sim.windows.drawn[0].icon, IconHandle{0x1280});
        EXPECT_EQ(r.sim.windows.nOpenPaints, 0); // the paint context was given back
        // The background is erased through the same device context that the icon is drawn with, so
        // the message must carry the one from the paint call.
        const auto& erase = r.sim.windows.sent.back();
        EXPECT_EQ(erase.message, kWmIconEraseBkgnd);
        EXPECT_EQ(erase.wParam, HandleValue(r.sim.windows.paintDc));
        EXPECT_TRUE(r.sim.dialogs.handled.back().handled);
    }

    HotfixRun shown; // not minimised: the default painting
    shown.LimitTicks(0);
    shown.sim.dialogs.input.push_back({WindowHandle{}, kWmPaint, 0, 0});
    shown.Run();
    EXPECT_TRUE(shown.sim.windows.drawn.empty());
    // Reporting the message as not handled is what lets the default painting take place.
    EXPECT_FALSE(shown.sim.dialogs.handled.back().handled);
}

TEST(CompletionDialog, CommandsOfThePerson) {
    // OK reaches the end handling with its restart question; Cancel and the
    // close box end plainly; other notifications of the buttons do nothing.
    struct Case {
        uintptr_t command;
        bool ends;
        // OK and Cancel both end with kIdCancel here, so the result cannot tell them apart; only
        // the number of questions shows whether the end handling ran. The restart setting is on in
        // all cases, so a Cancel without a question went past it.
        int result;
        size_t questions;
    } cases[] = {
        {Command(kIdOk), true, kIdCancel, 1},
        {Command(kIdOk, 1), true, kIdCancel, 1},
        {Command(kIdCancel), true, kIdCancel, 0},
        {Command(kIdOk, 6), false, 0, 0},
        {Command(3), false, 0, 0},
    };
    for (const auto& c : cases) {
        HotfixRun r("HotfixMustRebootMessage=1\n");
        r.sim.messages.answers = {kIdCancel};
        r.LimitTicks(0);
        r.sim.dialogs.input.push_back({WindowHandle{}, kWmCommand, c.command, 0});
        r.Run();
        SCOPED_TRACE(c.command);
        EXPECT_EQ(r.sim.dialogs.bEnded, c.ends);
        EXPECT_EQ(r.sim.dialogs.nResult, c.result);
        EXPECT_EQ(r.RestartQuestions(), c.questions);
    }
}

TEST(CompletionDialog, FirstTickHidesTheDialogForGood) {
    HotfixRun r;
    r.LimitTicks(3);
    bool bVisibleAtFirstTick = false;
    // The hook runs before the tick is handled, so at tick 1 it still sees the dialog as its
    // creation left it.
    r.sim.dialogs.beforeTick = [&](int nTick) {
        if (nTick == 1)
            bVisibleAtFirstTick = r.sim.windows.Get(r.sim.dialogs.hDialog).visible;
    };
    r.Run();
    EXPECT_TRUE(bVisibleAtFirstTick);
    WindowHandle h = r.sim.dialogs.hDialog;
    // Three ticks give three hides: the dialog is hidden again on each tick, and nothing shows it
    // in between.
    EXPECT_EQ(r.sim.windows.shows, (Shows{{h, kSwHide}, {h, kSwHide}, {h, kSwHide}}));
}

// WaitTimer is read as a signed number and raised to 10 before it becomes a period. Turned into an
// unsigned value first, -1 would be a wait of about 49 days.
TEST(CompletionDialog, TimerPeriodIsWaitTimerButNeverBelowTheSystemMinimum) {
    struct Case {
        const char* waitTimer;
        uint32_t period;
    } cases[] = {{"-1", 10}, {"0", 10}, {"9", 10}, {"10", 10}, {"2500", 2500}};
    for (const auto& c : cases) {
        HotfixRun r(std::string("WaitTimer=") + c.waitTimer + "\n");
        r.LimitTicks(1);
        uint32_t nPeriod = 0;
        // The period is read during the tick, while the dialog and its timer exist.
        r.sim.dialogs.beforeTick = [&](int) { nPeriod = r.sim.windows.timers.at(0).period; };
        r.Run();
        EXPECT_EQ(nPeriod, c.period) << c.waitTimer;
    }
}

TEST(CompletionDialog, PersonsOkKeepsTheTimerAndTicksDuringTheQuestionAskNoMore) {
    // The question of the person's OK is up while the timer goes on ticking
    // through the box's loop; a confirmation in that tick clicks as usual but
    // the end handling has already run.
    HotfixRun r("HotfixMustRebootMessage=1\n");
    r.LimitTicks(0);
    r.sim.dialogs.input.push_back({WindowHandle{}, kWmCommand, Command(kIdOk), 0});
    std::vector<WindowHandle> expected;
    r.sim.messages.whileShown = [&](const SimMessageBoxes::Shown&) {
        EXPECT_TRUE(r.TimerArmed());
        // The layout is added while the question is up, so only the tick delivered below can find
        // it and click its button.
        expected = r.Buttons(r.AddStaticLayout({2}), 2);
        // Delivers the tick from inside the box, as the box's own message loop would. If that tick
        // could enter the end handling again, a second question would open on top of the first.
        r.sim.dialogs.Deliver(kWmTimer, kAutoConfirmTimer);
    };
    r.sim.messages.answers = {kIdCancel};
    r.Run();
    EXPECT_EQ(r.sim.windows.Clicked(), expected);
    EXPECT_EQ(r.RestartQuestions(), 1u);
    EXPECT_EQ(r.sim.dialogs.nResult, kIdCancel);
}

TEST(CompletionDialog, OneThatCannotBeCreatedIsLoggedAndTheRunEndsAsItWould) {
    // DialogBoxParamA fails with -1 (no desktop heap left, say). The run
    // still waits for the installers on its own clock, honours
    // /forcerestart and the restart question, and ends with the status the
    // dialog would have given. The installer ends 2 s after it was opened.
    struct Case {
        const char* settings;
        std::vector<std::string> args;
        bool opens;
        int answer;
        // Whether the run waits for the installer. /quiet waits even with EnableTimer=0; at the
        // screen the same setting ends the run without waiting, and a package that was not opened
        // leaves nothing to wait for.
        bool waits;
        size_t questions, restarts;
        // 3010 reports a restart that is needed but was not made, as /quiet suppresses the
        // question. 1641 reports one that was requested, by /forcerestart or by the answer OK.
        // 1635 is the package that was not opened.
        uint32_t status;
    } cases[] = {
        {"EnableTimer=0\n", {"/quiet"}, true, kIdOk, true, 0, 0, 0},
        {"", {"/quiet"}, true, kIdOk, true, 0, 0, 0},
        {"", {}, true, kIdOk, true, 0, 0, 0},
        {"EnableTimer=0\nHotfixMustRebootMessage=1\n", {"/quiet"}, true, kIdOk, true, 0, 0, 3010},
        {"EnableTimer=0\n", {"/quiet", "/forcerestart"}, true, kIdOk, true, 0, 1, 1641},
        {"HotfixMustRebootMessage=1\n", {}, true, kIdOk, true, 1, 1, 1641},
        {"HotfixMustRebootMessage=1\n", {}, false, kIdCancel, false, 1, 0, 1635},
        {"EnableTimer=0\n", {}, true, kIdOk, false, 0, 0, 0},
        {"EnableTimer=0\n", {"/norestart", "/quiet"}, false, kIdOk, false, 0, 0, 1635},
    };
    for (const Case& c : cases) {
        std::string trace = c.settings;
        for (const std::string& arg : c.args)
            trace += " " + arg;
        SCOPED_TRACE(trace);
        HotfixRun r(c.settings);
        r.sim.dialogs.bCannotCreate = true;
        if (!c.opens)
            r.sim.shell.failing.insert(HotfixRun::kPackage);
        r.sim.messages.answers = {c.answer};
        uint64_t nOpenedAt = 0;
        bool bEnded = false;
        r.sim.clock.afterSleep = [&] {
            // 0 means not noted yet: the first sleep notes the clock, and the installer ends at
            // the first sleep that returns 2000 ms or more later.
            if (nOpenedAt == 0)
                nOpenedAt = r.sim.clock.nNow;
            if (!bEnded && r.sim.clock.nNow - nOpenedAt >= 2000) {
                r.sim.shell.EndProcessOf(HotfixRun::kPackage);
                bEnded = true;
            }
        };
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/log", "C:\\Pkg\\setup.log"});
        r.Run(args);

        EXPECT_EQ(r.sim.dialogs.hDialog, WindowHandle{});
        // The installer ends only from within a sleep, so bEnded proves that the run kept waiting
        // for those two seconds.
        EXPECT_EQ(bEnded, c.waits);
        EXPECT_EQ(r.RestartQuestions(), c.questions);
        EXPECT_EQ(r.sim.security.restarts.size(), c.restarts);
        if (c.questions != 0) {
            // With no dialog there is no window to own the question, so it comes up without an
            // owner.
            EXPECT_EQ(r.sim.messages.shown.back().owner, WindowHandle{});
        }
        EXPECT_EQ(r.app.ExitCode(), c.status);
        EXPECT_TRUE(r.LeftNothingOpen());
        EXPECT_TRUE(r.sim.windows.timers.empty());
        std::string log = r.sim.files.Read("C:\\Pkg\\setup.log");
        // Only a dialog that waits or asks is made at all.
        EXPECT_EQ(log.find("notice: the completion dialog could not be created, so the run ends "
                           "without it") != std::string::npos,
                  c.waits || c.questions != 0)
            << log;
        EXPECT_EQ(log.find("hidden wait ended: the hotfix installers have ended") !=
                      std::string::npos,
                  c.waits)
            << log;
    }
}
