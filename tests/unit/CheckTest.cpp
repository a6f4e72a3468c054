#include "app/OsVariant.h"
#include "check/CheckCommand.h"
#include "check/Findings.h"
#include "check/Report.h"
#include "check/Utf8.h"
#include "device/DeviceChannel.h"
#include "platform/sim/PeImage.h"
#include "run/RunLog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;
using namespace std::string_literals;
using Json = nlohmann::json;

namespace {
void ExpectPlanAgreesWithFindings(const Json& doc);

// A package folder of its own below the temporary folder, with the driver
// setup program of every variant unless a case says otherwise.
class TempPackage {
  public:
    explicit TempPackage(bool bSetupPrograms = true) {
        std::string templ = (fs::temp_directory_path() / "saldrin-check.XXXXXX").string();
        dir = mkdtemp(templ.data());
        if (bSetupPrograms) {
            for (const char* variant : {"XP_x86", "XP_x64", "Vista_x86", "Vista_x64"})
                Program(std::string(variant) + "/SetupDrv.exe");
        }
    }
    ~TempPackage() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    TempPackage(const TempPackage&) = delete;
    TempPackage& operator=(const TempPackage&) = delete;

    void File(const std::string& relative, const std::string& content) {
        fs::path path = fs::path(dir) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void Program(const std::string& relative, uint16_t nMachine = kImageFileMachineI386,
                 uint16_t nMajor = 5, uint16_t nMinor = 1) {
        File(relative, MinimalProgramImage(nMachine, nMajor, nMinor));
    }
    void Ini(const std::string& body) { File("Setting.ini", body); }

    // saldrin-check with the arguments and the package folder last.
    int Check(std::vector<std::string> args, std::string* pOut = nullptr) {
        args.insert(args.begin(), "saldrin-check");
        args.push_back(dir);
        std::vector<const char*> argv;
        for (const auto& a : args)
            argv.push_back(a.c_str());
        std::string out, err;
        int nStatus = RunCheck(static_cast<int>(argv.size()), argv.data(), out, err);
        if (pOut != nullptr)
            *pOut = out + err;
        return nStatus;
    }
    Json CheckJson(std::vector<std::string> args = {}, int* pStatus = nullptr) {
        args.push_back("--json");
        std::string out;
        int nStatus = Check(args, &out);
        if (pStatus != nullptr)
            *pStatus = nStatus;
        Json doc = Json::parse(out);
        ExpectPlanAgreesWithFindings(doc);
        return doc;
    }

    std::string dir;
};

using Found = std::tuple<std::string, std::string, int>; // code, key, line

// What a system's plan did with its programs: "start", or a failed start,
// a skipped entry or an unopened package, with its reason code.
std::set<std::string> Outcomes(const Json& system) {
    std::set<std::string> outcomes;
    for (const auto& e : system["events"]) {
        std::string kind = e["event"];
        if (kind == "not-started" || kind == "skipped")
            outcomes.insert(kind + " " + e["reason_code"].get<std::string>());
        else if (kind == "hotfix" && e["opened"] == 0)
            outcomes.insert("hotfix not-opened");
        else if (kind == "start")
            outcomes.insert("start");
        else if (kind == "arm64-setup" && e["reason_code"] == "x64-setup-on-arm64")
            outcomes.insert("arm64-setup x64-setup-on-arm64");
    }
    return outcomes;
}

// Every program finding stands on an outcome of each system it names, and
// every failed start, skipped entry and unopened package of a plan has its
// finding on that system: a plan and a finding never contradict each other.
void ExpectPlanAgreesWithFindings(const Json& doc) {
    const std::map<std::string, std::string> kCodeOf = {
        {"not-started not-found", "missing-program"},
        {"hotfix not-opened", "missing-program"},
        // A package XP has no installer for, though the package has it.
        {"hotfix not-opened on xp", "msu-on-xp"},
        {"not-started start-refused", "not-a-program"},
        {"not-started path-too-long", "too-long"},
        {"not-started outside-package", "outside-package"},
        {"skipped outside-package", "outside-package"},
        {"not-started command-line-too-long", "too-long"},
        {"not-started folder-unknown", "too-long"},
        {"skipped path-too-long", "too-long"},
        {"skipped folder-unknown", "too-long"},
        {"not-started no-setup-program", "no-setup-program"},
        {"skipped vista-sp1", "hotfix-skipped-on-vista-sp1"},
        {"skipped windows-7-sp1", "hotfix-skipped-on-7-sp1"},
        {"arm64-setup x64-setup-on-arm64", "arm64-runs-x64-setup"},
        {"skipped hotfix-is-a-folder", "folder-as-package"},
        {"start", "program-text-split"},
    };
    std::map<std::string, std::set<std::string>> outcomes; // by system id
    for (const auto& system : doc["systems"])
        outcomes[system["id"]] = Outcomes(system);
    auto names = [](const Json& finding, const std::string& id) {
        const Json& systems = finding["systems"];
        return systems.empty() || std::find(systems.begin(), systems.end(), id) != systems.end();
    };
    const std::set<std::string> kOfPlans = {
        "missing-program",    "not-a-program",      "too-long",           "no-setup-program",
        "program-text-split", "path-too-long",      "unreadable-program", "arm64-runs-x64-setup",
        "wrong-machine",      "needs-newer-windows"};
    // A program not found, not started or not opened, where the check knows
    // the cause better: past the system's length limit, or not readable.
    const std::set<std::string> kUnseen = {"not-started not-found", "not-started start-refused",
                                           "hotfix not-opened"};
    const std::set<std::string> kCauses = {"path-too-long", "unreadable-program"};
    // A program the system refused to start, by what its header says.
    const std::set<std::string> kRefusals = {"wrong-machine", "needs-newer-windows"};
    auto stands = [&](const std::string& outcome, const std::string& code) {
        return (kCodeOf.count(outcome) && kCodeOf.at(outcome) == code) ||
               (kUnseen.count(outcome) && kCauses.count(code)) ||
               (outcome == "not-started start-refused" && kRefusals.count(code));
    };
    for (const auto& f : doc["findings"]) {
        if (kOfPlans.count(f["code"])) {
            for (const auto& [id, done] : outcomes) {
                if (!names(f, id))
                    continue;
                bool bShown = false;
                for (const std::string& outcome : done)
                    bShown = bShown || stands(outcome, f["code"]);
                EXPECT_TRUE(bShown) << f["code"] << " on " << id << " without its outcome";
            }
        }
    }
    for (const auto& [id, done] : outcomes) {
        for (const std::string& outcome : done) {
            if (outcome == "start")
                continue;
            bool bFound = false;
            for (const auto& f : doc["findings"]) {
                bFound = bFound || (stands(outcome, f["code"]) && names(f, id));
                bFound = bFound || (outcome == "hotfix not-opened" && id.rfind("xp-", 0) == 0 &&
                                    f["code"] == kCodeOf.at("hotfix not-opened on xp"));
            }
            EXPECT_TRUE(bFound) << outcome << " on " << id << " without its finding";
        }
    }
}

std::set<Found> FindingsOf(const Json& doc) {
    std::set<Found> found;
    for (const auto& f : doc["findings"])
        found.insert({f["code"], f["key"].is_null() ? "" : f["key"].get<std::string>(),
                      f["line"].is_null() ? 0 : f["line"].get<int>()});
    return found;
}

// The events of one system that say what a person would see, as lines.
std::vector<std::string> Steps(const Json& system) {
    std::vector<std::string> steps;
    for (const auto& e : system["events"]) {
        std::string kind = e["event"];
        if (kind == "start")
            steps.push_back("start " + e["command_line"].get<std::string>());
        else if (kind == "message")
            steps.push_back("message " + e["text"].get<std::string>());
        else if (kind == "eeprom-write")
            steps.push_back("eeprom-write " + std::to_string(e["offset"].get<int>()) + "=" +
                            std::to_string(e["value"].get<int>()));
        else if (kind == "hotfix")
            steps.push_back("hotfix " + e["file"].get<std::string>());
        else if (kind == "skipped")
            steps.push_back("skipped " + e["entry"].get<std::string>());
        else if (kind == "device-removed")
            steps.push_back("device-removed " + e["hardware_id"].get<std::string>());
    }
    return steps;
}
} // namespace

TEST(Check, FindsTheMistakesOfASettingsFile) {
    struct Case {
        std::string ini;
        std::set<Found> expected;
    } cases[] = {
        {"[Const]\nSetup=Driver\n", {}},
        {"[Const]\nSilenceMod=1\nsetup=x\n", {{"unknown-key", "SilenceMod", 2}}},
        {"[Const]\n#MustRePlugin=1\n", {{"unknown-key", "#MustRePlugin", 2}}},
        {"[Other]\nSetup=x\n", {{"no-const-section", "", 0}, {"other-section", "Setup", 2}}},
        {"[Const]\nSetup=a\nSETUP=b\n", {{"duplicate-key", "SETUP", 3}}},
        {"[Const]\nSilenceMode=yes\nWaitTimer=12ms\nEnableAudioClass=+1\n",
         {{"not-a-number", "SilenceMode", 2}, {"not-a-number", "WaitTimer", 3}}},
        {"[Const]\nDeviceIDNum=2\nDevDrvID0=\nDevDrvID3=USB\n",
         {{"empty-prefix", "DevDrvID0", 3},
          {"empty-prefix", "DeviceIDNum", 2},
          {"entry-beyond-count", "DevDrvID3", 4}}},
        {"[Const]\nDeviceIDNum=11\nDevDrvID10=x\n",
         {{"count-too-large", "DeviceIDNum", 2},
          {"empty-prefix", "DeviceIDNum", 2},
          {"entry-beyond-count", "DevDrvID10", 3}}},
        {"[Const]\nAnotherAPNum=6\n",
         {{"count-too-large", "AnotherAPNum", 2}, {"empty-entry", "AnotherAPNum", 2}}},
        {"[Const]\nDelAudioRegKey=1\n", {{"removal-without-prefixes", "DelAudioRegKey", 2}}},
        {"[Const]\nEnableTimer=1\n", {{"timer-without-hotfix", "EnableTimer", 2}}},
        {"[Const]\nCheckFinishInstall=1\n", {{"gate-without-effect", "CheckFinishInstall", 2}}},
        {"[Const]\nMustRePlugin=1\n", {{"replug-twice", "MustRePlugin", 2}}},
        {"[Const]\njust words\n", {{"unreadable-line", "", 2}}},
        // No system understands a UTF-8 mark: [Const] on its line is no section.
        {"\xEF\xBB\xBF[Const]\nSetup=x\n",
         {{"utf8-mark", "", 1}, {"no-const-section", "", 0}, {"other-section", "Setup", 2}}},
        {"\xEF\xBB\xBF\n[Const]\nSetup=x\n", {{"utf8-mark", "", 1}}},
        {"[Const]\nSetup=Caf\xE9\n", {{"non-ascii", "", 2}}},
        {"[Const]\nSetup=a\0b\n"s, {{"not-plain-text", "", 2}}},
        // Unicode text is read, big-endian text is not.
        {"\xFF\xFE[\0C\0"s, {{"unicode-text", "", 1}, {"no-const-section", "", 0}}},
        {"\xFF\xFE[\0C\0o\0n\0s\0t\0]\0\n\0S\0e\0t\0u\0p\0=\0x\0"s, {{"unicode-text", "", 1}}},
        {"\xFE\xFF\0[\0C"s, {{"not-plain-text", "", 1}}},
        // Only the first section of a name is read.
        {"[Const]\nSetup=a\n[Other]\n[CONST]\nSetup=b\nSilenceMod=1\n",
         {{"repeated-section", "", 4}}},
        {"[Other]\nA=1\n[Const]\nSetup=a\n[other]\nB=2\n",
         {{"other-section", "A", 2}, {"repeated-section", "", 5}}},
        {"[Con", {{"no-const-section", "", 0}}},
    };
    for (const auto& c : cases) {
        TempPackage package;
        package.Ini(c.ini);
        SCOPED_TRACE(c.ini);
        // The package has a Vista x64 driver setup program and no ARM64
        // one: the default systems' ARM64 column says so.
        std::set<Found> expected = c.expected;
        expected.insert({"arm64-runs-x64-setup", "SetupVistaARM64Path", 0});
        EXPECT_EQ(FindingsOf(package.CheckJson()), expected);
    }
}

TEST(Check, FindsTheMistakesOfProgramTexts) {
    struct Case {
        const char* ini;
        std::vector<std::string> programs;
        std::set<Found> expected;
    } cases[] = {
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Tool.exe\n",
         {},
         {{"missing-program", "AnotherAPXPx86Exe0", 3}}},
        // Letter case does not matter to the file system.
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=tools\\TOOL.exe\n", {"Tools/Tool.exe"}, {}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Tool /x\n",
         {"Tools/Tool.exe"},
         {{"program-text-split", "AnotherAPXPx86Exe0", 3}}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=readme.txt\n",
         {},
         {{"not-a-program", "AnotherAPXPx86Exe0", 3}}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPVistax64Exe0=fix.msu\n",
         {"fix.msu"},
         {{"hotfix-skipped-on-vista-sp1", "AnotherAPVistax64Exe0", 3},
          {"hotfix-skipped-on-7-sp1", "AnotherAPVistax64Exe0", 3}}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx64Exe0=fix.msu\n",
         {},
         {{"msu-on-xp", "AnotherAPXPx64Exe0", 3}, {"missing-program", "AnotherAPXPx64Exe0", 3}}},
        // Refused before anything is looked for: it is not missing, it is
        // never the package's.
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=..\\Other\\Tool.exe\n",
         {},
         {{"outside-package", "AnotherAPXPx86Exe0", 3}}},
        {"[Const]\nSetupVistax86Exe=\n", {}, {{"no-setup-program", "SetupVistax86Exe", 2}}},
        {"[Const]\nSetupXPx86Exe=Setup\n",
         {"XP_x86/Setup.exe"},
         {{"program-text-split", "SetupXPx86Exe", 2}}},
    };
    for (const auto& c : cases) {
        TempPackage package;
        package.File("readme.txt", "text");
        for (const auto& p : c.programs)
            package.Program(p);
        package.Ini(c.ini);
        SCOPED_TRACE(c.ini);
        // The package has a Vista x64 driver setup program and no ARM64
        // one: the default systems' ARM64 column says so.
        std::set<Found> expected = c.expected;
        expected.insert({"arm64-runs-x64-setup", "SetupVistaARM64Path", 0});
        EXPECT_EQ(FindingsOf(package.CheckJson()), expected);
    }
}

