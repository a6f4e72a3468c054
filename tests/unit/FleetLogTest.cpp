// The log of a fleet's runs never stops an install that can be logged, and a
// log that is refused leaves nothing behind.
#include "log/LogFile.h"

#include "LauncherFixture.h"

namespace {
// The reasons of the events that reach the run's own listener.
class ReasonsHeard : public IRunLogSink {
  public:
    void OnRunEvent(const RunEvent& event) override {
        if (event.kind == RunEventKind::LogNotWritten)
            reasons.push_back(event.reason);
    }
    std::vector<RunReason> reasons;
};
} // namespace

TEST(FleetLog, PathsOfTheLogAsTheSystemNamesThem) {
    const std::string kShortTemp = "C:\\Users\\ADMI~GZ1\\AppData\\Local\\Temp";
    const std::string kLongTemp = "C:\\Users\\Administrator.CORP\\AppData\\Local\\Temp";
    struct Case {
        const char* name;
        std::string path;                 // asked for
        std::optional<std::string> there; // the file before the run
        std::string finalPath;            // where the system says the handle is, "" as asked
        uint32_t status;
        std::string written; // "" for none
        RunReason why;       // of a refusal
        bool stays;          // the file is there after the run
    } cases[] = {
        {"an 8.3 folder (the %TEMP% of a long account name)", kShortTemp + "\\DriverSetup.log",
         std::nullopt, "", 0, kLongTemp + "\\DriverSetup.log", RunReason::None, true},
        {"an 8.3 name of an existing log", kShortTemp + "\\DRIVER~1.LOG", "", "", 0,
         kLongTemp + "\\DriverSetup.log", RunReason::None, true},
        {"a new file through a link to another folder", "C:\\Users\\Public\\logs\\setup.log",
         std::nullopt, "c:\\elsewhere\\setup.log", 1622, "", RunReason::LogNotALog, false},
        {"an existing file through a link", "C:\\Users\\Public\\logs\\setup.log", "",
         "c:\\elsewhere\\setup.log", 1622, "", RunReason::LogNotALog, true},
        {"System32, which a 32-bit program sees as SysWOW64", "C:\\Windows\\System32\\setup.log",
         std::nullopt, "c:\\windows\\syswow64\\setup.log", 1622, "", RunReason::LogRedirected,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.files.shortNames["c:\\users\\admi~gz1"] = "c:\\users\\administrator.corp";
        m.files.shortNames["c:\\users\\administrator.corp\\appdata\\local\\temp\\driver~1.log"] =
            "c:\\users\\administrator.corp\\appdata\\local\\temp\\driversetup.log";
        for (const char* folder :
             {"C:\\Users\\Administrator.CORP\\AppData\\Local\\Temp", "C:\\Users\\Public\\logs",
              "C:\\Windows\\System32", "C:\\Windows\\SysWOW64", "C:\\elsewhere"})
            m.files.MakeFolder(folder);
        if (c.there)
            m.files.Write(c.path, *c.there);
        if (!c.finalPath.empty())
            m.files.finalPaths[m.files.FullPathOf(c.path)] = c.finalPath;
        CLauncherApp a;
        ReasonsHeard heard;
        a.m_log.SetSink(&heard);
        RunLauncher(a, m, {"/quiet", "/log", c.path});
        EXPECT_EQ(a.ExitCode(), c.status);
        EXPECT_EQ(m.processes.started.empty(), c.status == 1622);
        if (!c.written.empty()) {
            std::string log = m.files.Read(c.written);
            EXPECT_EQ(log.rfind("Saldrin setup log\r\n", 0), 0u) << log;
            EXPECT_NE(log.find(" exit 0\r\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(heard.reasons, std::vector<RunReason>{c.why});
        }
        // A file the run made and refused is gone; one that was there stays
        // as it was.
        EXPECT_EQ(m.files.Exists(c.path), c.stays);
        if (c.there && c.written.empty()) {
            EXPECT_EQ(m.files.Read(c.path), *c.there);
        }
        EXPECT_TRUE(m.files.openFiles.empty());
    }
}

TEST(FleetLog, ANewLogOfAnElevatedRunHasADaclOfItsOwn) {
    struct Case {
        const char* name;
        bool vista, elevated, administrator, exists;
        std::optional<bool> protectedDacl; // none: no file created
        uint32_t folderRefusesDacl = 0;    // the error the system answers
    } cases[] = {
        {"a share that takes no DACL of the file's own", true, true, true, false, false, 1314},
        {"elevated on Vista", true, true, true, false, true},
        {"not elevated on Vista", true, false, true, false, false},
        {"an administrator on XP", false, false, true, false, true},
        {"a user on XP", false, false, false, false, false},
        {"an existing log keeps its ACL", true, true, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Vista_x86\\SetupDrv.exe");
        if (c.vista)
            m.SetVista();
        m.security.bElevated = c.elevated;
        m.security.bAdministrator = c.administrator;
        if (c.exists)
            m.files.Write("C:\\Pkg\\setup.log", "");
        if (c.folderRefusesDacl != 0)
            m.files.noDaclFolders["c:\\pkg"] = c.folderRefusesDacl;
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", "C:\\Pkg\\setup.log"});
        EXPECT_EQ(a.ExitCode(), 0u);
        auto created = m.files.created.find("c:\\pkg\\setup.log");
        ASSERT_EQ(created != m.files.created.end(), c.protectedDacl.has_value());
        std::string log = m.files.Read("C:\\Pkg\\setup.log");
        if (c.protectedDacl) {
            EXPECT_EQ(created->second, *c.protectedDacl);
            std::string access =
                *c.protectedDacl ? "its own: SYSTEM and Administrators full, this account read"
                : c.folderRefusesDacl != 0
                    ? "as its folder gives (the folder took no DACL of the file's own: error " +
                          std::to_string(c.folderRefusesDacl) + ")"
                    : "as its folder gives";
            EXPECT_NE(log.find("\r\nlog access: " + access + "\r\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("log access"), std::string::npos) << log;
        }
    }
}

TEST(FleetLog, TrimmingReplacesTheFileOnlyAfterAWholeCopy) {
    // Runs of 10 KiB, the newest last, past the limit.
    auto Run = [](int n) {
        std::string run = "Saldrin setup log\r\nversion: 0.9.0." + std::to_string(n) + "\r\n";
        while (run.size() < 10 * 1024 - 20)
            run += "    0.000 argument 1: /q\r\n";
        return run + "    0.000 exit 0\r\n";
    };
    std::string before = Run(0);
    for (int n = 1; before.size() <= kLogLimit; ++n)
        before += std::string(kLogSeparator) + "\r\n" + Run(n);
    struct Case {
        const char* name;
        std::optional<size_t> readFailsFrom;
        bool trimmed;
    } cases[] = {
        {"every read succeeds", std::nullopt, true},
        {"a read of the part kept fails", before.size() - 100, false},
        {"a read while looking for a run's start fails", before.size() - kLogKept + 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.files.Write("C:\\Pkg\\setup.log", before);
        if (c.readFailsFrom)
            m.files.readFailsFrom["c:\\pkg\\setup.log"] = *c.readFailsFrom;
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", "C:\\Pkg\\setup.log"});
        EXPECT_EQ(a.ExitCode(), 0u);
        std::string log = m.files.Read("C:\\Pkg\\setup.log");
        // Never shorter than the newest runs: trimmed to them, or kept whole.
        EXPECT_EQ(log.size() < before.size(), c.trimmed);
        EXPECT_NE(log.find(before.substr(before.rfind("Saldrin setup log"))), std::string::npos);
        EXPECT_EQ(log.rfind(c.trimmed ? "Saldrin setup log\r\n" : before, 0), 0u);
        EXPECT_NE(log.find(" exit 0\r\n", log.size() - 40), std::string::npos);
        EXPECT_EQ(m.memory.Live(), 0u);
    }
}

// A log file another account made before the run (a standard user who
// expects an elevated run's log there): its owner could forge or delete the
// record, so an elevated run treats it as held, at once, and writes the next
// numbered name; a run that is not elevated, or a file of a trusted owner,
// appends as before.
TEST(FleetLog, AnElevatedRunAppendsOnlyToALogOfATrustedOwner) {
    const std::string kPrevious = "Saldrin setup log\r\nrun before\r\n";
    struct Case {
        const char* name;
        bool elevated;
        bool foreign;        // setup.log is another account's
        bool foreignSecond;  // setup.2.log too
        const char* written; // the file this run writes
    } cases[] = {
        {"elevated, a user's log", true, true, false, "C:\\Pkg\\setup.2.log"},
        {"elevated, a user's log and its next name", true, true, true, "C:\\Pkg\\setup.3.log"},
        {"elevated, a trusted log", true, false, false, "C:\\Pkg\\setup.log"},
        {"not elevated, a user's log", false, true, false, "C:\\Pkg\\setup.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\Vista_x86\\SetupDrv.exe");
        m.SetVista();
        m.security.bElevated = c.elevated;
        m.security.bAdministrator = true;
        for (const char* path : {"C:\\Pkg\\setup.log", "C:\\Pkg\\setup.2.log"})
            m.files.Write(path, kPrevious);
        if (c.foreign)
            m.files.SetForeignOwner("C:\\Pkg\\setup.log");
        if (c.foreignSecond)
            m.files.SetForeignOwner("C:\\Pkg\\setup.2.log");
        uint64_t nStart = m.clock.nNow;
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", "C:\\Pkg\\setup.log"});
        EXPECT_EQ(a.ExitCode(), 0u);
        // No wait for a file that no waiting makes the run's own.
        EXPECT_EQ(m.clock.nNow, nStart);
        std::string log = m.files.Read(c.written);
        EXPECT_NE(log.find(" exit 0\r\n"), std::string::npos) << log;
        for (const char* path : {"C:\\Pkg\\setup.log", "C:\\Pkg\\setup.2.log"}) {
            if (std::string(path) != c.written) {
                EXPECT_EQ(m.files.Read(path), kPrevious) << path;
            }
        }
        bool bNumbered = std::string(c.written) != "C:\\Pkg\\setup.log";
        std::string notice = std::string("\r\nlog: C:\\Pkg\\setup.log is owned by another account; "
                                         "this run writes ") +
                             c.written + "\r\n";
        EXPECT_EQ(log.find(notice) != std::string::npos, bNumbered) << log;
    }
}
