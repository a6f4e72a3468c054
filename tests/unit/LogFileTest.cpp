/*
 * Runs the launcher, or the log writer alone, on simulated machines and checks the log file it
 * leaves against the exact text expected. Most tests are tables: each case builds its own
 * SimMachine, prepares its files, runs a new launcher with /log, then looks at the file, the exit
 * code, the messages shown and the programs started. CrlfLines and EventLines cut the file into
 * lines for them, and LogOf feeds events straight to a CLogFile for the tests of repeated lines.
 * The simulated file system keys its tables by lower-case path, so the tests must do so too. Files
 * left open are checked by hand through openFiles, because the fixture's TearDown looks at its own
 * machine only.
 */
#include "log/LogFile.h"

#include "DialogFixture.h"
#include "LauncherFixture.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {
const char kLogPath[] = "C:\\Pkg\\setup.log";
// The same path as the simulated file system's tables hold it: room, writes and finalPaths are
// looked up by this form, and an entry under kLogPath would not be the one meant.
const char kLowerLogPath[] = "c:\\pkg\\setup.log";

// Splits at line feeds and takes one carriage return off each line, so "a\r\nb\r\n" gives "a" and
// "b" with no empty line after them. A last line without an end is returned like the others, so
// tests of the exact ending compare the raw text instead.
std::vector<std::string> CrlfLines(const std::string& text) {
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
    std::vector<std::string> lines = CrlfLines(log);
    size_t nEvents = 0;
    // An event's line begins with its time padded to nine columns, as in "    0.000" or "
    // 3600.000", so its first character is a space, which no header line has. Only the first
    // header is dropped: in a file of several runs the later headers stay in the result. Without
    // any event the result is empty.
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
        // The log lives in its own block because its end has work to do: a count of repeats still
        // held back is written then, as no further event comes to push it out. The case "AA"
        // depends on this. The file is closed there as well, before it is read below.
        CLogFile log(sim.files, sim.clock, sim.memory, sim.files);
        EXPECT_TRUE(log.Open(kLogPath));
        for (const auto& [nTime, text] : events) {
            // An event carries no time of its own, so the clock has to be set before each one is
            // handed over.
            sim.clock.nNow = nTime;
            log.OnRunEvent(RunEvent{RunEventKind::Variant, text.c_str()});
        }
    }
    EXPECT_TRUE(sim.files.openFiles.empty());
    // The whole file is returned, not just the events: a CLogFile that is only opened writes no
    // header, so the texts compared are all there is.
    return CrlfLines(sim.files.Read(kLogPath));
}
} // namespace

using LogFile = LauncherFixture;

// A file is written to if it is new, empty, or begins with the launcher's exact first line
// including its line end. One that is read-only, a reparse point or known by a second name is
// refused even where its content would do. Refusal must leave the file's content as it was.
TEST_F(LogFile, AppendsOnlyToAnEmptyFileOrALogOfTheLauncher) {
    // A run of an older version, which shows that the version line plays no part in recognising a
    // log.
    const std::string kOldLog = "Saldrin setup log\r\nversion: 0.9.0.0\r\n    0.000 exit 0\r\n";
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> content; // none: no such file
        bool reparsePoint, readOnly;
        uint32_t links;
        bool written;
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
        // A case without content leaves the file missing, which is not the same as the case with
        // an empty one: the first has to be created, the second opened as it is.
        if (c.content)
            m.files.Write(c.path, *c.content);
        // The tables of reparse points, read-only files and links take the path in lower case,
        // like kLowerLogPath.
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
        // Without /quiet a log that cannot be written does not stop the run: the user gets one
        // message and the setup program still starts. The quiet counterpart is in
        // BadPathsGiveTheirStatusAndLoseNothing.
        RunLauncher(a, m, {"/log", c.path});
        SCOPED_TRACE(c.name);

        // The run goes on either way, with the settings as they were.
        EXPECT_EQ(m.processes.started.size(), 1u);
        EXPECT_EQ(a.ExitCode(), 0u);
        EXPECT_TRUE(m.files.openFiles.empty());
        std::string after = m.files.Read(c.path);
        if (c.written) {
            // The runs before stay as they were; this one follows them.
            std::string before = c.content.value_or("");
            // What this run must begin with. The separator line comes first only if there is
            // something above to separate, so a new file and an empty one both start directly with
            // the first line.
            std::string run = "Saldrin setup log\r\nversion: 1.0.0.0\r\n";
            if (!before.empty())
                run = "========================================\r\n" + run;
            EXPECT_TRUE(m.messages.shown.empty());
            EXPECT_EQ(after.compare(0, before.size() + run.size(), before + run), 0) << after;
            // The closing line is 18 bytes: nine for the time, one space, six for "exit 0" and two
            // for the line end. Comparing the tail shows that nothing is written after it.
            EXPECT_EQ(after.compare(after.size() - 18, 18, "    0.000 exit 0\r\n"), 0) << after;
        } else {
            ASSERT_EQ(m.messages.shown.size(), 1u);
            EXPECT_EQ(m.messages.shown[0].text, "The log file could not be created: " + c.path);
            EXPECT_EQ(after, c.content.value_or(""));
            // The table records what goes through the simulated WriteFile, not the contents set up
            // above, so it is empty only if the launcher wrote to no file at all.
            EXPECT_TRUE(m.files.writes.empty());
        }
        EXPECT_EQ(m.files.Read("C:\\Pkg\\Setting.ini"), "[Const]\nSetup=Driver Setup\n");
    }
}