// Each program's header against each system: its machine and the system
// version it asks for; a file that is no Windows program is named as such,
// whatever is wrong with it.
TEST(Check, ReadsEachProgramsHeader) {
    const std::string x64 = MinimalProgramImage(kImageFileMachineAmd64, 5, 2);
    const std::string arm64 = MinimalProgramImage(kImageFileMachineArm64, 6, 2);
    const std::string win7 = MinimalProgramImage(kImageFileMachineI386, 6, 1);
    std::string pastEnd = MinimalProgramImage(kImageFileMachineI386, 5, 1);
    pastEnd[0x3C] = '\x00';
    pastEnd[0x3D] = '\x10'; // the header at 0x1000, past the file's end
    std::string notPe = MinimalProgramImage(kImageFileMachineI386, 5, 1);
    notPe[0x40] = 'N';
    notPe[0x41] = 'E';
    std::string unknown = MinimalProgramImage(kImageFileMachineI386, 5, 1);
    unknown[0x44] = '\xC4'; // ARMv7 Thumb-2, 0x01C4
    unknown[0x45] = '\x01';
    struct Case {
        std::string content;
        const char* pszSystem;
        const char* pszCode; // nullptr: it starts
        uint32_t nExit;
    } cases[] = {
        {x64, "xp-x86", "wrong-machine", 1603},
        {x64, "win10-x86", "wrong-machine", 1603},
        {x64, "xp-x64", nullptr, 0},
        {x64, "win10-arm64", "wrong-machine", 1603},
        {x64, "win11-arm64", nullptr, 0},
        {arm64, "win11-x64", "wrong-machine", 1603},
        {arm64, "win10-arm64", nullptr, 0},
        {win7, "xp-x64", "needs-newer-windows", 1603},
        {win7, "vista-x86", "needs-newer-windows", 1603},
        {win7, "win7-x86", nullptr, 0},
        {MinimalProgramImage(kImageFileMachineI386, 6, 3), "win8.1-x64", nullptr, 0},
        {MinimalProgramImage(kImageFileMachineI386, 10, 0), "win8.1-x64", "needs-newer-windows",
         1603},
        {MinimalProgramImage(kImageFileMachineI386, 10, 0), "win10-x86", nullptr, 0},
        {"MZ", "xp-x86", "not-a-program", 1603},
        {win7.substr(0, 0x60), "win7-x86", "not-a-program", 1603},
        {pastEnd, "xp-x86", "not-a-program", 1603},
        {notPe, "xp-x86", "not-a-program", 1603},
        {unknown, "win11-arm64", "wrong-machine", 1603},
    };
    for (const Case& c : cases) {
        TempPackage package(false);
        package.File("Drivers/Setup.exe", c.content);
        package.Ini("[Const]\nSetupXPx86Path=Drivers\nSetupXPx64Path=Drivers\n"
                    "SetupVistax86Path=Drivers\nSetupVistax64Path=Drivers\n"
                    "SetupXPx86Exe=Setup.exe\nSetupXPx64Exe=Setup.exe\n"
                    "SetupVistax86Exe=Setup.exe\nSetupVistax64Exe=Setup.exe\n"
                    "SetupVistaARM64Path=Drivers\n");
        SCOPED_TRACE(std::string(c.pszSystem) + " " + std::to_string(c.content.size()));
        Json doc = package.CheckJson({"--os", c.pszSystem});
        EXPECT_EQ(doc["systems"][0]["exit_status"], c.nExit);
        std::set<std::string> codes;
        for (const auto& f : doc["findings"])
            codes.insert(f["code"]);
        EXPECT_EQ(codes, c.pszCode ? std::set<std::string>{c.pszCode} : std::set<std::string>{});
        // Runs under a 64-bit Wine that plays every system start them all.
        if (c.pszCode != nullptr && std::string(c.pszCode) != "not-a-program" &&
            c.content != unknown) {
            EXPECT_EQ(package.CheckJson(
                          {"--os", c.pszSystem, "--any-machine"})["systems"][0]["exit_status"],
                      0u);
        }
    }
}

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
    ASSERT_EQ(doc["systems"].size(), 7u);
    const std::string root = "\"C:\\Users\\Public\\Downloads\\Driver Package\\";
    std::vector<std::string> ids;
    for (const auto& s : doc["systems"])
        ids.push_back(s["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"xp-x86", "xp-x64", "vista-x86", "vista-x64",
                                             "win7-sp1-x64", "win11-x64", "win11-arm64"}));

    EXPECT_EQ(Steps(doc["systems"][0]), (std::vector<std::string>{
                                            "start " + root + "XP_x86\\SetupDrv.exe\" Silence",
                                            "start " + root + "Tools\\Tool.exe\" 0 Silence",
                                            "message Please Reboot your computer.",
                                        }));
    // No hotfix package on XP: the question declined leaves no restart to do.
    EXPECT_EQ(doc["systems"][0]["exit_status"], 0);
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
        for (const auto& e : doc["systems"][i]["events"]) {
            if (e["event"] == "dialog")
                return e["timer_ms"].get<int>();
        }
        return -1;
    };
    EXPECT_EQ(dialog(2), 100);
    EXPECT_EQ(dialog(3), 100);
    EXPECT_EQ(dialog(4), 0);
    EXPECT_EQ(Steps(doc["systems"][4])[1], "skipped Hotfix\\fix.msu");
    EXPECT_EQ(dialog(5), 100);
    // The transcript names the system it saw: 7 SP1 is not Vista SP1.
    std::string reason;
    for (const auto& e : doc["systems"][4]["events"]) {
        if (e["event"] == "skipped")
            reason = e["reason_code"].get<std::string>() + ": " + e["reason"].get<std::string>();
    }
    EXPECT_EQ(reason, "windows-7-sp1: hotfix packages are not opened on Windows 7 SP1, which "
                      "reports Service Pack 1 as Vista SP1 does");
    Json vistaSp1 = package.CheckJson({"--os", "vista-sp1-x86"});
    EXPECT_EQ(Outcomes(vistaSp1["systems"][0]).count("skipped vista-sp1"), 1u);
}

