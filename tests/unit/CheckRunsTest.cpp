// The findings drawn from the launcher's runs on each system: the programs
// it did not find, start or open, at the keys that name them.
#include "CheckFixture.h"

#include "check/Findings.h"
#include "platform/sim/PeImage.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
        // There, and not opened for want of an installer: not missing.
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx64Exe0=fix.msu\n",
         {"fix.msu"},
         {{"msu-on-xp", "AnotherAPXPx64Exe0", 3}}},
        // The system runs a batch file named as the program.
        {"[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Run.bat\n", {}, {}},
        {"[Const]\nAnotherAPNum=1\nAnotherAPVistax64Exe0=Tools\\Run.CMD\n", {}, {}},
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
        package.File("Tools/Run.bat", "@exit 0\r\n");
        package.File("Tools/Run.CMD", "@exit 0\r\n");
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
        package.Program("Setup.exe");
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
         {"Setup.exe", "XP_x86/SetupDrv.exe", "XP_x64/SetupDrv.exe", "Vista_x86/SetupDrv.exe",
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

// The version resource is found down the resource table's three levels; an
// image without one, or whose tables lie past its end, has none.
TEST(PeImage, VersionResourceAsTheLoaderFindsIt) {
    const std::string resource = SimFiles::SimVersionResource(2, 5, 0, 7);
    for (uint16_t nMachine :
         {kImageFileMachineI386, kImageFileMachineAmd64, kImageFileMachineArm64}) {
        SCOPED_TRACE(nMachine);
        std::string image = WithVersionResource(MinimalProgramImage(nMachine, 5, 1), resource);
        EXPECT_EQ(ReadVersionResource(image), resource);
        EXPECT_EQ(ReadPeHeader(image).nMachine, nMachine); // still the same program
        EXPECT_EQ(ReadVersionResource(MinimalProgramImage(nMachine, 5, 1)), "");
        // Cut inside the resource section: its data is not there.
        EXPECT_EQ(ReadVersionResource(image.substr(0, 0x420)), "");
        EXPECT_EQ(ReadVersionResource(image.substr(0, 0x100)), "");
    }
    EXPECT_EQ(ReadVersionResource("MZ"), "");
    EXPECT_EQ(ReadVersionResource("plain text"), "");
}
