// How a package's SetupExitCodes reads its driver setup program's exit code:
// the rule itself, and a run that ends with the status it gives and says so.
#include "settings/SetupExitCodes.h"

#include "LauncherFixture.h"

TEST(SetupExitCodes, EachFormReadsTheCodeAsItsMakerDefinesIt) {
    struct Case {
        const char* mapping;
        uint32_t code;
        uint32_t status;
        bool malformed;
    } cases[] = {
        // DPInst's bit fields: failure, else restart needed, else success.
        {"dpinst", 0x00000000u, 0, false},
        {"dpinst", 0x00000001u, 0, false},           // one package installed
        {"dpinst", 0x00000100u, 0, false},           // one package copied, no device
        {"DPInst", 0x40000001u, 3010, false},        // installed, restart needed
        {"dpinst", 0x80010000u, 0x80010000u, false}, // a package failed
        {"dpinst", 0xC0000001u, 0xC0000001u, false}, // failure wins over restart
        {"dpinst", 0xFFFFFFFFu, 0xFFFFFFFFu, false}, // -1
        // pnputil: 259 is "no device updated", the rest are already the table's.
        {"pnputil", 0, 0, false},
        {"pnputil", 259, 0, false},
        {"PNPUTIL", 3010, 3010, false},
        {"pnputil", 1641, 1641, false},
        {"pnputil", 5, 5, false},
        // A list: CODE alone is success, CODE=STATUS, codes not listed as they are.
        {"0,259=0,1=3010", 259, 0, false},
        {"0,259=0,1=3010", 1, 3010, false},
        {"0,259=0,1=3010", 0, 0, false},
        {"0,259=0,1=3010", 2, 2, false},
        {"259", 259, 0, false},
        {"7=1641", 7, 1641, false},
        {"4294967295=1603", 0xFFFFFFFFu, 1603, false},
        {"1=3010,1=0", 1, 3010, false}, // the first entry of a code counts
        {"2=0,1=3010", 1, 3010, false},
        // Malformed: the whole list is refused, whichever entry is at fault.
        {"0,259=0;1=3010", 259, 259, true},
        {"0,259=0,", 259, 259, true},
        {",0", 0, 0, true},
        {"0,,1", 1, 1, true},
        {"259=", 259, 259, true},
        {"=0", 0, 0, true},
        {"0x103=0", 259, 259, true},
        {"-1=0", 0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {"0, 259", 259, 259, true},
        {"4294967296=0", 0, 0, true}, // past 32 bits
        {"259=0,dpinst", 259, 259, true},
        {"msi", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mapping) + " " + std::to_string(c.code));
        bool bMalformed = !c.malformed;
        EXPECT_EQ(ReadSetupExitCode(c.mapping, c.code, &bMalformed), c.status);
        EXPECT_EQ(bMalformed, c.malformed);
    }
}

using SetupExitCodesRun = LauncherFixture;

TEST_F(SetupExitCodesRun, TheRunEndsWithTheReadStatusAndSaysWhatItMeant) {
    constexpr const char* kLog = "C:\\Pkg\\setup.log";
    struct Case {
        const char* setting; // the line in Setting.ini, empty for none
        uint32_t code;
        bool unread; // GetExitCodeProcess fails
        uint32_t status;
        const char* line; // the reading's line, null for none
    } cases[] = {
        {"", 0x40000001u, false, 0x40000001u, nullptr},
        {"SetupExitCodes=dpinst\n", 0x40000001u, false, 3010,
         "exit code 1073741825 read as 3010 (SetupExitCodes=dpinst): success, a restart is needed"},
        {"SetupExitCodes=dpinst\n", 0x80010000u, false, 0x80010000u,
         "exit code 2147549184 read as 2147549184 (SetupExitCodes=dpinst): failure"},
        {"SetupExitCodes=dpinst\n", 1, false, 0,
         "exit code 1 read as 0 (SetupExitCodes=dpinst): success"},
        {"SetupExitCodes=pnputil\n", 259, false, 0,
         "exit code 259 read as 0 (SetupExitCodes=pnputil): success"},
        {"SetupExitCodes=0,259=0,7=1641\n", 7, false, 1641,
         "exit code 7 read as 1641 (SetupExitCodes=0,259=0,7=1641): success, a restart is under "
         "way"},
        {"SetupExitCodes=0,259=0;1=3010\n", 259, false, 259,
         "exit code 259 read as 259 (SetupExitCodes=0,259=0;1=3010): the setting cannot be read: "
         "the code is as it is"},
        // A code that was never read is no success, whatever the mapping.
        {"SetupExitCodes=dpinst\n", 0, true, 1627, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + std::to_string(c.code));
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.processes.exitCodes["C:\\Pkg\\XP_x86\\SetupDrv.exe"] = c.code;
        if (c.unread)
            m.processes.codeUnread["C:\\Pkg\\XP_x86\\SetupDrv.exe"] = true;
        m.files.Write("C:\\Pkg\\Setting.ini", std::string("[Const]\n") + c.setting);
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", kLog});
        std::string log = m.files.Read(kLog);
        EXPECT_EQ(a.ExitCode(), c.status) << log;
        // One reading's line, and only where a mapping read a code.
        size_t nAt = log.find(" read as ");
        if (c.line == nullptr)
            EXPECT_EQ(nAt, std::string::npos) << log;
        else
            EXPECT_EQ(log.find(c.line), log.rfind("exit code ", nAt)) << log;
    }
}