TEST(Check, DeviceCheckWithAndWithoutADevice) {
    TempPackage package;
    package.Ini("[Const]\nDeviceIDNum=1\nDevDrvID0=USB\\VID_1D19\nDelAudioRegKey=1\n");
    Json none = package.CheckJson({"--os", "xp-x86"});
    EXPECT_EQ(Steps(none["systems"][0]).size(), 1u); // the setup program alone
    EXPECT_EQ(none["systems"][0]["exit_status"], 0);

    Json device = package.CheckJson({"--os", "xp-x86", "--eeprom", "8=0x50,38=1", "--device",
                                     "USB\\VID_1D19&PID_6105", "--device", "USB\\VID_0BDA"});
    EXPECT_EQ(Steps(device["systems"][0]),
              (std::vector<std::string>{
                  "start \"C:\\Users\\Public\\Downloads\\Driver Package\\XP_x86\\SetupDrv.exe\"",
                  "device-removed USB\\VID_1D19&PID_6105",
                  "eeprom-write 8=208",
                  "message Please Re-Plugin the USB device on your computer.",
              }));
    EXPECT_EQ(g_pDeviceChannel, nullptr);
}

TEST(Check, OptionsForWhatTheAuthorCannotKnow) {
    TempPackage package;
    package.Program("Tools/Tool.exe");
    package.Ini(
        "[Const]\nCheckFinishInstall=1\nAnotherAPNum=1\nAnotherAPXPx64Exe0=Tools\\Tool.exe\n");
    Json open = package.CheckJson({"--os", "xp-x64", "--setup-exit", "5"});
    EXPECT_EQ(Steps(open["systems"][0]).size(), 2u);
    EXPECT_EQ(open["systems"][0]["exit_status"], 5);
    Json closed =
        package.CheckJson({"--os", "xp-x64", "--finish-install", "0", "--root", "D:\\Pkg\\"});
    EXPECT_EQ(Steps(closed["systems"][0]),
              std::vector<std::string>{"start \"D:\\Pkg\\XP_x64\\SetupDrv.exe\""});
}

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

TEST(Check, AMsuPackageOpensWhereTheSystemHasItsInstaller) {
    // XP has no installer for .msu packages: the plan must not open one
    // there, as its own finding says; Vista opens it. A program text that
    // names a folder starts nothing.
    TempPackage package;
    package.File("fix.msu", "hotfix");
    package.File("Tools/Sub/readme.txt", "x");
    package.Ini(
        "[Const]\nAnotherAPNum=2\nAnotherAPXPx86Exe0=fix.msu\nAnotherAPXPx86Exe1=Tools\\Sub\n"
        "AnotherAPVistax86Exe0=fix.msu\n");
    for (const char* system : {"xp-x86", "vista-x86"}) {
        SCOPED_TRACE(system);
        Json doc = package.CheckJson({"--os", system});
        bool bVista = std::string(system) == "vista-x86";
        int nHotfixes = 0;
        for (const auto& e : doc["systems"][0]["events"]) {
            if (e["event"] == "hotfix") {
                EXPECT_EQ(e["opened"], bVista ? 1 : 0);
                ++nHotfixes;
            }
        }
        EXPECT_EQ(nHotfixes, 1);
        std::string folder = "\"C:\\Users\\Public\\Downloads\\Driver Package\\";
        std::vector<std::string> steps = {"start " + folder + (bVista ? "Vista_x86" : "XP_x86") +
                                              "\\SetupDrv.exe\"",
                                          "hotfix " + folder.substr(1) + "fix.msu"};
        // A folder is no program: it is not started, and says so.
        if (!bVista)
            steps.push_back("message CreateProcess failed.");
        EXPECT_EQ(Steps(doc["systems"][0]), steps);
        EXPECT_EQ(FindingsOf(doc).count({"missing-program", "AnotherAPXPx86Exe1", 4}),
                  bVista ? 0u : 1u);
    }
}

TEST(Check, PathsThatDoNotFitAtTheRoot) {
    TempPackage package;
    package.Program("Tools/Tool.exe");
    package.Ini("[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Tool.exe\n");
    // The setup program's path does not fit; nor does Setting.ini's path fit
    // the system's reader, so the companion count is the default 0.
    std::string root = "C:\\" + std::string(490, 'r');
    Json doc = package.CheckJson({"--os", "xp-x86", "--root", root});
    EXPECT_EQ(FindingsOf(doc), (std::set<Found>{{"too-long", "SetupXPx86Exe", 0},
                                                {"settings-path-too-long", "", 0},
                                                {"entry-beyond-count", "AnotherAPXPx86Exe0", 3}}));
    int nStatus = package.Check({"--os", "xp-x86", "--root", root});
    EXPECT_EQ(nStatus, kCheckFoundErrors);
}

TEST(Check, ExitStatusAndTheCommandLine) {
    TempPackage clean;
    clean.Ini("[Const]\nSetup=x\n");
    EXPECT_EQ(clean.Check({}), kCheckClean);
    TempPackage warned;
    warned.Ini("[Const]\nSilenceMod=1\n");
    EXPECT_EQ(warned.Check({}), kCheckClean);
    EXPECT_EQ(warned.Check({"--strict"}), kCheckFoundErrors);
    TempPackage broken(false);
    EXPECT_EQ(broken.Check({}), kCheckFoundErrors);

    std::string out;
    for (std::vector<std::string> args : {std::vector<std::string>{"--os", "win7"},
                                          {"--eeprom", "8"},
                                          {"--eeprom", "300=1"},
                                          {"--finish-install", "2"},
                                          {"--setup-exit", "-1"},
                                          {"--bogus"},
                                          {"--root"},
                                          {"--root", "\\"},
                                          {"extra-folder"}}) {
        EXPECT_EQ(clean.Check(args, &out), kCheckCannotRun) << args[0];
        EXPECT_NE(out.find("saldrin-check"), std::string::npos) << out;
    }
    const char* argv[] = {"saldrin-check", "/nonexistent/package"};
    std::string err;
    EXPECT_EQ(RunCheck(2, argv, out, err), kCheckCannotRun);
    EXPECT_EQ(err, "saldrin-check: no package folder at /nonexistent/package\n");
}

