// The check's report in each format: the text table, JSON, gcc lines and
// SARIF.
#include "CheckFixture.h"

#include "check/Findings.h"
#include "check/Report.h"
#include "check/Utf8.h"

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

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
    for (const char* program : {"Setup.exe", "XP_x86/SetupDrv.exe", "Vista_x86/SetupDrv.exe",
                                "Vista_x64/SetupDrv.exe", "fix.msu"})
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
