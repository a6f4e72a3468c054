// What the values of Setting.ini mean to the launcher: the paths of its
// program keys, where they lead, and the device removal they ask for.
#include "CheckFixture.h"

#include "check/CheckCommand.h"
#include "device/DeviceChannel.h"
#include "platform/sim/PeImage.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

TEST(Check, PathsSpeltAsAuthorsWriteThem) {
    // A dot segment and a trailing backslash, a forward slash, a ".." segment:
    // the system finds each program, so the check must too.
    TempPackage package;
    package.Program("AP/Tool1.exe");
    package.Ini("[Const]\nSetupXPx86Path=.\\XP_x86\\\nAnotherAPNum=2\n"
                "AnotherAPXPx86Exe0=AP/Tool1.exe\nAnotherAPXPx86Exe1=XP_x86\\..\\AP\\Tool1.exe\n");
    Json doc = package.CheckJson({"--os", "xp-x86", "--root", "C:\\Pkg"});
    for (const Found& f : FindingsOf(doc))
        EXPECT_NE(std::get<0>(f), "missing-program") << std::get<1>(f);
    EXPECT_EQ(Steps(doc["systems"][0]),
              (std::vector<std::string>{"start \"C:\\Pkg\\.\\XP_x86\\\\SetupDrv.exe\"",
                                        "start \"C:\\Pkg\\AP/Tool1.exe\" 0",
                                        "start \"C:\\Pkg\\XP_x86\\..\\AP\\Tool1.exe\" 0"}));
}

TEST(Check, AnEmptyPathKeyDropsTheVariantAndNothingElse) {
    TempPackage package;
    package.Ini("[Const]\nSetupVistax64Path=\n");
    int nStatus = 0;
    Json doc = package.CheckJson({"--strict"}, &nStatus);
    EXPECT_EQ(FindingsOf(doc), (std::set<Found>{{"no-setup-program", "SetupVistax64Path", 2}}));
    EXPECT_EQ(nStatus, kCheckClean);
}