TEST(Check, PackagesThatAreOddOrLarge) {
    // No Setting.ini at all: the defaults, still checked.
    TempPackage bare;
    Json doc = bare.CheckJson();
    const Found arm64 = {"arm64-runs-x64-setup", "SetupVistaARM64Path", 0};
    EXPECT_EQ(FindingsOf(doc), (std::set<Found>{{"no-settings-file", "", 0}, arm64}));
    EXPECT_EQ(doc["settings"]["found"], false);

    // Names with blanks and bytes beyond ASCII, and a folder that links back
    // to its parent.
    TempPackage odd;
    odd.Program("Caf\xE9 Tools/My Tool.exe");
    odd.Ini("[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Caf\xE9 Tools\\My Tool.exe\n");
    fs::create_directory_symlink(odd.dir, fs::path(odd.dir) / "loop");
    EXPECT_EQ(FindingsOf(odd.CheckJson()), (std::set<Found>{{"non-ascii", "", 3}, arm64}));

    // Host names in UTF-8 are the names the system shows in its code page,
    // the one Setting.ini is written in: the program is found and starts.
    // The same name written in UTF-8 in Setting.ini is not a name of the
    // package for the system's ANSI reader.
    for (const auto& [ini, bStarts] : {std::pair{"Ger\xE4t \x80.exe"s, true},
                                       std::pair{"Ger\xC3\xA4t \xE2\x82\xAC.exe"s, false}}) {
        TempPackage western;
        western.Program("XP_x86/Ger\xC3\xA4t \xE2\x82\xAC.exe");
        western.Ini("[Const]\nSetupXPx86Exe=" + ini + "\n");
        Json plan = western.CheckJson({"--os", "xp-x86"});
        EXPECT_EQ(plan["systems"][0]["exit_status"], bStarts ? 0 : 1603) << ini;
    }

    // A value of 100,000 characters, and 10 MB of settings.
    TempPackage large;
    std::string ini = "[Const]\nSetup=" + std::string(100000, 'v') + "\n";
    while (ini.size() < 10u * 1024u * 1024u)
        ini += "; a comment line to make the file large enough to matter\n";
    large.Ini(ini);
    EXPECT_EQ(FindingsOf(large.CheckJson()), (std::set<Found>{{"text-cut", "Setup", 2}, arm64}));

    // Bytes of no text at all.
    TempPackage binary;
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    binary.Ini(noise);
    int nStatus = 0;
    Json result = binary.CheckJson({}, &nStatus);
    EXPECT_EQ(nStatus, kCheckFoundErrors);
    EXPECT_EQ(result["findings"][0]["code"], "not-plain-text");
}

TEST(Check, JsonShapeIsStable) {
    TempPackage package;
    package.Ini("[Const]\nSilenceMod=1\n");
    Json doc = package.CheckJson({"--os", "vista-x64"});
    for (const char* key : {"tool", "format", "package", "root", "settings", "options", "systems",
                            "findings", "summary"})
        EXPECT_TRUE(doc.contains(key)) << key;
    EXPECT_EQ(doc["format"], 1);
    const Json& system = doc["systems"][0];
    for (const char* key : {"id", "name", "variant", "exit_status", "message_boxes",
                            "blocks_unattended_run", "events"})
        EXPECT_TRUE(system.contains(key)) << key;
    EXPECT_EQ(system["variant"], "Vista_x64");
    for (const auto& e : system["events"]) {
        ASSERT_TRUE(e.contains("event"));
        EXPECT_NE(e["event"], "argument"); // the check passes no argument of its own
    }
    const Json& finding = doc["findings"][0];
    EXPECT_EQ(finding["code"], "unknown-key");
    EXPECT_EQ(finding["severity"], "warning");
    EXPECT_EQ(finding["key"], "SilenceMod");
    EXPECT_EQ(finding["line"], 2);
    EXPECT_TRUE(finding["systems"].is_array());
    EXPECT_EQ(finding["message"],
              "SilenceMod is not a key the launcher reads; did you mean SilenceMode?");
    EXPECT_EQ(doc["summary"], (Json{{"errors", 0}, {"warnings", 1}, {"notes", 0}}));
}

// The events of one system that carry a reason, as "event reason-code".
std::vector<std::string> Reasons(const Json& system) {
    std::vector<std::string> reasons;
    for (const auto& e : system["events"]) {
        if (e.contains("reason_code"))
            reasons.push_back(e["event"].get<std::string>() + " " +
                              e["reason_code"].get<std::string>());
    }
    return reasons;
}

TEST(Check, EveryDecisionCarriesItsReasonCode) {
    auto code = [](RunReason reason) { return std::string(RunReasonName(reason)); };
    const std::string check = "device-check ", gate = "gate ", notStarted = "not-started ";
    struct Case {
        std::string ini;
        std::vector<std::string> args;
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
            if (e["event"] == "start") {
                EXPECT_EQ(e["program"].get<std::string>().find("Missing"), std::string::npos);
            }
        }
    }
}

TEST(Check, ReasonCodesAreDistinctAndWorded) {
    std::set<std::string> names;
    for (int i = 0; i < kRunReasonCount; ++i) {
        RunReason reason = static_cast<RunReason>(i);
        EXPECT_TRUE(names.insert(RunReasonName(reason)).second) << RunReasonName(reason);
        EXPECT_EQ(std::string(RunReasonText(reason)).empty(), reason == RunReason::None);
    }
}

TEST(Check, SystemsAreASetAndEveryKeyIsNamed) {
    using Named = std::tuple<std::string, std::string, int, std::vector<std::string>>;
    auto named = [](const Json& doc) {
        std::set<Named> found;
        for (const auto& f : doc["findings"]) {
            if (f["code"] == "missing-program" || f["code"] == "no-setup-program" ||
                f["code"] == "not-a-program")
                found.insert({f["code"], f["key"].is_null() ? "" : f["key"].get<std::string>(),
                              f["line"].is_null() ? 0 : f["line"].get<int>(),
                              f["systems"].get<std::vector<std::string>>()});
        }
        return found;
    };
    struct Case {
        std::string ini;
        std::vector<std::string> args;
        std::set<Named> expected;
    } cases[] = {
        // Two entries of one system with the same text: both keys, the
        // system once, and two systems are not "all" of three.
        {"[Const]\nAnotherAPNum=2\nAnotherAPXPx86Exe0=Missing.exe\nAnotherAPXPx86Exe1=Missing."
         "exe\n",
         {"--os", "xp-x86", "--os", "vista-x86", "--os", "xp-x64"},
         {{"missing-program", "AnotherAPXPx86Exe0", 3, {"xp-x86"}},
          {"missing-program", "AnotherAPXPx86Exe1", 4, {"xp-x86"}}}},
        {"[Const]\nAnotherAPNum=2\nAnotherAPXPx86Exe0=Missing.exe\nAnotherAPXPx86Exe1=Missing."
         "exe\n",
         {"--os", "xp-x86", "--os", "vista-x86"},
         {{"missing-program", "AnotherAPXPx86Exe0", 3, {"xp-x86"}},
          {"missing-program", "AnotherAPXPx86Exe1", 4, {"xp-x86"}}}},
        // Each key with the systems that read it; every system checked: no
        // list of them.
        {"[Const]\nSetupXPx86Exe=Missing.exe\nSetupXPx64Exe=Missing.exe\n"
         "SetupVistax86Exe=Missing.exe\nSetupVistax64Exe=Missing.exe\n",
         {},
         {{"missing-program", "SetupXPx86Exe", 2, {"xp-x86"}},
          {"missing-program", "SetupXPx64Exe", 3, {"xp-x64"}},
          {"missing-program", "SetupVistax86Exe", 4, {"vista-x86"}},
          {"missing-program",
           "SetupVistax64Exe",
           5,
           {"vista-x64", "win7-sp1-x64", "win11-x64", "win11-arm64"}}}},
        {"[Const]\nSetupVistax86Exe=Missing.exe\n",
         {"--os", "vista-x86", "--os", "vista-sp1-x86"},
         {{"missing-program", "SetupVistax86Exe", 2, {}}}},
        // The setup program's folder and program keys are both concerned.
        {"[Const]\nSetupXPx86Path=Drivers\nSetupXPx86Exe=Setup.exe\n",
         {"--os", "xp-x86", "--os", "xp-x64"},
         {{"missing-program", "SetupXPx86Path", 2, {"xp-x86"}},
          {"missing-program", "SetupXPx86Exe", 3, {"xp-x86"}}}},
        {"[Const]\nSetupVistax86Path=\nSetupVistax86Exe=\n",
         {"--os", "vista-x86", "--os", "vista-sp1-x86", "--os", "xp-x86"},
         {{"no-setup-program", "SetupVistax86Path", 2, {"vista-x86", "vista-sp1-x86"}},
          {"no-setup-program", "SetupVistax86Exe", 3, {"vista-x86", "vista-sp1-x86"}}}},
    };
    for (const auto& c : cases) {
        TempPackage package;
        package.Ini(c.ini);
        SCOPED_TRACE(c.ini);
        EXPECT_EQ(named(package.CheckJson(c.args)), c.expected);
    }
}

