// What the launcher's own runs do on each system the check plays: the
// systems, their decisions and the reason of each.
#include "CheckFixture.h"

#include "device/DeviceChannel.h"
#include "run/RunLog.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// With no --os the check plays its default systems, and one Setting.ini gives each family
// different companion entries. The assertions then pick systems by position, so the list of ids
// below also fixes what each index means: 0 is xp-x86, 2 vista-x86, 3 vista-x64, 4 win7-sp1-x64
// and 5 win11-x64. A change to the default systems or their order has to be carried into all of
// them.
TEST(Check, PlansEverySystemWithTheLaunchersOwnDecisions) {
    TempPackage package;
    package.Program("Tools/Tool.exe");
    package.File("Hotfix/fix.msu", "package");
    package.Ini("[Const]\nSetup=Driver Setup\nAnotherAPNum=2\n"
                "AnotherAPXPx86Exe0=Tools\\Tool.exe\nAnotherAPVistax86Exe0=Hotfix\\fix.msu\n"
                "AnotherAPVistax86Exe1=Tools\\Tool.exe\nHotfixSilenceMode=1\nEnableTimer=1\n"
                "AnotherAPVistax64Exe0=Hotfix\\fix.msu\nAnotherAPVistax64Exe1=Tools\\Tool.exe\n"
                "WaitTimer=100\nHotfixMustRebootMessage=1\n");
    int nStatus = 0;
    Json doc = package.CheckJson({"--silence"}, &nStatus);
    EXPECT_EQ(nStatus, kCheckClean);
    // An ASSERT, since what follows indexes the systems up to 5 and would mean nothing on a
    // shorter list.
    ASSERT_EQ(doc["systems"].size(), 7u);
    // Holds the opening quote of a quoted command line; each expected start step closes it after
    // .exe. The hotfix step spells its path out in full because that path carries no quotes.
    const std::string root = "\"C:\\Users\\Public\\Downloads\\Driver Package\\";
    std::vector<std::string> ids;
    for (const auto& s : doc["systems"])
        ids.push_back(s["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"xp-x86", "xp-x64", "vista-x86", "vista-x64",
                                             "win7-sp1-x64", "win11-x64", "win11-arm64"}));

    // AnotherAPNum is 2 but XP x86 names only entry 0, so the unnamed entry 1 leaves no step. The
    // 0 before Silence is not the entry's index: on Vista x86 below, Tool.exe is entry 1 and is
    // still started with 0.
    EXPECT_EQ(Steps(doc["systems"][0]), (std::vector<std::string>{
                                            "start " + root + "XP_x86\\SetupDrv.exe\" Silence",
                                            "start " + root + "Tools\\Tool.exe\" 0 Silence",
                                            "message Please Reboot your computer.",
                                        }));
    // No hotfix package on XP: the question declined leaves no restart to do.
    EXPECT_EQ(doc["systems"][0]["exit_status"], 0);
    // The entries run in the order of their numbers after the setup program: the hotfix is Exe0
    // and the tool Exe1, so the package is opened before the tool starts.
    EXPECT_EQ(Steps(doc["systems"][2]),
              (std::vector<std::string>{
                  "start " + root + "Vista_x86\\SetupDrv.exe\" Silence",
                  "hotfix C:\\Users\\Public\\Downloads\\Driver Package\\Hotfix\\fix.msu",
                  "start " + root + "Tools\\Tool.exe\" 0 Silence",
                  "message Please Reboot your computer.",
              }));
    // The hidden wait of Vista and 11; none on 7 SP1, which skips the
    // package as Vista SP1 does.
    auto dialog = [&](size_t i) {
        // Takes the first dialog event of the system at that position.
        for (const auto& e : doc["systems"][i]["events"]) {
            if (e["event"] == "dialog")
                return e["timer_ms"].get<int>();
        }
        // Tells a system without a dialog event from one whose dialog has a timer of 0, which is
        // what 7 SP1 is expected to show.
        return -1;
    };
    // The 100 is WaitTimer, in force because EnableTimer is 1.
    EXPECT_EQ(dialog(2), 100);
    EXPECT_EQ(dialog(3), 100);
    EXPECT_EQ(dialog(4), 0);
    // Step 0 is the setup program's start, so the first companion entry stands at 1.
    EXPECT_EQ(Steps(doc["systems"][4])[1], "skipped Hotfix\\fix.msu");
    EXPECT_EQ(dialog(5), 100);
    // The transcript names the system it saw: 7 SP1 is not Vista SP1.
    std::string reason;
    // Vista_x64 names one hotfix package, so one skipped event is expected; with several, the last
    // would be kept.
    for (const auto& e : doc["systems"][4]["events"]) {
        if (e["event"] == "skipped")
            reason = e["reason_code"].get<std::string>() + ": " + e["reason"].get<std::string>();
    }
    EXPECT_EQ(reason, "windows-7-sp1: hotfix packages are not opened on Windows 7 SP1, which "
                      "reports Service Pack 1 as Vista SP1 does");
    // Vista SP1 is not among the default systems and has to be asked for. It skips the same
    // package under its own code, vista-sp1, where 7 SP1 gives windows-7-sp1.
    Json vistaSp1 = package.CheckJson({"--os", "vista-sp1-x86"});
    EXPECT_EQ(Outcomes(vistaSp1["systems"][0]).count("skipped vista-sp1"), 1u);
}