// Compares the header line by line, in order, from the version to the command line. Each case
// changes what the system answers; an answer that cannot be had gives "unknown" on its line, and
// the line itself stays, so the header keeps its shape.
TEST_F(LogFile, HeaderTellsRunsApart) {
    // Stands for the lines that say which machine, as whom, from where.
    const std::string kWho = "(who)";
    // Put in wherever a case's header has kWho. Cases that change one of these answers spell out
    // all eight lines instead.
    const std::vector<std::string> kWhoLines = {"computer: PC-0042",
                                                "computer DNS name: pc-0042.corp.example",
                                                "account: Administrator",
                                                "account domain: CORP",
                                                "session: 1",
                                                "current folder: C:\\Pkg",
                                                "code page: 1252",
                                                "programs start in: C:\\Pkg"};
    struct Case {
        const char* name;
        // Called after the defaults are in place, so a case states only what differs from an
        // administrator's run on XP.
        std::function<void(SimMachine&)> setUp;
        std::vector<std::string> header; // below the first line
    } cases[] = {
        {"an administrator on XP",
         [](SimMachine&) {},
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 5.1 build 2600 Service Pack 3",
          "elevated: the system has none; a member of Administrators", kWho,
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"a user on XP west of UTC",
         [](SimMachine& m) {
             m.security.bAdministrator = false;
             // The last number is the offset from UTC in minutes: -330 is five hours and thirty
             // minutes west, written as -05:30.
             m.clock.localTime = {2027, 1, 2, 3, 4, 5, -330};
             m.files.versionResource = SimFiles::SimVersionResource(2, 13, 400, 65535);
         },
         {"version: 2.13.400.65535", "started: 2027-01-02 03:04:05 -05:30",
          "system: Windows NT 5.1 build 2600 Service Pack 3",
          "elevated: the system has none; not a member of Administrators", kWho,
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"an elevated run on Vista",
         [](SimMachine& m) { m.SetVista(); },
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 6.0 build 6002 Service Pack 2", "elevated: yes", kWho,
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"a run on Vista that is not elevated",
         [](SimMachine& m) {
             m.SetVista();
             m.security.bElevated = false;
         },
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 6.0 build 6002 Service Pack 2", "elevated: no", kWho,
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"nothing known",
         [](SimMachine& m) {
             m.SetVista();
             // With the token refused and the membership unknown too, the line ends after the
             // token's reason. The Vista case further down refuses the token alone, and there the
             // membership is still told.
             m.security.bTokenRefused = true;
             m.security.bMembershipKnown = false;
             m.version.bFails = true;
             m.files.versionResource.clear();
             // Line breaks in a command line must not start new lines in the log, or its text
             // could pass for an event. Each carriage return and each line feed becomes one space,
             // so the "\r\n" and the four spaces after it come out as six spaces.
             m.files.commandLine = "Setup.exe\r\n    0.000 exit 0\n/log C:\\Pkg\\setup.log";
         },
         {"version: unknown", "started: 2026-12-15 19:25:07 +01:00", "system: unknown",
          "elevated: unknown (no process token)", kWho,
          "command line: Setup.exe      0.000 exit 0 /log C:\\Pkg\\setup.log"}},
        {"a token that cannot be read on Vista",
         [](SimMachine& m) {
             m.SetVista();
             m.security.bTokenRefused = true;
         },
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 6.0 build 6002 Service Pack 2",
          "elevated: unknown (no process token); a member of Administrators", kWho,
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"a computer of another code page, run from another folder by a user",
         [](SimMachine& m) {
             m.files.computerName = "KASSE-7";
             m.files.dnsName = "kasse-7.filiale.example";
             m.files.userName = "SYSTEM";
             m.files.accountDomain = "NT AUTHORITY";
             m.files.sessionId = 0;
             m.files.currentDirectory = "C:\\Windows\\system32";
             m.files.codePage = 1251;
         },
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 5.1 build 2600 Service Pack 3",
          "elevated: the system has none; a member of Administrators", "computer: KASSE-7",
          "computer DNS name: kasse-7.filiale.example", "account: SYSTEM",
          "account domain: NT AUTHORITY", "session: 0", "current folder: C:\\Windows\\system32",
          "code page: 1251",
          // Not where it was started: where a double-click starts it.
          "programs start in: C:\\Pkg",
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"names that do not fit",
         [](SimMachine& m) {
             // A name too long for its place is given as "unknown" rather than cut short, since a
             // cut name could be taken for another computer or account.
             m.files.computerName = m.files.userName = std::string(600, 'n');
             m.files.dnsName = m.files.accountDomain = std::string(600, 'd');
             m.files.bSessionFails = true;
             m.files.currentDirectory = "C:\\" + std::string(600, 'f');
         },
         {"version: 1.0.0.0", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 5.1 build 2600 Service Pack 3",
          "elevated: the system has none; a member of Administrators", "computer: unknown",
          "computer DNS name: unknown", "account: unknown", "account domain: unknown",
          "session: unknown", "current folder: unknown", "code page: 1252",
          "programs start in: C:\\Pkg",
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
        {"a version resource without its signature",
         [](SimMachine& m) { m.files.versionResource[40] = 0; },
         {"version: unknown", "started: 2026-12-15 19:25:07 +01:00",
          "system: Windows NT 5.1 build 2600 Service Pack 3",
          "elevated: the system has none; a member of Administrators", kWho,
          "command line: \"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log"}},
    };
    for (const auto& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        // The cases that call SetVista start the Vista program, so both variants have to be there
        // for a run to get through.
        m.AddProgram("C:\\Pkg\\Vista_x86\\SetupDrv.exe");
        // The header shows this text, which is separate from the arguments RunLauncher passes. It
        // is set before setUp so that a case can replace it.
        m.files.commandLine = "\"C:\\Pkg\\Setup.exe\" /log C:\\Pkg\\setup.log";
        c.setUp(m);
        CLauncherApp a;
        RunLauncher(a, m, {"/log", kLogPath});
        SCOPED_TRACE(c.name);
        std::vector<std::string> header;
        for (const std::string& line : c.header) {
            if (line == kWho)
                header.insert(header.end(), kWhoLines.begin(), kWhoLines.end());
            else
                header.push_back(line);
        }
        // The "log access" line is taken out before the header is compared, because its text
        // depends on the elevation and the cases do not list it.
        std::vector<std::string> lines = CrlfLines(m.files.Read(kLogPath));
        // Who may read the new file follows from the elevation (below).
        auto access = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("log access: ", 0) == 0;
        });
        ASSERT_NE(access, lines.end());
        // Ties the line to what was really done: it may say that the folder's access applies
        // exactly when the flag recorded for the first file created is false.
        EXPECT_EQ(*access == "log access: as its folder gives", !m.files.created.begin()->second);
        // Only after this do the positions below hold: the first line at 0, the case's lines from
        // 1, and the first event right behind them. The iterator is not valid any more.
        lines.erase(access);
        // Keeps the slice and the index below within the lines, so a short log fails here instead
        // of being read past its end.
        ASSERT_GT(lines.size(), header.size() + 1);
        EXPECT_EQ(lines[0], "Saldrin setup log");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1,
                                           lines.begin() + 1 +
                                               static_cast<std::ptrdiff_t>(header.size())),
                  header);
        // That the first event stands directly behind the expected lines shows that the header has
        // no further line.
        EXPECT_EQ(lines[header.size() + 1], "    0.000 argument 1: /log");
        EXPECT_TRUE(m.security.openTokens.empty());
    }

    // A command line as long as the system allows is written whole.
    SimMachine m;
    m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
    // The start is 32 characters, which makes 32032 in all, close under the 32767 that Windows
    // takes for a command line. Unlike the long names above, this must come out complete.
    m.files.commandLine = "Setup.exe /log C:\\Pkg\\setup.log " + std::string(32000, 'x');
    CLauncherApp a;
    RunLauncher(a, m, {"/log", kLogPath});
    std::vector<std::string> lines = CrlfLines(m.files.Read(kLogPath));
    auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& text) {
        return text.rfind("command line: ", 0) == 0;
    });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(*line, "command line: " + m.files.commandLine);
}