TEST(Check, NumbersAreDecimalOrHexadecimal) {
    TempPackage package;
    package.Ini("[Const]\n");
    struct Case {
        const char* setupExit;
        uint32_t expected;
    } cases[] = {{"010", 10},  {"08", 8}, {"0x1F", 31},
                 {"0X10", 16}, {"0", 0},  {"4294967295", 4294967295u}};
    for (const auto& c : cases) {
        Json doc = package.CheckJson({"--os", "xp-x86", "--setup-exit", c.setupExit});
        EXPECT_EQ(doc["systems"][0]["exit_status"].get<uint32_t>(), c.expected) << c.setupExit;
    }
    Json doc = package.CheckJson({"--os", "xp-x86", "--eeprom", "010=0x50,0x26=09"});
    EXPECT_EQ(doc["options"]["eeprom"], (Json{{"10", 0x50}, {"38", 9}}));
    std::string out;
    for (const char* bad : {"0x", "1e3", "0x1G", "08a", "0b1", "4294967296"})
        EXPECT_EQ(package.Check({"--setup-exit", bad}, &out), kCheckCannotRun) << bad;
    EXPECT_EQ(package.Check({"--eeprom", "8=0x100"}, &out), kCheckCannotRun);
}

TEST(Check, ManyKeysEachFoundOnce) {
    // Findings grow with the keys, not with their square: 20,000 unknown
    // keys are each found once, with its own line.
    TempPackage package;
    std::string ini = "[Const]\n";
    const int nKeys = 20000;
    for (int i = 0; i < nKeys; ++i)
        ini += "Unknown" + std::to_string(i) + "=1\n";
    package.Ini(ini);
    Json doc = package.CheckJson({"--os", "xp-x86"});
    ASSERT_EQ(doc["findings"].size(), static_cast<size_t>(nKeys));
    const Json& last = doc["findings"][nKeys - 1];
    EXPECT_EQ(last["code"], "unknown-key");
    EXPECT_EQ(last["key"], "Unknown" + std::to_string(nKeys - 1));
    EXPECT_EQ(last["line"], nKeys + 1);
}

TEST(Check, AnEmptyPathKeyDropsTheVariantAndNothingElse) {
    TempPackage package;
    package.Ini("[Const]\nSetupVistax64Path=\n");
    int nStatus = 0;
    Json doc = package.CheckJson({"--strict"}, &nStatus);
    EXPECT_EQ(FindingsOf(doc), (std::set<Found>{{"no-setup-program", "SetupVistax64Path", 2}}));
    EXPECT_EQ(nStatus, kCheckClean);
}

TEST(Check, TheRootIsReadLikePackageNames) {
    TempPackage package;
    package.Ini("[Const]\n");
    const std::string root = "C:\\Users\\J\xC3\xBCrgen\\Treiber";
    Json doc = package.CheckJson({"--os", "xp-x86", "--root", root});
    EXPECT_EQ(doc["root"], root);
    std::string commandLine;
    for (const auto& e : doc["systems"][0]["events"]) {
        if (e["event"] == "start")
            commandLine = e["command_line"];
    }
    EXPECT_EQ(commandLine, "\"" + root + "\\XP_x86\\SetupDrv.exe\"");
    std::string text;
    package.Check({"--os", "xp-x86", "--root", root}, &text);
    EXPECT_NE(text.find("unpacked at:  " + root + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + root + "\\XP_x86\\SetupDrv.exe\""), std::string::npos) << text;

    // Lengths count the bytes of the code page: Setting.ini's path of 260
    // characters is read, one more is not.
    std::string umlauts;
    for (int i = 0; i < 10; ++i)
        umlauts += "\xC3\xBC";
    for (size_t nPath : {260u, 261u}) {
        std::string longRoot = "C:\\" + umlauts + std::string(nPath - 3 - 10 - 12, 'a');
        Json found = package.CheckJson({"--os", "xp-x86", "--root", longRoot});
        EXPECT_EQ(FindingsOf(found).count({"settings-path-too-long", "", 0}), nPath > 260 ? 1u : 0u)
            << nPath;
    }
}

TEST(Check, TheWalkStopsWhereNoPathOfTheLauncherReaches) {
    // No text of Setting.ini names a file deeper than 511 characters below
    // the package folder, so the walk does not go there.
    TempPackage package;
    std::string deep;
    for (int i = 0; i < 400; ++i)
        deep += "d/";
    package.Program("d/d/Tool.exe");
    package.Program(deep + "Deep.exe");
    PackageFolder folder;
    std::string error;
    ASSERT_TRUE(LoadPackage(package.dir, folder, error)) << error;
    EXPECT_EQ(folder.files.count("d\\d\\Tool.exe"), 1u);
    for (const auto& file : folder.files)
        EXPECT_LE(file.first.size(), kMaxPackageName) << file.first.substr(0, 40);
    // The package folder, the four variants' folders, and "d" down to where
    // a file's name would pass the limit, not the 400 folders there are.
    EXPECT_EQ(folder.nFoldersListed, 5 + (kMaxPackageName - 1) / 2);
}

namespace {
// The host's files, with the folders and files named (by the end of their
// path) refused as permissions refuse them, which the superuser the tests
// may run as never meets.
class CDeniedReader : public IPackageReader {
  public:
    explicit CDeniedReader(std::set<std::string> denied) : m_denied(std::move(denied)) {}
    bool List(const std::string& path, std::vector<Entry>& entries, std::string& reason) override {
        return !Denied(path, reason) && HostReader().List(path, entries, reason);
    }
    bool Read(const std::string& path, size_t nMax, std::string& content,
              std::string& reason) override {
        return !Denied(path, reason) && HostReader().Read(path, nMax, content, reason);
    }

  private:
    bool Denied(const std::string& path, std::string& reason) const {
        for (const std::string& end : m_denied) {
            if (path.size() > end.size() &&
                path.compare(path.size() - end.size(), end.size(), end) == 0 &&
                path[path.size() - end.size() - 1] == '/') {
                reason = "Permission denied";
                return true;
            }
        }
        return false;
    }
    std::set<std::string> m_denied;
};

int CheckThrough(IPackageReader& reader, const TempPackage& package, std::vector<std::string> args,
                 std::string& out) {
    args.insert(args.begin(), "saldrin-check");
    args.push_back(package.dir);
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    std::string err;
    return RunCheck(static_cast<int>(argv.size()), argv.data(), out, err, reader);
}
} // namespace

TEST(Check, UnreadableEntriesHaveAFindingOfTheirOwn) {
    TempPackage package;
    package.Program("Tools/Tool.exe");
    package.File("Docs/readme.txt", "text");
    package.Ini("[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Tool.exe\n");
    CDeniedReader reader({"Tools", "XP_x64/SetupDrv.exe", "Docs"});
    const std::vector<std::string> systems = {"--os", "xp-x86", "--os", "xp-x64"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), systems.begin(), systems.end());
        return args;
    };

    std::string out;
    EXPECT_EQ(CheckThrough(reader, package, with({"--json"}), out), kCheckFoundErrors);
    Json doc = Json::parse(out);
    ExpectPlanAgreesWithFindings(doc);
    EXPECT_EQ(FindingsOf(doc), (std::set<Found>{{"unreadable", "", 0},
                                                {"unreadable-program", "AnotherAPXPx86Exe0", 3},
                                                {"unreadable-program", "SetupXPx64Exe", 0}}));
    std::multiset<std::string> unreadable;
    for (const auto& f : doc["findings"]) {
        if (f["code"] == "unreadable")
            unreadable.insert(f["message"].get<std::string>().substr(0, 19));
    }
    EXPECT_EQ(unreadable, (std::multiset<std::string>{"Docs is a folder th", "Tools is a folder t",
                                                      "XP_x64\\SetupDrv.exe"}));

    // Every format carries them; the table does not state as fact what
    // rests on them.
    EXPECT_EQ(CheckThrough(reader, package, with({}), out), kCheckFoundErrors);
    EXPECT_NE(out.find("exit status        1619?           1603?"), std::string::npos) << out;
    EXPECT_NE(out.find("(?: rests on a program the check could not read"), std::string::npos);
    EXPECT_NE(out.find("warning unreadable: Docs is a folder that could not be read"),
              std::string::npos)
        << out;
    EXPECT_EQ(CheckThrough(reader, package, with({"--format", "gcc"}), out), kCheckFoundErrors);
    EXPECT_NE(out.find("/Setting.ini:1: warning: Docs is a folder that could not be read "
                       "(Permission denied)"),
              std::string::npos)
        << out;
    EXPECT_EQ(CheckThrough(reader, package, with({"--format", "sarif"}), out), kCheckFoundErrors);
    std::multiset<std::string> rules;
    Json sarif = Json::parse(out);
    for (const auto& result : sarif["runs"][0]["results"])
        rules.insert(result["ruleId"].get<std::string>());
    EXPECT_EQ(rules.count("unreadable"), 3u);
    EXPECT_EQ(rules.count("unreadable-program"), 2u);
    EXPECT_EQ(rules.count("missing-program") + rules.count("not-a-program"), 0u);

    // An entry no key names costs a warning, not the package's verdict.
    CDeniedReader docs({"Docs"});
    EXPECT_EQ(CheckThrough(docs, package, with({}), out), kCheckClean) << out;
    EXPECT_EQ(CheckThrough(docs, package, with({"--strict"}), out), kCheckFoundErrors);

    // A Setting.ini that cannot be read: every key at its default, as the
    // launcher reads a file it cannot open, and a finding in every format.
    CDeniedReader settings({"Setting.ini"});
    EXPECT_EQ(CheckThrough(settings, package, with({"--json"}), out), kCheckClean) << out;
    doc = Json::parse(out);
    EXPECT_EQ(FindingsOf(doc), (std::set<Found>{{"unreadable", "", 0}}));
    EXPECT_EQ(doc["systems"][0]["exit_status"], 0); // the companion entry is not read
    EXPECT_EQ(Steps(doc["systems"][0]).size(), 1u);
    for (std::vector<std::string> format :
         {std::vector<std::string>{}, {"--format", "gcc"}, {"--format", "sarif"}}) {
        EXPECT_EQ(CheckThrough(settings, package, with(format), out), kCheckClean);
        EXPECT_NE(out.find("Setting.ini could not be read (Permission denied)"), std::string::npos)
            << out;
    }
}