// The same package is played twice: first with no device described, where DevDrvID0 matches
// nothing, then with two devices and EEPROM contents given on the command line.
TEST(Check, DeviceCheckWithAndWithoutADevice) {
    TempPackage package;
    package.Ini("[Const]\nDeviceIDNum=1\nDevDrvID0=USB\\VID_1D19\nDelAudioRegKey=1\n");
    Json none = package.CheckJson({"--os", "xp-x86"});
    EXPECT_EQ(Steps(none["systems"][0]).size(), 1u); // the setup program alone
    EXPECT_EQ(none["systems"][0]["exit_status"], 0);

    // DevDrvID0 is the leading part of the first device's ID, so that one is removed; the second
    // has another vendor ID and leaves no step. Byte 8 is given as 0x50, which is 80, and the
    // expected write is 208, or 0xD0: the same value with 0x80 added.
    Json device = package.CheckJson({"--os", "xp-x86", "--eeprom", "8=0x50,38=1", "--device",
                                     "USB\\VID_1D19&PID_6105", "--device", "USB\\VID_0BDA"});
    EXPECT_EQ(Steps(device["systems"][0]),
              (std::vector<std::string>{
                  "start \"C:\\Users\\Public\\Downloads\\Driver Package\\XP_x86\\SetupDrv.exe\"",
                  "device-removed USB\\VID_1D19&PID_6105",
                  "eeprom-write 8=208",
                  "message Please Re-Plugin the USB device on your computer.",
              }));
    // The channel is a global of the launcher, so a check must leave it null; one left behind
    // would still be there for the next run in this process.
    EXPECT_EQ(g_pDeviceChannel, nullptr);
}

// CheckFinishInstall=1 makes the companion depend on a value the check cannot know. Without
// --finish-install the gate is open and the companion runs; with 0 it is closed and the setup
// program is the only step.
TEST(Check, OptionsForWhatTheAuthorCannotKnow) {
    TempPackage package;
    package.Program("Tools/Tool.exe");
    package.Ini(
        "[Const]\nCheckFinishInstall=1\nAnotherAPNum=1\nAnotherAPXPx64Exe0=Tools\\Tool.exe\n");
    Json open = package.CheckJson({"--os", "xp-x64", "--setup-exit", "5"});
    EXPECT_EQ(Steps(open["systems"][0]).size(), 2u);
    // The setup program's exit code given by --setup-exit becomes the launcher's exit status,
    // although a companion ran after it.
    EXPECT_EQ(open["systems"][0]["exit_status"], 5);
    // The root ends in a backslash here, and the expected command line still has just one between
    // Pkg and XP_x64.
    Json closed =
        package.CheckJson({"--os", "xp-x64", "--finish-install", "0", "--root", "D:\\Pkg\\"});
    EXPECT_EQ(Steps(closed["systems"][0]),
              std::vector<std::string>{"start \"D:\\Pkg\\XP_x64\\SetupDrv.exe\""});
}

