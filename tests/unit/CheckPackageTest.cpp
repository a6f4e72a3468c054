// The package folder as the check reads it: its root, how deep it walks,
// and what it could not read.
#include "CheckFixture.h"

#include "check/CheckCommand.h"
#include "check/Package.h"

#include <set>
#include <string>
#include <vector>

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
    ASSERT_TRUE(LoadPackage(package.dir, 1252, folder, error)) << error;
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