TEST(Check, AProgramPathPastTheAnsiLimitIsTooLongNotMissing) {
    // At the default root a program below a folder of 240 characters has a
    // path of some 290: the file is there, but the system's ANSI calls take
    // 260.
    const std::string folder(240, 'p');
    struct Case {
        std::string ini;
        std::vector<std::string> programs;
        std::string os;
        std::set<Found> expected;
    } cases[] = {
        {"SetupXPx86Path=" + folder,
         {folder + "/SetupDrv.exe"},
         "xp-x86",
         {{"path-too-long", "SetupXPx86Path", 2}}},
        {"AnotherAPNum=1\nAnotherAPXPx86Exe0=" + folder + "\\Tool.exe",
         {folder + "/Tool.exe"},
         "xp-x86",
         {{"path-too-long", "AnotherAPXPx86Exe0", 3}}},
        {"AnotherAPNum=1\nAnotherAPVistax86Exe0=" + folder + "\\fix.msu",
         {folder + "/fix.msu"},
         "vista-x86",
         {{"path-too-long", "AnotherAPVistax86Exe0", 3},
          {"hotfix-skipped-on-vista-sp1", "AnotherAPVistax86Exe0", 3},
          {"hotfix-skipped-on-7-sp1", "AnotherAPVistax86Exe0", 3}}},
        // Not there at all: missing, however long.
        {"AnotherAPNum=1\nAnotherAPXPx86Exe0=" + folder + "\\Tool.exe",
         {},
         "xp-x86",
         {{"missing-program", "AnotherAPXPx86Exe0", 3}}},
    };
    for (const auto& c : cases) {
        TempPackage package;
        for (const auto& p : c.programs)
            package.Program(p);
        package.Ini("[Const]\n" + c.ini + "\n");
        SCOPED_TRACE(c.ini.substr(0, 40));
        Json doc = package.CheckJson({"--os", c.os});
        EXPECT_EQ(FindingsOf(doc), c.expected);
        // The hotfix notes agree: a package no system opens is not said to
        // be opened on Vista.
        for (const auto& f : doc["findings"]) {
            if (f["code"] == "hotfix-skipped-on-vista-sp1") {
                EXPECT_EQ(f["message"].get<std::string>().find("opened on Vista"),
                          std::string::npos)
                    << f["message"];
            }
        }
    }
}

namespace {
// A plan of a system made by hand, for what the launcher's runs hardly show.
SystemPlan HandPlan(const char* pszSystem, OsVariant variant, std::vector<PlanEvent> events) {
    SystemPlan plan;
    plan.pSpec = FindSystem(pszSystem);
    plan.variant = OsVariantName(variant);
    plan.events = std::move(events);
    plan.folder = CheckOptions().root;
    return plan;
}
} // namespace

TEST(Check, FindingsAreMergedByCodeKeyAndLine) {
    // The same program of the same key refused on two systems, worded
    // differently: one finding of both systems.
    PackageFolder package;
    CheckOptions options;
    auto refused = [](RunReason reason) {
        return std::vector<PlanEvent>{
            {RunEventKind::NotStarted, "Vista_x86\\SetupDrv.exe", std::nullopt, 0, 0, 0, reason}};
    };
    std::vector<SystemPlan> plans = {
        HandPlan("vista-x86", OsVariant::Vista_x86, refused(RunReason::PathTooLong)),
        HandPlan("vista-sp1-x86", OsVariant::Vista_x86, refused(RunReason::CommandLineTooLong)),
        HandPlan("xp-x86", OsVariant::XP_x86, {})};
    std::vector<Finding> findings = FindFindings(package, plans, options);
    std::vector<Finding> tooLong;
    for (const Finding& f : findings) {
        if (f.code == "too-long")
            tooLong.push_back(f);
    }
    ASSERT_EQ(tooLong.size(), 1u);
    EXPECT_EQ(tooLong[0].key, "SetupVistax86Exe");
    EXPECT_EQ(tooLong[0].systems, (std::vector<std::string>{"vista-x86", "vista-sp1-x86"}));
}