// The events of one system that carry a reason, as "event reason-code".
std::vector<std::string> Reasons(const Json& system) {
    // Keeps the order of the events and any repeats, so a comparison with the result also checks
    // when each decision was taken.
    std::vector<std::string> reasons;
    for (const auto& e : system["events"]) {
        // Events without a code are left out. A start is one of them, which is why no expected
        // list below has a start entry.
        if (e.contains("reason_code"))
            reasons.push_back(e["event"].get<std::string>() + " " +
                              e["reason_code"].get<std::string>());
    }
    return reasons;
}

TEST(Check, EveryDecisionCarriesItsReasonCode) {
    // Expected codes are spelled through RunReasonName, so these cases tie an event to its
    // RunReason and not to the wording of the code.
    auto code = [](RunReason reason) { return std::string(RunReasonName(reason)); };
    // The trailing blank matches the one Reasons puts between event and code.
    const std::string check = "device-check ", gate = "gate ", notStarted = "not-started ";
    struct Case {
        std::string ini;
        std::vector<std::string> args;
        // The complete list in order: an additional event with a reason fails the case as much as
        // a missing one.
        std::vector<std::string> expected;
    } cases[] = {
        {"[Const]\n",
         {"--os", "xp-x86"},
         {check + code(RunReason::DeviceCheckOnXp), gate + code(RunReason::GateNotAsked)}},
        {"[Const]\nEnableAudioClass=1\nCheckFinishInstall=1\n",
         {"--os", "vista-x64"},
         {check + code(RunReason::DeviceCheckAudioClass), gate + code(RunReason::GateValueOne)}},
        {"[Const]\nCheckFinishInstall=1\n",
         {"--os", "vista-x86", "--finish-install", "0", "--silence"},
         {"silent " + code(RunReason::SilenceArgument),
          check + code(RunReason::DeviceCheckNoAudioClass), gate + code(RunReason::GateValueNotOne),
          "gate-skip " + code(RunReason::GateValueNotOne)}},
        {"[Const]\nSilenceMode=1\nSetupVistax86Exe=\n",
         {"--os", "vista-sp1-x86"},
         {"silent " + code(RunReason::SilenceModeSetting),
          notStarted + code(RunReason::NoSetupProgram),
          check + code(RunReason::DeviceCheckNoAudioClass), gate + code(RunReason::GateNotAsked)}},
        // Never found: no start. Found but refused: start, then not started.
        {"[Const]\nAnotherAPNum=2\nAnotherAPXPx86Exe0=Missing.exe\nAnotherAPXPx86Exe1=readme.txt\n",
         {"--os", "xp-x86"},
         {check + code(RunReason::DeviceCheckOnXp), gate + code(RunReason::GateNotAsked),
          notStarted + code(RunReason::ProgramNotFound),
          "failure " + code(RunReason::CompanionNotStarted),
          notStarted + code(RunReason::StartRefused),
          "failure " + code(RunReason::CompanionNotStarted)}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPVistax86Exe0=fix.msu\n",
         {"--os", "vista-sp1-x86"},
         {check + code(RunReason::DeviceCheckNoAudioClass), gate + code(RunReason::GateNotAsked),
          "skipped " + code(RunReason::HotfixOnVistaSp1)}},
        // A folder named as a package is no package: the shell is not asked.
        {"[Const]\nAnotherAPNum=1\nAnotherAPVistax86Exe0=Updates\\fix.msu\n",
         {"--os", "vista-x86"},
         {check + code(RunReason::DeviceCheckNoAudioClass), gate + code(RunReason::GateNotAsked),
          "skipped " + code(RunReason::HotfixIsAFolder),
          "failure " + code(RunReason::HotfixNotOpened)}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPVistax86Exe0=fix.msu\nEnableTimer=1\n",
         {"--os", "vista-x86"},
         {check + code(RunReason::DeviceCheckNoAudioClass), gate + code(RunReason::GateNotAsked),
          "wait-end " + code(RunReason::InstallersEnded)}},
    };
    // Each case gets a fresh package with the same three entries: readme.txt is there but is no
    // program, so its start is refused; fix.msu is a package; and Updates/fix.msu is a folder,
    // made by putting a file below it.
    for (const auto& c : cases) {
        TempPackage package;
        package.File("readme.txt", "text");
        package.File("fix.msu", "package");
        package.File("Updates/fix.msu/readme.txt", "text");
        package.Ini(c.ini);
        SCOPED_TRACE(c.ini);
        Json doc = package.CheckJson(c.args);
        EXPECT_EQ(Reasons(doc["systems"][0]), c.expected);
        if (c.ini.find("Updates") != std::string::npos) {
            for (const auto& e : doc["systems"][0]["events"])
                EXPECT_NE(e["event"], "hotfix");
        }
        // A program never found has no start event.
        for (const auto& e : doc["systems"][0]["events"]) {
            // Matters for the case that names Missing.exe. In that same case readme.txt, which
            // exists, does get a start event before it is refused.
            if (e["event"] == "start") {
                EXPECT_EQ(e["program"].get<std::string>().find("Missing"), std::string::npos);
            }
        }
    }
}