TEST(Check, ProgramKeysThatReachAboveThePackage) {
    struct Case {
        std::string ini;
        std::set<std::string> expected; // keys with outside-package
    } cases[] = {
        {"AnotherAPXPx86Exe0=..\\Other\\Tool.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=../Tool.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=Tools/../../Tool.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=Tools\\\\..\\..\\Tool.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=C:\\Windows\\notepad.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=c:Tool.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=\\Windows\\notepad.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=\\\\server\\share\\Tool.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=\\\\?\\C:\\Windows\\notepad.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=\\\\.\\pipe\\tool", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=Tools\\NUL", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=Tool.exe:payload", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPXPx86Exe0=... \\Tool.exe", {"AnotherAPXPx86Exe0"}},
        {"AnotherAPVistax86Exe0=fix.msu:x", {"AnotherAPVistax86Exe0"}},
        {"SetupXPx86Exe=SetupDrv.exe:stream", {"SetupXPx86Exe"}},
        {"AnotherAPVistax64Exe0=..\\fix.msu", {"AnotherAPVistax64Exe0"}},
        {"SetupXPx86Path=..\\Drivers", {"SetupXPx86Path"}},
        {"SetupXPx64Path=/Drivers\nSetupXPx64Exe=..\\Setup.exe", {"SetupXPx64Path"}},
        {"SetupXPx64Path=XP_x64\nSetupXPx64Exe=C:\\Setup.exe", {"SetupXPx64Exe"}},
        {"SetupVistax86Exe=..\\..\\Setup.exe", {"SetupVistax86Exe"}},
        {"SetupVistax64Path=.\nSetupVistax64Exe=..\\Setup.exe", {"SetupVistax64Exe"}},
        // Inside the package all along.
        {"AnotherAPXPx86Exe0=XP_x86\\..\\Tools\\Tool.exe", {}},
        {"AnotherAPXPx86Exe0=.\\Tools\\.\\Tool.exe", {}},
        {"AnotherAPXPx86Exe0=Tools\\Tool.exe ..\\..\\argument", {}},
        {"SetupXPx86Path=.\\XP_x86\nSetupXPx86Exe=..\\XP_x86\\SetupDrv.exe", {}},
        {"AnotherAPXPx86Exe0=Tools..\\Tool.exe", {}},
        // An empty path key drops the variant: its program key is never read.
        {"SetupVistax64Path=", {}},
        {"SetupXPx86Path=\nSetupXPx86Exe=\\Setup.exe", {}},
        {"SetupXPx64Path=C:\\Drivers\nSetupXPx64Exe=", {}},
    };
    for (const auto& c : cases) {
        TempPackage package;
        package.Ini("[Const]\nAnotherAPNum=1\n" + c.ini + "\n");
        SCOPED_TRACE(c.ini);
        std::set<std::string> keys;
        Json doc = package.CheckJson();
        for (const auto& f : doc["findings"]) {
            if (f["code"] != "outside-package")
                continue;
            keys.insert(f["key"].get<std::string>());
            // The launcher never starts it: an error, in the launcher's words.
            EXPECT_EQ(f["severity"], "error");
            EXPECT_NE(
                f["message"].get<std::string>().find(RunReasonText(RunReason::OutsidePackage)),
                std::string::npos);
        }
        EXPECT_EQ(keys, c.expected);
    }
}

// On 64-bit Windows only the launcher's 64-bit build beside it removes
// devices: the check warns of a package that asks for removal without it,
// and its runs show the hand-off or the failure.
TEST(Check, RemovalOn64BitWindowsNeedsSetup64) {
    const std::string kAsks = "[Const]\nDeviceIDNum=1\nDevDrvID0=USB\\VID_1D19\nDelAudioRegKey=1\n";
    // The Vista family checks the device, and removes its entries, only
    // with EnableAudioClass: without it only XP x64 reaches the removal.
    const Json kXpX64 = Json({"xp-x64"});
    const Json kEvery64Bit =
        Json({"xp-x64", "vista-x64", "win7-sp1-x64", "win11-x64", "win11-arm64"});
    struct Case {
        std::string ini;
        bool bHelper;
        std::set<Found> expected;
        Json systems;
    } cases[] = {
        {kAsks, false, {{"removal-needs-64-bit", "DelAudioRegKey", 4}}, kXpX64},
        {kAsks + "EnableAudioClass=1\n",
         false,
         {{"removal-needs-64-bit", "DelAudioRegKey", 4}},
         kEvery64Bit},
        {kAsks + "EnableAudioClass=1\n", true, {}, Json()},
        {"[Const]\nDeviceIDNum=1\nDevDrvID0=USB\\VID_1D19\nEnableXPAudioClass=1\n",
         false,
         {{"removal-needs-64-bit", "EnableXPAudioClass", 4}},
         kXpX64},
        {"[Const]\nDelAudioRegKey=1\n",
         false,
         {{"removal-without-prefixes", "DelAudioRegKey", 2}},
         Json()},
    };
    for (const auto& c : cases) {
        TempPackage package;
        package.Ini(c.ini);
        if (c.bHelper)
            package.Launcher("setup64.EXE", kImageFileMachineAmd64);
        SCOPED_TRACE(c.ini);
        Json doc = package.CheckJson();
        // Without an ARM64 setup program, ARM64 takes the x64 one: noted
        // whatever else the package holds.
        std::set<Found> expected = c.expected;
        expected.insert({"arm64-runs-x64-setup", "SetupVistaARM64Path", 0});
        EXPECT_EQ(FindingsOf(doc), expected);
        for (const auto& f : doc["findings"]) {
            if (f["code"] != "removal-needs-64-bit")
                continue;
            EXPECT_EQ(f["systems"], c.systems);
        }
    }

    const std::vector<std::string> kRun = {"--os",        "xp-x64",   "--eeprom",
                                           "8=0x50,38=1", "--device", "USB\\VID_1D19&PID_6105"};
    TempPackage without;
    without.Ini(kAsks);
    Json skipped = without.CheckJson(kRun);
    EXPECT_EQ(skipped["systems"][0]["exit_status"], 1627);

    TempPackage with;
    with.Ini(kAsks);
    with.Launcher("Setup64.exe", kImageFileMachineAmd64);
    Json handed = with.CheckJson(kRun);
    // The EEPROM rewrite wants the device re-plugged: a restart's status.
    EXPECT_EQ(handed["systems"][0]["exit_status"], 3010);
    std::vector<std::string> steps = Steps(handed["systems"][0]);
    EXPECT_NE(std::find(steps.begin(), steps.end(),
                        "start \"C:\\Users\\Public\\Downloads\\Driver Package\\Setup64.exe\" "
                        "/removedevices \"USB\\VID_1D19\""),
              steps.end())
        << ::testing::PrintToString(steps);
    EXPECT_EQ(g_pDeviceChannel, nullptr);
}

// The launcher hands the removal only to its own 64-bit build: a Setup64.exe
// of another version, another program or the 32-bit build under that name
// removes nothing, and the run says why.
TEST(Check, Setup64IsJudgedAsTheLauncherJudgesIt) {
    const std::string kAsks = "[Const]\nDeviceIDNum=1\nDevDrvID0=USB\\VID_1D19\nDelAudioRegKey=1\n";
    const std::vector<std::string> kRun = {"--os",        "xp-x64",   "--eeprom",
                                           "8=0x50,38=1", "--device", "USB\\VID_1D19&PID_6105"};
    struct Case {
        const char* name;
        std::function<void(TempPackage&)> helper;
        RunReason reason; // of the removal's failure; None: removed
        int nStatus;
    } cases[] = {
        {"the 64-bit build",
         [](TempPackage& p) { p.Launcher("Setup64.exe", kImageFileMachineAmd64); }, RunReason::None,
         3010},
        {"another version",
         [](TempPackage& p) { p.Launcher("Setup64.exe", kImageFileMachineAmd64, 2); },
         RunReason::HelperNotSameBuild, 1627},
        {"another program",
         [](TempPackage& p) { p.Program("Setup64.exe", kImageFileMachineAmd64, 5, 2); },
         RunReason::HelperNotSameBuild, 1627},
        {"the 32-bit build",
         [](TempPackage& p) { p.Launcher("Setup64.exe", kImageFileMachineI386); },
         RunReason::DevicesNotRemoved, 1627},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempPackage package;
        package.Ini(kAsks);
        c.helper(package);
        Json doc = package.CheckJson(kRun);
        const Json& run = doc["systems"][0];
        EXPECT_EQ(run["exit_status"], c.nStatus);
        std::string failure;
        for (const auto& e : run["events"]) {
            if (e["event"] == "failure")
                failure = e["reason"].get<std::string>();
        }
        EXPECT_EQ(failure, c.reason != RunReason::None ? RunReasonText(c.reason) : "");
        // The finding says so without a device or a system named.
        EXPECT_EQ(
            FindingsOf(package.CheckJson()).count({"removal-helper-refused", "DelAudioRegKey", 4}),
            c.reason != RunReason::None ? 1u : 0u);
    }
}

// A 64-bit driver setup program writes FinishInstall to its own, 64-bit view
// of the registry; the launcher reads the 32-bit one.
TEST(Check, A64BitSetupProgramBehindTheGateIsToldWhereToWrite) {
    struct Case {
        uint16_t nMachine;
        const char* gate;
        bool bNoted;
    } cases[] = {
        {kImageFileMachineAmd64, "1", true},
        {kImageFileMachineAmd64, "0", false},
        {kImageFileMachineI386, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nMachine) + " " + c.gate);
        TempPackage package;
        package.Program("Vista_x64/SetupDrv.exe", c.nMachine, 5, 2);
        package.Program("Tools/Tool.exe");
        package.Ini(std::string("[Const]\nCheckFinishInstall=") + c.gate +
                    "\nAnotherAPNum=1\nAnotherAPVistax64Exe0=Tools\\Tool.exe\n");
        Json doc = package.CheckJson({"--os", "win7-sp1-x64", "--os", "vista-x86"});
        std::set<Found> found = FindingsOf(doc);
        EXPECT_EQ(found.count({"finish-install-view", "CheckFinishInstall", 2}),
                  c.bNoted ? 1u : 0u);
        for (const auto& f : doc["findings"]) {
            if (f["code"] != "finish-install-view")
                continue;
            EXPECT_EQ(f["severity"], "note");
            EXPECT_EQ(f["systems"], Json({"win7-sp1-x64"}));
            EXPECT_NE(f["message"].get<std::string>().find("KEY_WOW64_32KEY"), std::string::npos);
        }
    }
}