TEST(Check, ASystemIsShownAsAnotherOnlyWhenItsEventsAreTheSame) {
    // Two messages too long to show in full look alike, but they are not.
    PackageFolder package;
    CheckOptions options;
    auto message = [](char c) {
        return std::vector<PlanEvent>{
            {RunEventKind::Message, std::string(5000, c), "Setup", 1, 0, 0, RunReason::None}};
    };
    CheckResult result{package,
                       options,
                       {HandPlan("xp-x86", OsVariant::XP_x86, message('a')),
                        HandPlan("xp-x64", OsVariant::XP_x64, message('b')),
                        HandPlan("vista-x86", OsVariant::Vista_x86, message('a'))},
                       {}};
    std::string text = FormatText(result);
    EXPECT_EQ(text.find("XP x64 (XP_x64):\n  as XP x86\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Windows Vista x86 (Vista_x86):\n  as Windows XP x86\n"), std::string::npos)
        << text;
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

// What the launcher is told on each system --os knows: the version, the
// service pack, the folder of 32-bit programs and the machine; and the
// variant it takes there.
TEST(Check, SystemsAsPeopleNameThem) {
    struct Case {
        const char* id;
        const char* name;
        const char* version;
        bool x64;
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
    TempPackage package;
    package.Ini("[Const]\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Json doc = package.CheckJson({"--os", c.id});
        const Json& system = doc["systems"][0];
        EXPECT_EQ(system["id"], c.id);
        EXPECT_EQ(system["name"], c.name);
        EXPECT_EQ(system["variant"], c.variant);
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
        std::vector<std::string> programs;
        std::vector<std::string> args;
        std::vector<std::string> ids;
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
            ids.push_back(system["id"]);
            if (system["id"] != "win11-arm64" || c.arm64Start.empty())
                continue;
            EXPECT_EQ(Steps(system).at(0),
                      "start \"C:\\Users\\Public\\Downloads\\Driver Package\\" + c.arm64Start +
                          "\"");
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(FindingsOf(doc), c.expected);
    }
}

// Systems on which the launcher does the same share a column of the table,
// headed by each of their names; a system that does otherwise has its own.
TEST(Check, SystemsThatDoTheSameShareAColumn) {
    auto header = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> lines;
        std::string line;
        bool bTable = false; // past the blank line below the package's lines
        while (std::getline(in, line) && line.rfind("variant", 0) != 0) {
            if (bTable)
                lines.push_back(line);
            bTable = bTable || line.empty();
        }
        return lines;
    };
    TempPackage package;
    package.Ini("[Const]\n");
    std::string text;
    package.Check({}, &text);
    EXPECT_EQ(header(text),
              (std::vector<std::string>{
                  std::string(19, ' ') + "Windows XP x86  Windows XP x64  Windows Vista x86  "
                                         "Windows Vista x64  Windows 11 ARM64",
                  std::string(19 + 16 + 16 + 19, ' ') + "Windows 7 SP1 x64",
                  std::string(19 + 16 + 16 + 19, ' ') + "Windows 11 x64",
              }))
        << text;
    EXPECT_NE(text.find("Windows 11 x64 (Vista_x64):\n  as Windows Vista x64\n"),
              std::string::npos);

    // 7 SP1 skips the hotfix that Vista and 11 open.
    package.File("fix.msu", "package");
    package.Ini("[Const]\nAnotherAPNum=1\nAnotherAPVistax64Exe0=fix.msu\n");
    package.Check({"--os", "vista-x64", "--os", "win7-sp1-x64", "--os", "win11-x64"}, &text);
    EXPECT_EQ(header(text), (std::vector<std::string>{
                                std::string(19, ' ') + "Windows Vista x64  Windows 7 SP1 x64",
                                std::string(19, ' ') + "Windows 11 x64",
                            }))
        << text;
    EXPECT_NE(text.find("hotfix packages    1 opened           0 opened, 1 skip"),
              std::string::npos)
        << text;
}

// Every character of code page 1252 as it is, in every format: the root
// below holds ’ (0x92), € (0x80), Š (0x8A), – (0x96) and ë; the gcc lines
// carry UTF-8 too. A root beyond the code page is what the launcher is told,
// and says so.
TEST(Check, EveryFormatPrintsTheCodePagesCharacters) {
    // Setting.ini names Tools\Zoë’s €Š–.exe in code page 1252, the root
    // holds ’ too; neither is there, so the finding names both.
    TempPackage package;
    package.Ini(
        "[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Zo\xEB\x92s \x80\x8A\x96.exe\n");
    const std::string name = "Tools\\Zo\xC3\xAB\xE2\x80\x99s \xE2\x82\xAC\xC5\xA0\xE2\x80\x93.exe";
    const std::string root = "C:\\Users\\Zo\xC3\xAB\\Driver\xE2\x80\x99s Package";
    std::string json, sarif, gcc, text;
    package.Check({"--os", "xp-x86", "--root", root, "--json"}, &json);
    package.Check({"--os", "xp-x86", "--root", root, "--format", "sarif"}, &sarif);
    package.Check({"--os", "xp-x86", "--root", root, "--format", "gcc"}, &gcc);
    package.Check({"--os", "xp-x86", "--root", root}, &text);
    Json doc = Json::parse(json);
    EXPECT_EQ(doc["root"], root);
    std::string message;
    for (const auto& f : doc["findings"])
        message += f["message"].get<std::string>();
    EXPECT_NE(message.find(name), std::string::npos) << message;
    std::string events;
    for (const auto& e : doc["systems"][0]["events"]) {
        for (const auto& field : e.items())
            events += field.value().is_string() ? field.value().get<std::string>() + "\n" : "";
    }
    EXPECT_NE(events.find(root), std::string::npos) << events;
    EXPECT_NE(events.find(name), std::string::npos) << events;
    std::string sarifText;
    Json sarifDoc = Json::parse(sarif);
    for (const auto& result : sarifDoc["runs"][0]["results"])
        sarifText += result["message"]["text"].get<std::string>();
    EXPECT_NE(sarifText.find(name), std::string::npos) << sarif;
    EXPECT_NE(gcc.find(name), std::string::npos) << gcc;
    EXPECT_EQ(gcc.find("\\x"), std::string::npos) << gcc;
    EXPECT_NE(text.find(root), std::string::npos);
    EXPECT_NE(text.find(name), std::string::npos);

    // The five bytes the code page has no character for are the system's
    // control characters U+0081...; a terminal sees them as \xNN.
    EXPECT_EQ(Cp1252AsUtf8("\x81\x8D\x8F\x90\x9D", true),
              "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
    EXPECT_EQ(Cp1252AsUtf8("\x80\x9F\x81", false), "\xE2\x82\xAC\xC5\xB8\\x81");

    // Outside the code page: one '?' a character, measured so, and a
    // finding in every format.
    const std::string polish = "C:\\Users\\\xC5\x81ukasz\\Pkg";
    doc = package.CheckJson({"--os", "xp-x86", "--root", polish});
    EXPECT_EQ(doc["root"], "C:\\Users\\?ukasz\\Pkg");
    EXPECT_EQ(doc["systems"][0]["exit_status"], 1603);
    EXPECT_EQ(FindingsOf(doc).count({"not-in-code-page", "", 0}), 1u);
    // The '?' names no file, but the path is short: not too long.
    EXPECT_EQ(FindingsOf(doc).count({"settings-path-too-long", "", 0}), 0u);
    package.Check({"--os", "xp-x86", "--root", polish, "--format", "gcc"}, &gcc);
    EXPECT_NE(gcc.find("[not-in-code-page]"), std::string::npos) << gcc;
    package.Check({"--os", "xp-x86", "--root", polish, "--format", "sarif"}, &sarif);
    EXPECT_NE(sarif.find("\"ruleId\":\"not-in-code-page\""), std::string::npos);
    package.Check({"--os", "xp-x86", "--root", polish}, &text);
    EXPECT_NE(text.find("not-in-code-page"), std::string::npos);

    // A program whose name the code page cannot spell.
    package.Program("Tools/\xE6\x97\xA5.exe");
    doc = package.CheckJson({"--os", "xp-x86"});
    EXPECT_EQ(FindingsOf(doc).count({"not-in-code-page", "", 0}), 1u);
}

TEST(Check, PathsInTheJsonAsGiven) {
    TempPackage parent(false);
    struct Case {
        std::string folder; // below the parent
        std::string expected;
        std::string root; // as the launcher is told it, when not as expected
    } cases[] = {
        {"Caf\xC3\xA9 Paket", "Caf\xC3\xA9 Paket", ""}, // UTF-8 as it stands
        // Beyond code page 1252: the package's path as it stands, the root
        // as the launcher sees it.
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", "??"},
        {"Caf\xE9", "Caf\xC3\xA9", ""}, // not UTF-8: Latin-1
    };
    for (const auto& c : cases) {
        parent.File(c.folder + "/Setting.ini", "[Const]\n");
        std::string dir = parent.dir + "/" + c.folder;
        std::string root = "D:\\Pakete\\" + c.folder;
        const char* argv[] = {"saldrin-check", "--json",     "--os",     "xp-x86",
                              "--root",        root.c_str(), dir.c_str()};
        std::string out, err;
        EXPECT_EQ(RunCheck(7, argv, out, err), kCheckFoundErrors) << err; // no setup program
        Json doc = Json::parse(out);
        EXPECT_EQ(doc["package"], parent.dir + "/" + c.expected);
        EXPECT_EQ(doc["root"], "D:\\Pakete\\" + (c.root.empty() ? c.expected : c.root));
        EXPECT_EQ(FindingsOf(doc).count({"not-in-code-page", "", 0}), c.root.empty() ? 0u : 1u);
    }
}

namespace {
// The example package's own files, as tracked: the run command builds
// Setup.exe and the programs into the folder, so the folder as it stands
// depends on what ran before.
void CopyExamplePackage(TempPackage& package) {
    for (const char* file : {"Setting.ini", "Tools/readme.txt", "Vista_x64/readme.txt",
                             "Vista_x86/readme.txt", "XP_x64/readme.txt", "XP_x86/readme.txt"}) {
        std::ifstream in(std::string(SALDRIN_SOURCE_DIR "/examples/package/") + file,
                         std::ios::binary);
        ASSERT_TRUE(in) << file;
        std::ostringstream content;
        content << in.rdbuf();
        package.File(file, content.str());
    }
}
} // namespace

TEST(Check, ThePlansOfTheExamplePackageAgreeWithItsFindings) {
    // The example package with its programs in place, as the run command
    // builds them into it.
    TempPackage package(false);
    CopyExamplePackage(package);
    for (const char* program :
         {"XP_x86/SetupDrv.exe", "XP_x64/SetupDrv.exe", "Vista_x86/SetupDrv.exe",
          "Vista_x64/SetupDrv.exe", "Tools/Tool.exe"})
        package.Program(program);
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"--silence"},
                                          {"--finish-install", "0"},
                                          {"--os", "vista-sp1-x64", "--os", "xp-x64"}}) {
        Json doc = package.CheckJson(args); // held against each other there
        EXPECT_EQ(doc["summary"]["errors"], 0);
    }
    // Without its programs every system's start fails, each with its finding.
    TempPackage bare(false);
    CopyExamplePackage(bare);
    Json doc = bare.CheckJson();
    EXPECT_GT(doc["summary"]["errors"].get<int>(), 0);

    // Every package kept as a fixture of the tests, where there are any.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(SALDRIN_SOURCE_DIR "/tests", ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file() || it->path().filename() != "Setting.ini")
            continue;
        std::string dir = it->path().parent_path().string();
        const char* argv[] = {"saldrin-check", "--json", dir.c_str()};
        std::string out, err;
        if (RunCheck(3, argv, out, err) == kCheckCannotRun)
            continue;
        SCOPED_TRACE(dir);
        ExpectPlanAgreesWithFindings(Json::parse(out));
    }
}