TEST(Check, ReasonCodesAreDistinctAndWorded) {
    std::set<std::string> names;
    // Casting the index relies on the reasons being numbered from 0 without gaps and on
    // kRunReasonCount being one past the last; a reason beyond the count would not be looked at.
    for (int i = 0; i < kRunReasonCount; ++i) {
        RunReason reason = static_cast<RunReason>(i);
        // insert reports false in second when the name is already in the set, so two reasons
        // sharing a code fail here.
        EXPECT_TRUE(names.insert(RunReasonName(reason)).second) << RunReasonName(reason);
        // Checks both directions at once: None must have no text, and every other reason must have
        // one.
        EXPECT_EQ(std::string(RunReasonText(reason)).empty(), reason == RunReason::None);
    }
}

// What the launcher is told on each system --os knows: the version, the
// service pack, the folder of 32-bit programs and the machine; and the
// variant it takes there.
TEST(Check, SystemsAsPeopleNameThem) {
    struct Case {
        // Both the argument given to --os and the id expected back in the JSON.
        const char* id;
        const char* name;
        // Ends in a blank where there is no service pack, as in "Windows NT 6.1 build 7600 ",
        // because the service pack's text follows that blank.
        const char* version;
        // Whether the folder of 32-bit programs is reported; true for ARM64 as well.
        bool x64;
        // The answer to the Vista SP1 probe, which is "yes" on Windows 7 SP1 too, but "no" on
        // Vista with Service Pack 2.
        const char* sp1;
        const char* variant;
        const char* arm64; // the arm64-setup reason, or none
    } cases[] = {
        {"xp-x86", "Windows XP x86", "Windows NT 5.1 build 2600 Service Pack 3", false, "no",
         "XP_x86", nullptr},
        {"xp-x64", "Windows XP x64", "Windows NT 5.2 build 3790 Service Pack 2", true, "no",
         "XP_x64", nullptr},
        {"vista-x86", "Windows Vista x86", "Windows NT 6.0 build 6002 Service Pack 2", false, "no",
         "Vista_x86", nullptr},
        {"vista-sp1-x64", "Windows Vista SP1 x64", "Windows NT 6.0 build 6001 Service Pack 1", true,
         "yes", "Vista_x64", nullptr},
        {"win7-x86", "Windows 7 x86", "Windows NT 6.1 build 7600 ", false, "no", "Vista_x86",
         nullptr},
        {"win7-x64", "Windows 7 x64", "Windows NT 6.1 build 7600 ", true, "no", "Vista_x64",
         nullptr},
        {"win7-sp1-x86", "Windows 7 SP1 x86", "Windows NT 6.1 build 7601 Service Pack 1", false,
         "yes", "Vista_x86", nullptr},
        {"win7-sp1-x64", "Windows 7 SP1 x64", "Windows NT 6.1 build 7601 Service Pack 1", true,
         "yes", "Vista_x64", nullptr},
        // 8.1 and later report 6.2 to a program whose manifest does not name them.
        {"win8.1-x64", "Windows 8.1 x64", "Windows NT 6.2 build 9200 ", true, "no", "Vista_x64",
         nullptr},
        {"win10-x86", "Windows 10 x86", "Windows NT 6.2 build 9200 ", false, "no", "Vista_x86",
         nullptr},
        {"win10-x64", "Windows 10 x64", "Windows NT 6.2 build 9200 ", true, "no", "Vista_x64",
         nullptr},
        {"win11-x64", "Windows 11 x64", "Windows NT 6.2 build 9200 ", true, "no", "Vista_x64",
         nullptr},
        {"win11-arm64", "Windows 11 ARM64", "Windows NT 6.2 build 9200 ", true, "no", "Vista_x64",
         "x64-setup-on-arm64"},
    };
    // One package serves all the cases, as only --os differs between them.
    TempPackage package;
    package.Ini("[Const]\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Json doc = package.CheckJson({"--os", c.id});
        const Json& system = doc["systems"][0];
        EXPECT_EQ(system["id"], c.id);
        EXPECT_EQ(system["name"], c.name);
        EXPECT_EQ(system["variant"], c.variant);
        // Keyed by the question, so a question asked twice keeps its last answer.
        std::map<std::string, std::string> probes;
        std::string arm64;
        for (const auto& e : system["events"]) {
            if (e["event"] == "probe")
                probes[e["question"]] = e["answer"];
            if (e["event"] == "arm64-setup")
                arm64 = e["reason_code"];
        }
        EXPECT_EQ(probes["version"], c.version);
        EXPECT_EQ(probes["ProgramFilesDir (x86)"], c.x64 ? "C:\\Program Files (x86)" : "");
        EXPECT_EQ(probes["Vista SP1"], c.sp1);
        // A null in the table means that no arm64-setup event is expected, and arm64 then stays
        // empty; the choice here keeps the null pointer out of the string comparison.
        EXPECT_EQ(arm64, c.arm64 ? c.arm64 : "");
        std::string text;
        package.Check({"--os", c.id}, &text);
        EXPECT_NE(text.find(std::string(c.name) + " (" + c.variant + "):"), std::string::npos)
            << text;
    }
}