// When the disk is full the log must end with a whole line: what was written of an unfinished one
// is taken back. The run itself must not suffer, so the program starts, its exit code 7 is
// returned and no message appears.
TEST_F(LogFile, AFailedWriteEndsTheLogAtItsLastWholeLine) {
    // The whole log first, with the end of every write that ends a line.
    auto run = [](std::optional<size_t> room, std::string* pLog,
                  std::vector<size_t>* pLineEnds = nullptr) {
        // Each call uses a new machine with the same clock and files, so the logs of two calls are
        // equal byte for byte until the room runs out. The comparison with the whole log rests on
        // this.
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe", 7);
        if (room)
            m.files.room[kLowerLogPath] = *room;
        CLauncherApp a;
        RunLauncher(a, m, {"/log", kLogPath});
        *pLog = m.files.Read(kLogPath);
        // Adds up the sizes of the writes to get file offsets. A line may take several writes;
        // only an offset after a write that ends in a line end is kept, as those are the places
        // where a cut log may stop.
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
    // The rooms below use the fifth of these offsets, so there have to be enough of them.
    ASSERT_GT(lineEnds.size(), 10u);
    // The first write that ends a line is taken as the header's end, which makes the header one
    // unit: it is there completely or not at all.
    const size_t nHeader = lineEnds[0];
    // No room at all, within the header, right after it, within an event's
    // line, right at a line's end, one byte short of the last line.
    for (size_t nRoom : {size_t{0}, size_t{30}, nHeader, nHeader + 5, lineEnds[4], lineEnds[4] + 1,
                         whole.size() - 1}) {
        std::string cut;
        EXPECT_EQ(run(nRoom, &cut), 7u) << nRoom;
        // The offsets rise, so the last one that fits is the greatest. Room for exactly
        // lineEnds[4] bytes keeps that line, one byte more adds nothing, and a room one byte short
        // of the whole log loses the entire last line.
        size_t nExpected = 0;
        for (size_t nEnd : lineEnds) {
            if (nEnd <= nRoom)
                nExpected = nEnd;
        }
        EXPECT_EQ(cut, whole.substr(0, nExpected)) << nRoom;
    }
}

// Covers lines that repeat singly or in a round of up to four. The first round is written, further
// complete rounds are only counted, and the count is written when something else comes or the log
// ends. It bears the time of the last line it stands for: in "AAAB" that is 0.020, although B at
// 0.030 brings it out.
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
        // The place in the string gives the time, so in "ABABABC" the last B is at 50 ms, which is
        // the time of the count, and C at 60 ms. In "ABAC" the second A was held back as the
        // possible start of a round, and still appears with its own 0.020.
        for (const char* p = c.events; *p != '\0'; ++p)
            events.push_back({static_cast<uint32_t>(10 * (p - c.events)), std::string(1, *p)});
        EXPECT_EQ(LogOf(events), c.lines) << c.events;
    }
}

