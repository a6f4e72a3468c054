#include "app/RunLog.h"
#include "check/CheckCommand.h"
#include "check/Findings.h"
#include "device/DeviceChannel.h"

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
    void Program(const std::string& relative) { File(relative, "MZ program"); }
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
        {"not-started command-line-too-long", "too-long"},
        {"not-started folder-unknown", "too-long"},
        {"skipped path-too-long", "too-long"},
        {"skipped folder-unknown", "too-long"},
        {"not-started no-setup-program", "no-setup-program"},
        {"skipped vista-sp1", "hotfix-skipped-on-vista-sp1"},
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
    const std::set<std::string> kOfPlans = {"missing-program", "not-a-program", "too-long",
                                            "no-setup-program", "program-text-split"};
    for (const auto& f : doc["findings"]) {
        if (kOfPlans.count(f["code"])) {
            for (const auto& [id, done] : outcomes) {
                if (!names(f, id))
                    continue;
                bool bShown = false;
                for (const std::string& outcome : done)
                    bShown = bShown || (kCodeOf.count(outcome) && kCodeOf.at(outcome) == f["code"]);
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
                bFound = bFound || (f["code"] == kCodeOf.at(outcome) && names(f, id));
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
        EXPECT_EQ(FindingsOf(package.CheckJson()), c.expected);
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
         {{"hotfix-skipped-on-vista-sp1", "AnotherAPVistax64Exe0", 3}}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx64Exe0=fix.msu\n",
         {},
         {{"msu-on-xp", "AnotherAPXPx64Exe0", 3}, {"missing-program", "AnotherAPXPx64Exe0", 3}}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=..\\Other\\Tool.exe\n",
         {},
         {{"outside-package", "AnotherAPXPx86Exe0", 3},
          {"missing-program", "AnotherAPXPx86Exe0", 3}}},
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
        EXPECT_EQ(FindingsOf(package.CheckJson()), c.expected);
    }
}

TEST(Check, PlansEverySystemWithTheLaunchersOwnDecisions) {
    TempPackage package;
    package.Program("Tools/Tool.exe");
    package.File("Hotfix/fix.msu", "package");
    package.Ini("[Const]\nSetup=Driver Setup\nAnotherAPNum=2\n"
                "AnotherAPXPx86Exe0=Tools\\Tool.exe\nAnotherAPVistax86Exe0=Hotfix\\fix.msu\n"
                "AnotherAPVistax86Exe1=Tools\\Tool.exe\nHotfixSilenceMode=1\nEnableTimer=1\n"
                "WaitTimer=100\nHotfixMustRebootMessage=1\n");
    int nStatus = 0;
    Json doc = package.CheckJson({"--silence"}, &nStatus);
    EXPECT_EQ(nStatus, kCheckClean);
    ASSERT_EQ(doc["systems"].size(), 5u);
    const std::string root = "\"C:\\Users\\Public\\Downloads\\Driver Package\\";
    std::vector<std::string> ids;
    for (const auto& s : doc["systems"])
        ids.push_back(s["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"xp-x86", "xp-x64", "vista-x86", "vista-x64",
                                             "vista-sp1-x86"}));

    EXPECT_EQ(Steps(doc["systems"][0]), (std::vector<std::string>{
                                            "start " + root + "XP_x86\\SetupDrv.exe\" Silence",
                                            "start " + root + "Tools\\Tool.exe\" 0 Silence",
                                            "message Please Reboot your computer.",
                                        }));
    EXPECT_EQ(doc["systems"][0]["exit_status"], 3010);
    EXPECT_EQ(Steps(doc["systems"][2]),
              (std::vector<std::string>{
                  "start " + root + "Vista_x86\\SetupDrv.exe\" Silence",
                  "hotfix C:\\Users\\Public\\Downloads\\Driver Package\\Hotfix\\fix.msu",
                  "start " + root + "Tools\\Tool.exe\" 0 Silence",
                  "message Please Reboot your computer.",
              }));
    // The hidden wait of Vista; none on Vista SP1, which skips the package.
    auto dialog = [&](size_t i) {
        for (const auto& e : doc["systems"][i]["events"]) {
            if (e["event"] == "dialog")
                return e["timer_ms"].get<int>();
        }
        return -1;
    };
    EXPECT_EQ(dialog(2), 100);
    EXPECT_EQ(dialog(4), 0);
    EXPECT_EQ(Steps(doc["systems"][4])[1], "skipped Hotfix\\fix.msu");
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
    EXPECT_EQ(FindingsOf(doc), (std::set<Found>{{"no-settings-file", "", 0}}));
    EXPECT_EQ(doc["settings"]["found"], false);

    // Names with blanks and bytes beyond ASCII, and a folder that links back
    // to its parent.
    TempPackage odd;
    odd.Program("Caf\xE9 Tools/My Tool.exe");
    odd.Ini("[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Caf\xE9 Tools\\My Tool.exe\n");
    fs::create_directory_symlink(odd.dir, fs::path(odd.dir) / "loop");
    EXPECT_EQ(FindingsOf(odd.CheckJson()), (std::set<Found>{{"non-ascii", "", 3}}));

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
    EXPECT_EQ(FindingsOf(large.CheckJson()), (std::set<Found>{{"text-cut", "Setup", 2}}));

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
          check + code(RunReason::DeviceCheckNoAudioClass),
          gate + code(RunReason::GateValueNotOne)}},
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
          {"missing-program", "SetupVistax86Exe", 4, {"vista-x86", "vista-sp1-x86"}},
          {"missing-program", "SetupVistax64Exe", 5, {"vista-x64"}}}},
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
    };
    for (const auto& c : cases) {
        TempPackage package;
        package.Ini("[Const]\nAnotherAPNum=1\n" + c.ini + "\n");
        SCOPED_TRACE(c.ini);
        std::set<std::string> keys;
        Json doc = package.CheckJson();
        for (const auto& f : doc["findings"]) {
            if (f["code"] == "outside-package")
                keys.insert(f["key"].get<std::string>());
        }
        EXPECT_EQ(keys, c.expected);
    }
}

