// What the check says of SetupExitCodes (a driver setup program built on the
// system's driver installer front ends without it, a list the launcher cannot
// read, the code each plan's setup program ended with and what it meant) and
// of the prefixes the 64-bit removal helper refuses.
#include "CheckFixture.h"

TEST(Check, ADriverInstallerFrontEndWithoutAMappingIsWarnedOf) {
    struct Case {
        const char* name;
        const char* exe;                // SetupXPx86Exe
        std::vector<std::string> files; // beside it, in XP_x86
        const char* script;             // the batch file's text, or null
        const char* setting;            // SetupExitCodes, or null
        std::vector<std::string> found; // codes among the two
    } cases[] = {
        {"DPInst by name", "dpinst.exe", {}, nullptr, nullptr, {"setup-codes-unmapped"}},
        {"DPInst by name, any case",
         "DPInst64.exe",
         {},
         nullptr,
         nullptr,
         {"setup-codes-unmapped"}},
        {"pnputil by name", "pnputil.exe", {}, nullptr, nullptr, {"setup-codes-unmapped"}},
        {"DPInst by its manifest",
         "Install.exe",
         {"DPInst.xml"},
         nullptr,
         nullptr,
         {"setup-codes-unmapped"}},
        {"a batch file of pnputil",
         "install.cmd",
         {},
         "@pnputil /add-driver x.inf /install\r\n",
         nullptr,
         {"setup-codes-unmapped"}},
        {"mapped", "dpinst.exe", {}, nullptr, "dpinst", {}},
        {"mapped by a list", "pnputil.exe", {}, nullptr, "0,259", {}},
        {"no front end", "Install.exe", {"driver.inf"}, nullptr, nullptr, {}},
        {"a batch file of something else", "install.bat", {}, "@copy a b\r\n", nullptr, {}},
        {"malformed", "Install.exe", {}, nullptr, "0;259", {"setup-codes-malformed"}},
        {"malformed, front end",
         "dpinst.exe",
         {},
         nullptr,
         "dpinst,259",
         {"setup-codes-malformed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempPackage package;
        std::string exe = std::string("XP_x86/") + c.exe;
        // A script is written as the batch file's own text, because that row depends on what the
        // file says; the other rows need just a program of that name.
        if (c.script != nullptr)
            package.File(exe, c.script);
        else
            package.Program(exe);
        // The files beside the program all get the same placeholder text, so rows with DPInst.xml
        // and driver.inf differ by file name and not by content.
        for (const std::string& file : c.files)
            package.File("XP_x86/" + file, "<x/>");
        std::string ini = std::string("[Const]\nSetupXPx86Exe=") + c.exe + "\n";
        if (c.setting != nullptr)
            ini += std::string("SetupExitCodes=") + c.setting + "\n";
        package.Ini(ini);
        Json doc = package.CheckJson({"--os", "xp-x86"});
        std::vector<std::string> found;
        for (const auto& f : doc["findings"]) {
            std::string code = f["code"];
            // rfind with position 0 matches only at the start of the string, so this skips every
            // code without the prefix, and unrelated findings of the package cannot fail the row.
            if (code.rfind("setup-codes-", 0) != 0)
                continue;
            found.push_back(code);
            if (code == "setup-codes-malformed") {
                EXPECT_EQ(f["severity"], "error");
                EXPECT_EQ(f["key"], "SetupExitCodes");
                EXPECT_EQ(f["line"], 3);
            } else {
                EXPECT_EQ(f["severity"], "warning");
                EXPECT_EQ(f["systems"], Json({"xp-x86"}));
                EXPECT_NE(f["message"].get<std::string>().find(std::string("XP_x86\\") + c.exe),
                          std::string::npos)
                    << f["message"];
            }
        }
        // Compared as a list and not as a set, so the same code reported twice fails too.
        EXPECT_EQ(found, c.found);
    }
}

// The exit code given with --setup-exit is followed through to the launcher's exit status, the
// plan's event and the text report. A mapping can change the status, as 0x40000001 under dpinst
// becomes 3010; with a malformed list or no setting the code is passed on unchanged.
TEST(Check, ThePlanNamesTheCodeAndWhatItMeant) {
    struct Case {
        const char* setting;
        const char* code; // --setup-exit
        uint32_t status;
        const char* meaning; // the setup-code event's reason, null for none
    } cases[] = {
        {"dpinst", "0x40000001", 3010, "restart-needed"},
        {"dpinst", "0x80010000", 0x80010000u, "failure"},
        {"pnputil", "259", 0, "success"},
        {"0,259=0,1=3010", "1", 3010, "restart-needed"},
        {"0;1", "1", 1, "malformed"},
        {nullptr, "0x40000001", 0x40000001u, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "none") + " " + c.code);
        TempPackage package;
        package.Ini(c.setting != nullptr
                        ? std::string("[Const]\nSetupExitCodes=") + c.setting + "\n"
                        : std::string("[Const]\n"));
        Json doc = package.CheckJson({"--os", "xp-x86", "--setup-exit", c.code});
        const Json& system = doc["systems"][0];
        EXPECT_EQ(system["exit_status"], c.status) << system;
        size_t nSeen = 0;
        for (const auto& e : system["events"]) {
            if (e["event"] != "setup-code")
                continue;
            ++nSeen;
            EXPECT_EQ(e["reason_code"], c.meaning) << e;
            // Base 0 lets stoul take both spellings in the table: 0x40000001 is read as
            // hexadecimal, 259 as decimal.
            EXPECT_EQ(e["exit_code"], std::stoul(c.code, nullptr, 0)) << e;
            EXPECT_EQ(e["status"], c.status) << e;
        }
        // The loop above checks nothing when there is no event, so the count is what proves that
        // one is there, or that none is without the setting.
        EXPECT_EQ(nSeen, c.meaning != nullptr ? 1u : 0u) << system;
        // The text report's transcript has the same line.
        std::string text;
        package.Check({"--os", "xp-x86", "--setup-exit", c.code}, &text);
        // Both numbers are decimal here: for the first row the text is "exit code 1073741825 read
        // as 3010".
        std::string line = "  exit code " + std::to_string(std::stoul(c.code, nullptr, 0)) +
                           " read as " + std::to_string(c.status) + " (SetupExitCodes=";
        EXPECT_EQ(text.find(line) != std::string::npos, c.meaning != nullptr) << text;
    }
}

// A prefix Setup64.exe refuses, where the package asks for device removal.
TEST(Check, APrefixShorterThanBusAndVendorIsWarnedOfWhereRemovalIsAsked) {
    struct Case {
        const char* ini;
        std::set<Found> found;
    } cases[] = {
        {"DeviceIDNum=2\nDevDrvID0=USB\\VID_1D19\nDevDrvID1=USB\\\nDelAudioRegKey=1\n",
         {{"removal-prefix-too-short", "DevDrvID1", 4}}},
        {"DeviceIDNum=1\nDevDrvID0=USB\nEnableXPAudioClass=1\n",
         {{"removal-prefix-too-short", "DevDrvID0", 3}}},
        {"DeviceIDNum=1\nDevDrvID0=USB\\VID_1D19&PID_6105\nDelAudioRegKey=1\n", {}},
        {"DeviceIDNum=1\nDevDrvID0=USB\\\n", {}}, // no removal asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempPackage package;
        package.Ini(std::string("[Const]\n") + c.ini);
        std::set<Found> found;
        for (const Found& f : FindingsOf(package.CheckJson({"--os", "xp-x86"})))
            if (std::get<0>(f) == "removal-prefix-too-short")
                found.insert(f);
        EXPECT_EQ(found, c.found);
    }
}