// The wait ticks every 10 ms, so 360000 ticks are 3600 seconds. Without the counting, each tick
// would add a line.
TEST(LogRepeats, AnHourOfIgnoredClicksIsAFewLines) {
    // The installer's dialog ignores the click of its OK button at every tick
    // of WaitTimer=10 until the installer ends, an hour later.
    constexpr int kTicks = 360000;
    HotfixRun r("WaitTimer=10\n");
    WindowHandle hDialog = r.AddStaticLayout({1});
    // Leaves ten ticks beyond the planned end, so a wait that goes on too long shows as a wrong
    // tick count below.
    r.LimitTicks(kTicks + 10);
    // Ends the installer's process at the last tick, which is what lets the hidden wait finish.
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
    // The log names a window by its handle in eight hexadecimal digits, so the expected text has
    // to be made from the handle of this run.
    std::snprintf(szWindow, sizeof(szWindow), "0x%08X", static_cast<unsigned>(hDialog));
    std::string click = "click button 1 of window " + std::string(szWindow) + " (Static layout)";
    // Every 5 minutes the wait says what it waits for, which ends a count of
    // repeats: three lines in 5 minutes.
    std::vector<std::string> tail(lines.end() - 5, lines.end());
    // The last stretch runs from 3300.010 to 3600.000, which is 30000 clicks 10 ms apart: one
    // written out and 29999 counted. The end of the wait brings out the count.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        " 3300.010 still waiting for fix.msu (55 min)", " 3300.010 " + click,
                        " 3600.000 (the line above repeated 29999 more times)",
                        " 3600.000 hidden wait ended: the hotfix installers have ended",
                        " 3600.000 exit 0"}));
    auto dialog = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("completion dialog") != std::string::npos;
    });
    // One line for the start of the dialog, twelve stretches of a click and its count, the eleven
    // notices between them at 5 to 55 minutes, and two lines at the end: 1 + 24 + 11 + 2 = 38. It
    // also makes sure that the six lines taken below exist.
    ASSERT_EQ(lines.end() - dialog, 38);
    std::vector<std::string> head(dialog, dialog + 6);
    EXPECT_EQ(head,
              (std::vector<std::string>{
                  "    0.000 completion dialog waits hidden for the hotfix installers, "
                  "timer 10 ms",
                  "    0.010 " + click, "  300.000 (the line above repeated 29999 more times)",
                  "  300.010 still waiting for fix.msu (5 min)", "  300.010 " + click,
                  "  600.000 (the line above repeated 29999 more times)"}));
    std::printf("log of a one-hour auto-confirm wait at WaitTimer=10: %zu bytes, %zu lines\n",
                log.size(), CrlfLines(log).size());
}

