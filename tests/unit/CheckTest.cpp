#include "check/CheckCommand.h"
#include "check/Findings.h"
#include "device/DeviceChannel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <tuple>

namespace fs = std::filesystem;
using namespace std::string_literals;
using Json = nlohmann::json;

namespace {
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
        return Json::parse(out);
    }

    std::string dir;
};

using Found = std::tuple<std::string, std::string, int>; // code, key, line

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
        {"\xEF\xBB\xBF[Const]\n", {{"byte-order-mark", "", 1}}},
        {"[Const]\nSetup=Caf\xE9\n", {{"non-ascii", "", 2}}},
        {"[Const]\nSetup=a\0b\n"s, {{"not-plain-text", "", 2}}},
        {"\xFF\xFE[\0C\0"s, {{"not-plain-text", "", 1}}},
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

TEST(Check, PathsThatDoNotFitAtTheRoot) {
    TempPackage package;
    package.Program("Tools/Tool.exe");
    package.Ini("[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Tool.exe\n");
    // The setup program's path does not fit; the companion's path does, but
    // not its command line.
    std::string root = "C:\\" + std::string(490, 'r');
    Json doc = package.CheckJson({"--os", "xp-x86", "--root", root});
    EXPECT_EQ(FindingsOf(doc), (std::set<Found>{{"too-long", "SetupXPx86Exe", 0},
                                                {"too-long", "AnotherAPXPx86Exe0", 3}}));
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