// An ARM64 machine runs the package's ARM64 driver setup program where it
// has one; the check shows it on Windows 11 ARM64, and the x64 program there
// where it has none.
TEST(Check, Arm64SetupProgram) {
    struct Case {
        std::string ini;
        // Added to the programs TempPackage lays down itself: the first case adds none and still
        // starts Vista_x64\SetupDrv.exe.
        std::vector<std::string> programs;
        // Empty means the default systems, whose list itself depends on the package: win11-arm64
        // drops out once SetupVistax64Exe is emptied and no ARM64 program is named.
        std::vector<std::string> args;
        // In the order of the --os arguments, or in the default order when there are none.
        std::vector<std::string> ids;
        // Relative to the package root; empty where the start is not compared. SetupVistaARM64Exe
        // without SetupVistaARM64Path is looked up below Vista_x64, so Arm64\Setup.exe becomes
        // Vista_x64\Arm64\Setup.exe.
        std::string arm64Start; // the command line of win11-arm64's setup program
        std::set<Found> expected;
    } cases[] = {
        // None: the x64 program runs there, and the check says what follows.
        {"[Const]\n",
         {},
         {"--os", "win11-x64", "--os", "win11-arm64"},
         {"win11-x64", "win11-arm64"},
         "Vista_x64\\SetupDrv.exe",
         {{"arm64-runs-x64-setup", "SetupVistaARM64Path", 0}}},
        // By default the systems of people, and ARM64 where the package has a
        // program for it, or an x64 one of the Vista family that ARM64 takes.
        {"[Const]\n",
         {},
         {},
         {"xp-x86", "xp-x64", "vista-x86", "vista-x64", "win7-sp1-x64", "win11-x64", "win11-arm64"},
         "Vista_x64\\SetupDrv.exe",
         {{"arm64-runs-x64-setup", "SetupVistaARM64Path", 0}}},
        {"[Const]\nSetupVistax64Exe=\n",
         {},
         {},
         {"xp-x86", "xp-x64", "vista-x86", "vista-x64", "win7-sp1-x64", "win11-x64"},
         "",
         {{"no-setup-program", "SetupVistax64Exe", 2}}},
        // Windows 10 on ARM takes the Vista_x64 one too (here a 32-bit x86
        // program, which it runs; an x64 one fails: ReadsEachProgramsHeader).
        {"[Const]\n",
         {},
         {"--os", "win10-arm64"},
         {"win10-arm64"},
         "",
         {{"arm64-runs-x64-setup", "SetupVistaARM64Path", 0}}},
        {"[Const]\nSetupVistaARM64Path=Vista_ARM64\n",
         {"Vista_ARM64/SetupDrv.exe"},
         {},
         {"xp-x86", "xp-x64", "vista-x86", "vista-x64", "win7-sp1-x64", "win11-x64", "win11-arm64"},
         "Vista_ARM64\\SetupDrv.exe",
         {}},
        {"[Const]\nSetupVistaARM64Exe=Arm64\\Setup.exe\n",
         {"Vista_x64/Arm64/Setup.exe"},
         {"--os", "win11-arm64"},
         {"win11-arm64"},
         "Vista_x64\\Arm64\\Setup.exe",
         {}},
        // Its keys bear the finding of a program that is not there.
        {"[Const]\nSetupVistaARM64Path=Vista_ARM64\nSetupVistaARM64Exe=Setup.exe\n",
         {},
         {"--os", "win11-arm64", "--os", "win11-x64"},
         {"win11-arm64", "win11-x64"},
         "",
         {{"missing-program", "SetupVistaARM64Path", 2},
          {"missing-program", "SetupVistaARM64Exe", 3}}},
        {"[Const]\nSetupVistaARM64Path=..\\Arm\n",
         {},
         {"--os", "win11-x64"},
         {"win11-x64"},
         "",
         {{"outside-package", "SetupVistaARM64Path", 2}}},
    };
    for (const auto& c : cases) {
        TempPackage package;
        for (const auto& p : c.programs)
            package.Program(p);
        package.Ini(c.ini);
        SCOPED_TRACE(c.ini);
        Json doc = package.CheckJson(c.args);
        std::vector<std::string> ids;
        for (const auto& system : doc["systems"]) {
            // Recorded before the skip below, so the list of ids covers every system, not just the
            // one whose start is compared.
            ids.push_back(system["id"]);
            if (system["id"] != "win11-arm64" || c.arm64Start.empty())
                continue;
            // at() throws when there is no step at all, which fails the test instead of reading
            // past the end.
            EXPECT_EQ(Steps(system).at(0),
                      "start \"C:\\Users\\Public\\Downloads\\Driver Package\\" + c.arm64Start +
                          "\"");
        }
        EXPECT_EQ(ids, c.ids);
        // The whole set is compared, so an unexpected finding fails too. The ..\Arm case plays
        // only win11-x64 and still expects outside-package: that finding does not need an ARM64
        // system among those played.
        EXPECT_EQ(FindingsOf(doc), c.expected);
    }
}