// A program's exit code passes through as an unsigned 32-bit number, both in the log and as the
// launcher's own code. The values at and above 0x80000000 are the telling ones: 0xC0000005 must
// read 3221225477, where a signed format would print -1073741819.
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

namespace {
// The events of a run that go nowhere else: those before the log is open, or
// of a run without one.
struct EventSink : IRunLogSink {
    // The copy keeps the event's text pointer, not the text. What it points to has to live until
    // the test has read it, so the events are looked at while the launcher and its arguments still
    // exist.
    void OnRunEvent(const RunEvent& event) override { events.push_back(event); }
    std::vector<RunEvent> events;
};

const char kSeparator[] = "========================================";

// Counts the places where the text occurs. The search goes on one character after each find, so
// overlapping finds would count separately; the texts looked for here cannot overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

// Paths that cannot be a log each give their own reason, and files already there stay untouched.
// The cases with RunReason::None are the counterpart: other spellings of kLogPath, which must all
// end up in that one file.
TEST_F(LogFile, BadPathsGiveTheirStatusAndLoseNothing) {
    const std::string kIni = "[Const]\nSetup=Driver Setup\n";
    struct Case {
        const char* name;
        std::string path;
        std::function<void(SimMachine&)> setUp;
        RunReason reason; // None: the log is written, to kLogPath
    } cases[] = {
        {"a folder", "C:\\Pkg\\XP_x86", [](SimMachine&) {}, RunReason::LogNotOpened},
        {"a missing folder", "C:\\Logs\\setup.log", [](SimMachine&) {}, RunReason::LogNotOpened},
        {"a named pipe", "\\\\.\\pipe\\saldrin",
         [](SimMachine& m) { m.files.pipes.insert("saldrin"); }, RunReason::LogNotAFile},
        {"a device", "NUL", [](SimMachine&) {}, RunReason::LogNotAFile},
        {"a device in a folder", "C:\\Pkg\\con", [](SimMachine&) {}, RunReason::LogNotAFile},
        {"a device by its namespace", "\\\\.\\com1",
         [](SimMachine& m) { m.files.devices.insert("com1"); }, RunReason::LogNotAFile},
        {"a stream of the log", "C:\\Pkg\\setup.log:x", [](SimMachine&) {}, RunReason::LogNotAFile},
        {"a stream of the settings", "C:\\Pkg\\Setting.ini:log", [](SimMachine&) {},
         RunReason::LogNotAFile},
        {"a stream of a relative name", "setup.log:$DATA", [](SimMachine&) {},
         RunReason::LogNotAFile},
        {"a file of another program", "C:\\Pkg\\Setting.ini", [](SimMachine&) {},
         RunReason::LogNotALog},
        {"a folder on the way that leads elsewhere", kLogPath,
         [](SimMachine& m) { m.files.finalPaths[kLowerLogPath] = "c:\\windows\\setup.log"; },
         RunReason::LogNotALog},
        {"the final path in other letters and with its prefix", kLogPath,
         [](SimMachine& m) { m.files.finalPaths[kLowerLogPath] = "C:\\PKG\\Setup.LOG"; },
         RunReason::None},
        {"a folder that leads elsewhere where the system cannot tell (XP)", kLogPath,
         [](SimMachine& m) {
             // Here the system has no call for the final path, so the differing path entered below
             // goes unnoticed and the log is written. With the call, the same entry gives
             // LogNotALog in the case further up.
             m.files.bNoFinalPathCall = true;
             m.files.finalPaths[kLowerLogPath] = "c:\\windows\\setup.log";
         },
         RunReason::None},
        {"a long path", "\\\\?\\C:\\Pkg\\setup.log", [](SimMachine&) {}, RunReason::None},
        {"a relative name in the current folder", "setup.log", [](SimMachine&) {}, RunReason::None},
        {"a name on the drive of the current folder", "\\Pkg\\setup.log", [](SimMachine&) {},
         RunReason::None},
    };
    for (const auto& c : cases) {
        // The reason is the same with and without /quiet, but the outcome is not: a quiet run
        // stops, as nobody would see the message, while the other shows it and goes on.
        for (bool bQuiet : {false, true}) {
            SimMachine m;
            m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
            m.files.Write("C:\\Pkg\\Setting.ini", kIni);
            c.setUp(m);
            CLauncherApp a;
            EventSink sink;
            // Set before the run, since it takes the events that occur while no log is open, among
            // them the one that says why there is none.
            a.m_log.SetSink(&sink);
            std::vector<std::string> args = {"/log", c.path};
            if (bQuiet)
                args.push_back("/quiet");
            RunLauncher(a, m, args);
            SCOPED_TRACE(std::string(c.name) + (bQuiet ? ", quiet" : ""));
            EXPECT_TRUE(m.files.openFiles.empty());
            EXPECT_EQ(m.files.Read("C:\\Pkg\\Setting.ini"), kIni);
            if (c.reason == RunReason::None) {
                // Read from kLogPath whatever the case's path was, which shows that the long, the
                // relative and the drive-relative name lead to the same file.
                EXPECT_EQ(m.files.Read(kLogPath).rfind("Saldrin setup log\r\n", 0), 0u);
                EXPECT_EQ(m.processes.started.size(), 1u);
                EXPECT_TRUE(m.messages.shown.empty());
                continue;
            }
            // The reason goes where the events of the run go when there is
            // no log.
            ASSERT_FALSE(sink.events.empty());
            auto notWritten = std::find_if(sink.events.begin(), sink.events.end(), [](auto& e) {
                return e.kind == RunEventKind::LogNotWritten;
            });
            // The reason is read through this iterator, so the test has to stop here if the event
            // did not come.
            ASSERT_NE(notWritten, sink.events.end());
            EXPECT_EQ(notWritten->reason, c.reason);
            EXPECT_EQ(notWritten->pszText, c.path);
            EXPECT_TRUE(m.files.writes.empty());
            if (bQuiet) {
                EXPECT_EQ(a.ExitCode(), kExitLogNotWritten);
                // The simulated machine notes pauses among its events, so an empty list also shows
                // that such a path is not tried again, unlike a log that is in use. The text after
                // << is evaluated only on failure, when there is a first event to show.
                EXPECT_TRUE(m.events.empty()) << m.events[0];
                EXPECT_TRUE(m.processes.started.empty());
            } else {
                EXPECT_EQ(a.ExitCode(), 0u);
                EXPECT_EQ(m.processes.started.size(), 1u);
                ASSERT_EQ(m.messages.shown.size(), 1u);
                EXPECT_EQ(m.messages.shown[0].text, "The log file could not be created: " + c.path);
            }
        }
    }
}

// Three launchers, one after the other, on one machine: each must find the log of those before,
// recognise it and add its own run at the end.
TEST_F(LogFile, RunsToOnePathFollowEachOther) {
    SimMachine m;
    m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe", 7);
    for (int nRun = 0; nRun < 3; ++nRun) {
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", kLogPath});
        EXPECT_EQ(a.ExitCode(), 7u);
    }
    std::string log = m.files.Read(kLogPath);
    EXPECT_EQ(log.rfind("Saldrin setup log\r\n", 0), 0u);
    // Two and not three, because the first run stands at the very start of the file with no line
    // end before it. The separator is likewise written only by the second and third run.
    EXPECT_EQ(Count(log, "\r\nSaldrin setup log\r\nversion: 1.0.0.0\r\n"), 2u) << log;
    EXPECT_EQ(Count(log, std::string(kSeparator) + "\r\nSaldrin setup log\r\n"), 2u) << log;
    EXPECT_EQ(Count(log, "    0.000 exit 7\r\n"), 3u) << log;
    EXPECT_EQ(log.compare(log.size() - 18, 18, "    0.000 exit 7\r\n"), 0) << log;
    EXPECT_EQ(m.processes.started.size(), 3u);
}

// A log held by another launcher is waited for, then the run turns to setup.2.log up to
// setup.9.log, and last to a name with the computer's name and a number in it. The number goes
// before the extension, or at the end where there is none.
TEST_F(LogFile, ASecondLauncherWaitsThenWritesUnderANumberedName) {
    struct Case {
        const char* name;
        // The first entry is also the path given to /log; the others are the numbered names made
        // from it.
        std::vector<std::string> held; // by launchers still running
        std::string written;           // empty: none
    } cases[] = {
        {"the log in use", {kLogPath}, "C:\\Pkg\\setup.2.log"},
        {"the log and its first number in use",
         {kLogPath, "C:\\Pkg\\setup.2.log"},
         "C:\\Pkg\\setup.3.log"},
        // A shared path that a fleet writes at once: a name of the run's own.
        {"every numbered name in use",
         {kLogPath, "C:\\Pkg\\setup.2.log", "C:\\Pkg\\setup.3.log", "C:\\Pkg\\setup.4.log",
          "C:\\Pkg\\setup.5.log", "C:\\Pkg\\setup.6.log", "C:\\Pkg\\setup.7.log",
          "C:\\Pkg\\setup.8.log", "C:\\Pkg\\setup.9.log"},
         "C:\\Pkg\\setup.PC-0042.4242.log"},
        {"a name without an extension",
         {"C:\\Pkg\\setup", "C:\\Pkg\\setup.2", "C:\\Pkg\\setup.3", "C:\\Pkg\\setup.4",
          "C:\\Pkg\\setup.5", "C:\\Pkg\\setup.6", "C:\\Pkg\\setup.7", "C:\\Pkg\\setup.8",
          "C:\\Pkg\\setup.9"},
         "C:\\Pkg\\setup.PC-0042.4242"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        std::vector<FileHandle> held;
        for (const std::string& path : c.held) {
            // The handle is kept open during the launcher's run, which is what makes the file
            // count as in use.
            held.push_back(m.files.CreateFileA(path.c_str(), FileOpen::New));
            ASSERT_TRUE(IsHandle(held.back()));
            const char kRun[] = "Saldrin setup log\r\nversion: 1.0.0.0\r\n";
            // The size without the terminating zero, which does not belong in the file.
            ASSERT_TRUE(m.files.WriteFile(held.back(), kRun, sizeof(kRun) - 1));
        }
        m.files.writes.clear();
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", c.held[0]});
        // It waited 7 pauses of 250 ms for the file, and no longer.
        EXPECT_EQ(std::count(m.events.begin(), m.events.end(), "sleep 250"), 7);
        // Closed only after the run, and before the next check, which would otherwise count these
        // handles as left open.
        for (FileHandle h : held)
            m.files.CloseHandle(h);
        EXPECT_TRUE(m.files.openFiles.empty());
        // The files held stay as their launchers wrote them.
        for (const std::string& path : c.held)
            EXPECT_EQ(m.files.Read(path), "Saldrin setup log\r\nversion: 1.0.0.0\r\n") << path;
        if (c.written.empty()) {
            EXPECT_EQ(a.ExitCode(), kExitLogNotWritten);
            EXPECT_TRUE(m.processes.started.empty());
            EXPECT_TRUE(m.files.writes.empty());
            continue;
        }
        EXPECT_EQ(a.ExitCode(), 0u);
        EXPECT_EQ(m.processes.started.size(), 1u);
        std::vector<std::string> lines = CrlfLines(m.files.Read(c.written));
        ASSERT_GT(lines.size(), 10u);
        EXPECT_EQ(lines[0], "Saldrin setup log");
        // The log under the other name tells which path was asked for, so that someone who finds
        // it knows why it is there.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "log: " + c.held[0] + " is in use; this run writes " + c.written),
                  lines.end())
            << m.files.Read(c.written);
    }
}

// Before a run is added, a log that is too long is cut to its newest runs, always at the start of
// a run, so that what stays is still recognised as a log. One that is short enough stays complete.
TEST_F(LogFile, ALogPastItsLimitLosesItsOldestRuns) {
    // Runs of 10 KiB each, numbered, from the oldest.
    auto Run = [](int n) {
        std::string run = "Saldrin setup log\r\nversion: 0.9.0." + std::to_string(n) + "\r\n";
        // The filling line is 30 bytes, so the loop stops between 10200 and 10229 bytes, and the
        // closing line of 18 brings the run to about 10 KiB.
        while (run.size() < 10 * 1024 - 40)
            run += "    0.000 argument 1: /quiet\r\n";
        return run + "    0.000 exit 0\r\n";
    };
    struct Case {
        const char* name;
        std::string before;
        std::string kept; // the part of it that stays
    } cases[] = {
        {"below the limit", "", ""},
        {"past the limit", "", ""},
        {"one run past the limit", "Saldrin setup log\r\n" + std::string(kLogLimit, 'x') + "\r\n",
         ""},
    };
    // A hundred runs, which must stay below kLogLimit together with the run that is added; if the
    // limit is lowered, this number has to follow.
    std::string below = Run(0);
    for (int n = 1; n < 100; ++n)
        below += std::string(kSeparator) + "\r\n" + Run(n);
    // The table's texts are filled in here because they are built by Run; in the table they are
    // only placeholders.
    cases[0].before = cases[0].kept = below;
    std::string past = Run(0);
    int nFirstKept = 0;
    // Stops with the first run that takes the text over the limit, so the log is past it by less
    // than one run and its separator.
    for (int n = 1; past.size() <= kLogLimit; ++n)
        past += std::string(kSeparator) + "\r\n" + Run(n);
    cases[1].before = past;
    // The newest runs within the last half of the limit, from a run's start.
    size_t nCut = past.find("\r\nSaldrin setup log\r\n", past.size() - kLogKept) + 2;
    cases[1].kept = past.substr(nCut);
    // Reads the number of the oldest run kept from its version line; stoi stops at the line end.
    // More than 40 means that a good part of the runs really went, not just the one too many.
    nFirstKept = std::stoi(cases[1].kept.substr(cases[1].kept.find("0.9.0.") + 6));
    EXPECT_GT(nFirstKept, 40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.files.Write(kLogPath, c.before);
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", kLogPath});
        std::string log = m.files.Read(kLogPath);
        // The limit holds for the finished file, with the new run included.
        EXPECT_LE(log.size(), kLogLimit);
        ASSERT_EQ(log.compare(0, c.kept.size(), c.kept), 0);
        std::string run = log.substr(c.kept.size());
        // Where nothing is kept, the new run starts the file and has no separator. This is also
        // the case of the single run longer than the limit: no other run starts in its last part,
        // so all of it goes.
        std::string start = c.kept.empty() ? "" : std::string(kSeparator) + "\r\n";
        EXPECT_EQ(run.rfind(start + "Saldrin setup log\r\nversion: 1.0.0.0\r\n", 0), 0u) << run;
        EXPECT_EQ(Count(run, "Saldrin setup log"), 1u);
        EXPECT_EQ(a.ExitCode(), 0u);
    }
}
