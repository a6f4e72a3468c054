#include "app/LogFile.h"

#include "DialogFixture.h"
#include "LauncherFixture.h"

#include <cstdio>
#include <sstream>

namespace {
const char kLogPath[] = "C:\\Pkg\\setup.log";
const char kLowerLogPath[] = "c:\\pkg\\setup.log";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The lines of the log below its header.
std::vector<std::string> EventLines(const std::string& log) {
    std::vector<std::string> lines = Lines(log);
    size_t nEvents = 0;
    while (nEvents < lines.size() && lines[nEvents].compare(0, 1, " ") != 0)
        ++nEvents;
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(nEvents),
                                    lines.end());
}

// A log written straight from events: texts through the hidden wait's end,
// each at its time in milliseconds.
std::vector<std::string> LogOf(const std::vector<std::pair<uint32_t, std::string>>& events) {
    SimMachine sim;
    sim.files.Write("C:\\Pkg\\Setup.exe", "MZ");
    {
        CLogFile log(sim.files, sim.clock);
        EXPECT_TRUE(log.Open(kLogPath));
        for (const auto& [nTime, text] : events) {
            sim.clock.nNow = nTime;
            log.OnRunEvent(RunEvent{RunEventKind::Variant, text.c_str()});
        }
    }
    EXPECT_TRUE(sim.files.openFiles.empty());
    return Lines(sim.files.Read(kLogPath));
}
} // namespace

using LogFile = LauncherFixture;

TEST_F(LogFile, ReplacesOnlyAnEmptyFileOrALogOfTheLauncher) {
    const std::string kOldLog = "Saldrin setup log\r\nversion: 0.9.0.0\r\n    0.000 exit 0\r\n";
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> content; // none: no such file
        bool reparsePoint, readOnly;
        uint32_t links;
        bool replaced;
    } cases[] = {
        {"a new file", kLogPath, std::nullopt, false, false, 1, true},
        {"an empty file", kLogPath, "", false, false, 1, true},
        {"a log of the launcher", kLogPath, kOldLog, false, false, 1, true},
        {"the package's settings", "C:\\Pkg\\Setting.ini", "[Const]\nSetup=Driver Setup\n", false,
         false, 1, false},
        {"a program", "C:\\Pkg\\Tools\\Tool.exe", "MZ\x90", false, false, 1, false},
        {"a text", kLogPath, "notes\r\n", false, false, 1, false},
        {"the first line alone", kLogPath, "Saldrin setup log", false, false, 1, false},
        {"the first line and more", kLogPath, "Saldrin setup logs\r\n", false, false, 1, false},
        {"the first line in other letters", kLogPath, "SALDRIN SETUP LOG\r\n", false, false, 1,
         false},
        {"a log with a second name", kLogPath, kOldLog, false, false, 2, false},
        {"an empty file with a second name", kLogPath, "", false, false, 2, false},
        {"a reparse point", kLogPath, "", true, false, 1, false},
        {"a read-only log", kLogPath, kOldLog, false, true, 1, false},
    };
    for (const auto& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.files.Write("C:\\Pkg\\Setting.ini", "[Const]\nSetup=Driver Setup\n");
        m.files.Write("C:\\Pkg\\Tools\\Tool.exe", "MZ\x90");
        if (c.content)
            m.files.Write(c.path, *c.content);
        std::string lower = c.path;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (c.reparsePoint)
            m.files.reparsePoints.insert(lower);
        if (c.readOnly)
            m.files.readOnly.insert(lower);
        if (c.links != 1)
            m.files.links[lower] = c.links;
        CLauncherApp a;
        RunLauncher(a, m, {"/log", c.path});
        SCOPED_TRACE(c.name);

        // The run goes on either way, with the settings as they were.
        EXPECT_EQ(m.processes.started.size(), 1u);
        EXPECT_EQ(a.ExitCode(), 0u);
        EXPECT_TRUE(m.files.openFiles.empty());
        std::string after = m.files.Read(c.path);
        if (c.replaced) {
            EXPECT_TRUE(m.messages.shown.empty());
            EXPECT_EQ(after.rfind("Saldrin setup log\r\nversion: 1.0.0.0\r\n", 0), 0u) << after;
            EXPECT_NE(after.find("    0.000 exit 0\r\n"), std::string::npos) << after;
            EXPECT_EQ(after.find("0.9.0.0"), std::string::npos) << after;
        } else {
            ASSERT_EQ(m.messages.shown.size(), 1u);
            EXPECT_EQ(m.messages.shown[0].text, "The log file could not be created: " + c.path);
            EXPECT_EQ(after, c.content.value_or(""));
            EXPECT_TRUE(m.files.writes.empty());
        }
        EXPECT_EQ(m.files.Read("C:\\Pkg\\Setting.ini"), "[Const]\nSetup=Driver Setup\n");
    }
}