TEST(Check, PathsInTheJsonAsGiven) {
    TempPackage parent(false);
    struct Case {
        std::string folder; // below the parent
        std::string expected;
    } cases[] = {
        {"Caf\xC3\xA9 Paket", "Caf\xC3\xA9 Paket"},               // UTF-8 as it stands
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"}, // beyond Latin-1
        {"Caf\xE9", "Caf\xC3\xA9"},                               // not UTF-8: Latin-1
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
        EXPECT_EQ(doc["root"], "D:\\Pakete\\" + c.expected);
    }
}

TEST(Check, ThePlansOfTheExamplePackageAgreeWithItsFindings) {
    // The example package with its programs in place, as the run command
    // builds them into it.
    TempPackage package(false);
    fs::copy(SALDRIN_SOURCE_DIR "/examples/package", package.dir,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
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
    fs::copy(SALDRIN_SOURCE_DIR "/examples/package", bare.dir, fs::copy_options::recursive);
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
    std::regex line("(.*?)(:([1-9][0-9]*))?: (error|warning|note): (.*?)( \\(on [a-z0-9, -]+\\))? "
                    "\\[([a-z0-9-]+)\\]");
    std::multiset<std::tuple<int, std::string, std::string, std::string>> found;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        EXPECT_EQ(m[1], file);
        found.insert({m[3].matched ? std::stoi(m[3]) : 0, m[4], m[7], m[5]});
    }
    EXPECT_EQ(found, JsonFindings(doc));
    EXPECT_NE(out.find(file + ":2: warning: SilenceMod is not a key the launcher reads; did you "
                              "mean SilenceMode? [unknown-key]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(file + ": error: XP_x64\\SetupDrv.exe is not in the package folder: "
                              "\"CreateProcess failed.\" is shown instead. (on xp-x64) "
                              "[missing-program]\n"),
              std::string::npos)
        << out;
}

TEST(Check, SarifIsWhatCodeScanningReads) {
    TempPackage parent(false);
    TempPackage package(false);
    FillFormatsPackage(package);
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
        EXPECT_EQ(location["artifactLocation"]["uri"], "Setting.ini");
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
    std::string base = run["originalUriBaseIds"]["PACKAGE"]["uri"];
    EXPECT_EQ(base.rfind("file:///", 0), 0u) << base;
    EXPECT_EQ(base.back(), '/');

    // A folder name with a blank is percent-encoded in the base.
    parent.File("My Package/Setting.ini", "[Const]\n");
    std::string dir = parent.dir + "/My Package";
    const char* argv[] = {"saldrin-check", "--format", "sarif", dir.c_str()};
    std::string err;
    RunCheck(4, argv, out, err);
    base = Json::parse(out)["runs"][0]["originalUriBaseIds"]["PACKAGE"]["uri"];
    EXPECT_NE(base.find("/My%20Package/"), std::string::npos) << base;
}

TEST(Check, FormatsTheCommandLineKnows) {
    TempPackage package;
    package.Ini("[Const]\n");
    std::string json, format;
    EXPECT_EQ(package.Check({"--json"}, &json), kCheckClean);
    EXPECT_EQ(package.Check({"--format", "json"}, &format), kCheckClean);
    EXPECT_EQ(json, format);
    EXPECT_EQ(package.Check({"--format", "gcc"}, &format), kCheckClean);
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
