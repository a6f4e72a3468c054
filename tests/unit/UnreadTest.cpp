// What the run cannot read is no success: a Setting.ini that is there but
// cannot be opened, and a program whose exit code the system cannot tell.
#include "DialogFixture.h"
#include "LauncherFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {
constexpr const char* kUnreadLog = "C:\\Pkg\\setup.log";
const char kUnreadableBox[] =
    "Setting.ini cannot be read: another program holds it open, or this account may not read "
    "it. Setup starts nothing. Run it again once the file can be read.";
} // namespace

TEST(Unread, WhatCannotBeReadIsInTheStatus) {
    struct Case {
        const char* name;
        std::function<void(SimMachine&)> setUp;
        bool quiet;
        uint32_t status;
        size_t started;
        const char* failure; // the failure line's end, null for none
        bool box;            // the box of a Setting.ini that cannot be read
    } cases[] = {
        {"Setting.ini held with share mode 0",
         [](SimMachine& m) { m.files.heldExclusively.insert("c:\\pkg\\setting.ini"); }, true, 1603,
         0, "Setting.ini: it is there but cannot be read, so nothing is started, status 1603",
         true},
        {"Setting.ini held, someone at the screen",
         [](SimMachine& m) { m.files.heldExclusively.insert("c:\\pkg\\setting.ini"); }, false, 1603,
         0, "Setting.ini: it is there but cannot be read, so nothing is started, status 1603",
         true},
        // Read-only (a CD, a share without write access) is read as before.
        {"Setting.ini read-only",
         [](SimMachine& m) { m.files.readOnly.insert("c:\\pkg\\setting.ini"); }, true, 0, 2,
         nullptr, false},
        {"the setup program's exit code unread",
         [](SimMachine& m) { m.processes.codeUnread["C:\\Pkg\\XP_x86\\SetupDrv.exe"] = true; },
         true, 1627, 2,
         "XP_x86\\SetupDrv.exe: the program was started, but its exit code could not be read, "
         "status 1627",
         false},
        {"a companion's exit code unread",
         [](SimMachine& m) { m.processes.codeUnread["C:\\Pkg\\Tool.exe"] = true; }, true, 1627, 2,
         "Tool.exe: the program was started, but its exit code could not be read, status 1627",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Tool.exe");
        m.files.Write("C:\\Pkg\\Setting.ini",
                      "[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tool.exe\nSetup=Pkg Setup\n");
        c.setUp(m);
        std::vector<std::string> args = {"/log", kUnreadLog};
        if (c.quiet)
            args.push_back("/quiet");
        CLauncherApp a;
        RunLauncher(a, m, args);
        std::string log = m.files.Read(kUnreadLog);
        EXPECT_EQ(a.ExitCode(), c.status) << log;
        EXPECT_EQ(m.processes.started.size(), c.started) << log;
        EXPECT_EQ(log.find(" failure: ") != std::string::npos, c.failure != nullptr) << log;
        if (c.failure != nullptr) {
            EXPECT_NE(log.find(std::string(" failure: ") + c.failure), std::string::npos) << log;
        }
        bool bBox = false;
        for (const auto& box : m.messages.shown)
            bBox = bBox || box.text == kUnreadableBox;
        // Quiet, the box is in the log only, answered without being shown.
        EXPECT_EQ(bBox, c.box && !c.quiet);
        EXPECT_EQ(log.find(kUnreadableBox) != std::string::npos, c.box) << log;
        // The log says the file was not read, and why.
        EXPECT_EQ(
            log.find("settings: C:\\Pkg\\Setting.ini is there but cannot be read, error 32") !=
                std::string::npos,
            c.box)
            << log;
    }
}