TEST_F(LogFile, HeaderTellsRunsApart) {
    struct Case {
        const char* name;
        std::function<void(SimMachine&)> setUp;
        std::vector<std::string> header; // below the first line
    } cases[] = {
        {"an administrator on XP",
         [](SimMachine&) {},
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 5.1 build 2600 Service Pack 3",
          "elevated: the system has none; a member of Administrators",
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"a user on XP west of UTC",
         [](SimMachine& m) {
             m.security.bAdministrator = false;
             m.clock.localTime = {2027, 1, 2, 3, 4, 5, -330};
             m.files.versionResource = SimFiles::SimVersionResource(2, 13, 400, 65535);
         },
         {"version: 2.13.400.65535", "started: 2027-01-02 03:04:05 -05:30",
          "system: Windows NT 5.1 build 2600 Service Pack 3",
          "elevated: the system has none; not a member of Administrators",
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"an elevated run on Vista",
         [](SimMachine& m) { m.SetVista(); },
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 6.0 build 6002 Service Pack 2", "elevated: yes",
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"a run on Vista that is not elevated",
         [](SimMachine& m) {
             m.SetVista();
             m.security.bElevated = false;
         },
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 6.0 build 6002 Service Pack 2", "elevated: no",
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"nothing known",
         [](SimMachine& m) {
             m.SetVista();
             m.security.bTokenRefused = true;
             m.security.bMembershipKnown = false;
             m.version.bFails = true;
             m.files.versionResource.clear();
             m.files.commandLine = "Setup.exe\r\n    0.000 exit 0\n/log C:\\Pkg\\setup.log";
         },
         {"version: unknown", "started: 2026-12-15 19:25:07 +01:00", "system: unknown",
          "elevated: unknown (no process token)",
          "command line: Setup.exe      0.000 exit 0 /log C:\\Pkg\\setup.log"}},
        {"a token that cannot be read on Vista",
         [](SimMachine& m) {
             m.SetVista();
             m.security.bTokenRefused = true;
         },
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 6.0 build 6002 Service Pack 2",
          "elevated: unknown (no process token); a member of Administrators",
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"a version resource without its signature",
         [](SimMachine& m) { m.files.versionResource[40] = 0; },
         {"version: unknown", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 5.1 build 2600 Service Pack 3",
          "elevated: the system has none; a member of Administrators",
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
    };
    for (const auto& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Vista_x86\\SetupDrv.exe");
        m.files.commandLine = "\"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log";
        c.setUp(m);
        CLauncherApp a;
        RunLauncher(a, m, {"/log", kLogPath});
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = Lines(m.files.Read(kLogPath));
        ASSERT_GT(lines.size(), c.header.size() + 1);
        EXPECT_EQ(lines[0], "Saldrin setup log");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1,
                                           lines.begin() + 1 +
                                               static_cast<std::ptrdiff_t>(c.header.size())),
                  c.header);
        EXPECT_EQ(lines[c.header.size() + 1], "    0.000 argument 1: /log");
        EXPECT_TRUE(m.security.openTokens.empty());
    }

    // A command line as long as the system allows is written whole.
    SimMachine m;
    m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
    m.files.commandLine = "Setup.exe /log C:\\Pkg\\setup.log " + std::string(32000, 'x');
    CLauncherApp a;
    RunLauncher(a, m, {"/log", kLogPath});
    std::vector<std::string> lines = Lines(m.files.Read(kLogPath));
    ASSERT_GT(lines.size(), 6u);
    EXPECT_EQ(lines[5], "command line: " + m.files.commandLine);
}

TEST_F(LogFile, AFailedWriteEndsTheLogAtItsLastWholeLine) {
    // The whole log first, with the end of every write that ends a line.
    auto run = [](std::optional<size_t> room, std::string* pLog,
                  std::vector<size_t>* pLineEnds = nullptr) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe", 7);
        if (room)
            m.files.room[kLowerLogPath] = *room;
        CLauncherApp a;
        RunLauncher(a, m, {"/log", kLogPath});
        *pLog = m.files.Read(kLogPath);
        size_t nEnd = 0;
        for (const std::string& write : m.files.writes[kLowerLogPath]) {
            nEnd += write.size();
            if (pLineEnds != nullptr && write.size() >= 2 &&
                write.compare(write.size() - 2, 2, "\r\n") == 0)
                pLineEnds->push_back(nEnd);
        }
        EXPECT_TRUE(m.files.openFiles.empty());
        EXPECT_TRUE(m.messages.shown.empty());
        EXPECT_EQ(m.processes.started.size(), 1u);
        return a.ExitCode();
    };
    std::string whole;
    std::vector<size_t> lineEnds;
    ASSERT_EQ(run(std::nullopt, &whole, &lineEnds), 7u);
    ASSERT_GT(lineEnds.size(), 10u);
    const size_t nHeader = lineEnds[0];
    // No room at all, within the header, right after it, within an event's
    // line, right at a line's end, one byte short of the last line.
    for (size_t nRoom : {size_t{0}, size_t{30}, nHeader, nHeader + 5, lineEnds[4], lineEnds[4] + 1,
                         whole.size() - 1}) {
        std::string cut;
        EXPECT_EQ(run(nRoom, &cut), 7u) << nRoom;
        size_t nExpected = 0;
        for (size_t nEnd : lineEnds) {
            if (nEnd <= nRoom)
                nExpected = nEnd;
        }
        EXPECT_EQ(cut, whole.substr(0, nExpected)) << nRoom;
    }
}