namespace {
// The current folder changed for a test, and back at its end.
class CurrentFolder {
  public:
    explicit CurrentFolder(const std::string& dir) : m_before(fs::current_path()) {
        fs::current_path(dir);
    }
    ~CurrentFolder() { fs::current_path(m_before); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    fs::path m_before;
};

// A package with a finding at a line of each severity and one of no line:
// XP x64's setup program is missing under the keys' defaults.
void FillFormatsPackage(TempPackage& package) {
    for (const char* program :
         {"XP_x86/SetupDrv.exe", "Vista_x86/SetupDrv.exe", "Vista_x64/SetupDrv.exe", "fix.msu"})
        package.Program(program);
    package.Ini("[Const]\nSilenceMod=1\nAnotherAPNum=2\nAnotherAPXPx86Exe0=Missing.exe\n"
                "AnotherAPVistax86Exe1=fix.msu\n");
}

// The findings of the JSON as the tool formats must carry them.
std::multiset<std::tuple<int, std::string, std::string, std::string>>
JsonFindings(const Json& doc) {
    std::multiset<std::tuple<int, std::string, std::string, std::string>> found;
    for (const auto& f : doc["findings"])
        found.insert({f["line"].is_null() ? 0 : f["line"].get<int>(), f["severity"], f["code"],
                      f["message"]});
    return found;
}
} // namespace

TEST(Check, GccFormatIsALinePerFindingThatEditorsLink) {
    TempPackage package(false);
    FillFormatsPackage(package);
    Json doc = package.CheckJson();
    std::string out;
    EXPECT_EQ(package.Check({"--format", "gcc"}, &out), kCheckFoundErrors);

    const std::string file = package.dir + "/Setting.ini";
    std::regex line("(.*?):([1-9][0-9]*): (error|warning|note): (.*?)( \\(on [a-z0-9, -]+\\))? "
                    "\\[([a-z0-9-]+)\\]");
    // The pattern problem matchers of CI services use takes every line.
    std::regex matcher("^(.*):(\\d+):\\s+(error|warning|note):\\s+(.*)$");
    std::multiset<std::tuple<int, std::string, std::string, std::string>> found;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(text, matcher)) << text;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        EXPECT_EQ(m[1], file);
        found.insert({std::stoi(m[2]), m[3], m[6], m[4]});
    }
    // A finding of no line stands at line 1.
    std::multiset<std::tuple<int, std::string, std::string, std::string>> expected;
    for (auto [nLine, severity, code, message] : JsonFindings(doc))
        expected.insert({nLine == 0 ? 1 : nLine, severity, code, message});
    EXPECT_EQ(found, expected);
    EXPECT_NE(out.find(file + ":2: warning: SilenceMod is not a key the launcher reads; did you "
                              "mean SilenceMode? [unknown-key]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(file + ":1: error: XP_x64\\SetupDrv.exe is not in the package folder: "
                              "\"CreateProcess failed.\" is shown instead. (on xp-x64) "
                              "[missing-program]\n"),
              std::string::npos)
        << out;
}

TEST(Check, SarifIsWhatCodeScanningReads) {
    TempPackage parent(false);
    TempPackage package(false);
    FillFormatsPackage(package);
    // Started in a folder that does not hold the package: file URIs.
    CurrentFolder started(parent.dir);
    Json doc = package.CheckJson();
    std::string out;
    EXPECT_EQ(package.Check({"--format", "sarif"}, &out), kCheckFoundErrors);
    Json sarif = Json::parse(out);

    EXPECT_EQ(sarif["version"], "2.1.0");
    EXPECT_EQ(sarif["$schema"], "https://json.schemastore.org/sarif-2.1.0.json");
    ASSERT_EQ(sarif["runs"].size(), 1u);
    const Json& run = sarif["runs"][0];
    const Json& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["name"], "saldrin-check");
    EXPECT_FALSE(driver["version"].get<std::string>().empty());

    // One rule per code, with its help text.
    std::vector<std::string> ruleIds;
    for (const auto& rule : driver["rules"]) {
        ruleIds.push_back(rule["id"]);
        EXPECT_FALSE(rule["help"]["text"].get<std::string>().empty()) << rule["id"];
        EXPECT_FALSE(rule["fullDescription"]["text"].get<std::string>().empty()) << rule["id"];
    }
    std::vector<std::string> codes;
    for (const FindingKind& kind : FindingKinds())
        codes.push_back(kind.pszCode);
    EXPECT_EQ(ruleIds, codes);

    std::multiset<std::tuple<int, std::string, std::string, std::string>> found;
    bool bLineless = false;
    for (const auto& result : run["results"]) {
        std::string ruleId = result["ruleId"];
        EXPECT_EQ(driver["rules"][result["ruleIndex"].get<size_t>()]["id"], ruleId);
        const Json& location = result["locations"][0]["physicalLocation"];
        EXPECT_EQ(location["artifactLocation"]["uri"], "file://" + package.dir + "/Setting.ini");
        EXPECT_FALSE(location["artifactLocation"].contains("uriBaseId"));
        int nLine = location["region"]["startLine"];
        EXPECT_GE(nLine, 1);
        // SARIF's levels have the words of the severities.
        std::string level = result["level"];
        // A finding of no line stands at line 1.
        int nJsonLine = nLine;
        for (const auto& f : doc["findings"]) {
            if (f["code"] == ruleId && f["message"] == result["message"]["text"] &&
                f["line"].is_null()) {
                nJsonLine = 0;
                bLineless = true;
            }
        }
        EXPECT_TRUE(nJsonLine == nLine || nLine == 1);
        found.insert({nJsonLine, level, ruleId, result["message"]["text"]});
    }
    EXPECT_TRUE(bLineless);
    EXPECT_EQ(found, JsonFindings(doc));
    // Nothing rests on a base id that code-scanning services do not read.
    EXPECT_FALSE(run.contains("originalUriBaseIds"));

    // Started in the folder above the package, as in a repository's root:
    // relative to it, a blank percent-encoded.
    parent.File("My Package/Setting.ini", "[Const]\nSilenceMod=1\n");
    const char* argv[] = {"saldrin-check", "--format", "sarif", "My Package"};
    std::string err;
    RunCheck(4, argv, out, err);
    Json fromAbove = Json::parse(out);
    const Json& result = fromAbove["runs"][0]["results"][0];
    EXPECT_EQ(result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
              "My%20Package/Setting.ini");
}

TEST(Check, FormatsTheCommandLineKnows) {
    TempPackage package;
    package.Ini("[Const]\n");
    std::string json, format;
    EXPECT_EQ(package.Check({"--json"}, &json), kCheckClean);
    EXPECT_EQ(package.Check({"--format", "json"}, &format), kCheckClean);
    EXPECT_EQ(json, format);
    EXPECT_EQ(package.Check({"--format", "gcc", "--os", "xp-x86"}, &format), kCheckClean);
    EXPECT_EQ(format, ""); // no finding, no line
    EXPECT_EQ(package.Check({"--format", "xml"}, &format), kCheckCannotRun);
    EXPECT_EQ(package.Check({"--format"}, &format), kCheckCannotRun);
}

TEST(Check, ExitCodesAsTheSystemReportsThem) {
    TempPackage package;
    std::string text;
    package.Check({"--os", "xp-x86", "--setup-exit", "3221225477"}, &text);
    EXPECT_NE(text.find(": exit code 3221225477\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  exit 3221225477\n"), std::string::npos) << text;
    Json doc = package.CheckJson({"--os", "xp-x86", "--setup-exit", "3221225477"});
    EXPECT_EQ(doc["systems"][0]["exit_status"], 3221225477u);
    std::map<std::string, Json> events;
    for (const Json& e : doc["systems"][0]["events"])
        events[e["event"]] = e;
    EXPECT_EQ(events["end"]["exit_code"], 3221225477u);
    EXPECT_EQ(events["exit"]["status"], 3221225477u);
}

// On 64-bit Windows only the launcher's 64-bit build beside it removes
// devices: the check warns of a package that asks for removal without it,
// and its runs show the hand-off or the failure.
TEST(Check, RemovalOn64BitWindowsNeedsSetup64) {
    const std::string kAsks = "[Const]\nDeviceIDNum=1\nDevDrvID0=USB\\VID_1D19\nDelAudioRegKey=1\n";
    struct Case {
        std::string ini;
        bool bHelper;
        std::set<Found> expected;
    } cases[] = {
        {kAsks, false, {{"removal-needs-64-bit", "DelAudioRegKey", 4}}},
        {kAsks, true, {}},
        {"[Const]\nDeviceIDNum=1\nDevDrvID0=USB\\VID_1D19\nEnableXPAudioClass=1\n",
         false,
         {{"removal-needs-64-bit", "EnableXPAudioClass", 4}}},
        {"[Const]\nDelAudioRegKey=1\n", false, {{"removal-without-prefixes", "DelAudioRegKey", 2}}},
    };
    for (const auto& c : cases) {
        TempPackage package;
        package.Ini(c.ini);
        if (c.bHelper)
            package.Program("setup64.EXE", kImageFileMachineAmd64, 5, 2);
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
            EXPECT_EQ(f["systems"],
                      Json({"xp-x64", "vista-x64", "win7-sp1-x64", "win11-x64", "win11-arm64"}));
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
    with.Program("Setup64.exe", kImageFileMachineAmd64, 5, 2);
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