TEST(LogRepeats, AreWrittenOnceAndCounted) {
    struct Case {
        const char* events; // one letter an event, each 10 ms after the last
        std::vector<std::string> lines;
    } cases[] = {
        {"AB", {"    0.000 variant A", "    0.010 variant B"}},
        {"AAAB",
         {"    0.000 variant A", "    0.020 (the line above repeated 2 more times)",
          "    0.030 variant B"}},
        {"AA", {"    0.000 variant A", "    0.010 (the line above repeated 1 more time)"}},
        // Two windows clicked in turn, tick after tick.
        {"ABABABC",
         {"    0.000 variant A", "    0.010 variant B",
          "    0.050 (the 2 lines above repeated 2 more times)", "    0.060 variant C"}},
        // A round that does not finish is written as it came.
        {"ABAC",
         {"    0.000 variant A", "    0.010 variant B", "    0.020 variant A",
          "    0.030 variant C"}},
        {"ABABA",
         {"    0.000 variant A", "    0.010 variant B",
          "    0.030 (the 2 lines above repeated 1 more time)", "    0.040 variant A"}},
        // Four lines back at most; a cycle never spans a count.
        {"ABCDEA",
         {"    0.000 variant A", "    0.010 variant B", "    0.020 variant C",
          "    0.030 variant D", "    0.040 variant E", "    0.050 variant A"}},
        {"ABCDABCDABCDX",
         {"    0.000 variant A", "    0.010 variant B", "    0.020 variant C",
          "    0.030 variant D", "    0.110 (the 4 lines above repeated 2 more times)",
          "    0.120 variant X"}},
        {"AABAAB",
         {"    0.000 variant A", "    0.010 (the line above repeated 1 more time)",
          "    0.020 variant B", "    0.030 variant A",
          "    0.040 (the line above repeated 1 more time)", "    0.050 variant B"}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<uint32_t, std::string>> events;
        for (const char* p = c.events; *p != '\0'; ++p)
            events.push_back({static_cast<uint32_t>(10 * (p - c.events)), std::string(1, *p)});
        EXPECT_EQ(LogOf(events), c.lines) << c.events;
    }
}

TEST(LogRepeats, AnHourOfIgnoredClicksIsAFewLines) {
    // The installer's dialog ignores the click of its OK button at every tick
    // of WaitTimer=10 until the installer ends, an hour later.
    constexpr int kTicks = 360000;
    HotfixRun r("WaitTimer=10\n");
    WindowHandle hDialog = r.AddStaticLayout({1});
    r.LimitTicks(kTicks + 10);
    r.sim.dialogs.beforeTick = [&](int nTick) {
        if (nTick == kTicks)
            r.sim.shell.EndProcessOf(HotfixRun::kPackage);
    };
    const char* argv[] = {"C:\\Pkg\\Setup.exe", "/log", kLogPath};
    r.app.Attach(r.sim.platform(), 3, argv);
    r.app.InitInstance();
    ASSERT_EQ(r.sim.dialogs.nTicks, kTicks);

    std::string log = r.sim.files.Read(kLogPath);
    std::vector<std::string> lines = EventLines(log);
    char szWindow[32];
    std::snprintf(szWindow, sizeof(szWindow), "0x%08X", static_cast<unsigned>(hDialog));
    std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(
        tail,
        (std::vector<std::string>{
            "    0.000 completion dialog waits hidden for the hotfix installers, timer "
            "10 ms",
            "    0.010 click button 1 of window " + std::string(szWindow) + " (Static layout)",
            " 3600.000 (the line above repeated 359999 more times)",
            " 3600.000 hidden wait ended: the hotfix installers have ended", " 3600.000 exit 0"}));
    std::printf("log of a one-hour auto-confirm wait at WaitTimer=10: %zu bytes, %zu lines\n",
                log.size(), Lines(log).size());
}

TEST_F(LogFile, ExitCodesAreTheUnsignedNumbersOfTheSystem) {
    for (uint32_t nCode : {0u, 1u, 3010u, 0x7FFFFFFFu, 0x80000000u, 0xC0000005u, 0xFFFFFFFFu}) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe", nCode);
        CLauncherApp a;
        RunLauncher(a, m, {"/log", kLogPath});
        std::vector<std::string> lines = EventLines(m.files.Read(kLogPath));
        std::string number = std::to_string(nCode);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "    0.000 end C:\\Pkg\\XP_x86\\SetupDrv.exe: exit code " + number),
                  lines.end())
            << number;
        EXPECT_EQ(lines.back(), "    0.000 exit " + number);
        EXPECT_EQ(a.ExitCode(), nCode);
    }
}
