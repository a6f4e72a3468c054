// saldrin-check's command line: its options, numbers and exit status.
#include "CheckFixture.h"

#include "check/CheckCommand.h"

#include <string>
#include <vector>

// One package per outcome, so each status has a single cause: a finding that leaves the status
// clean by default counts as an error under --strict, and a package with neither programs nor
// Setting.ini fails without it.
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
    // The package is the one that just passed, so only the arguments can cause the refusal.
    // Check() appends the package folder, so a bare --root is followed by that path and
    // extra-folder makes a second folder.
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
    // Calls RunCheck directly because Check() would append a folder that exists.
    const char* argv[] = {"saldrin-check", "/nonexistent/package"};
    std::string err;
    EXPECT_EQ(RunCheck(2, argv, out, err), kCheckCannotRun);
    EXPECT_EQ(err, "saldrin-check: no package folder at /nonexistent/package\n");
}

TEST(Check, NumbersAreDecimalOrHexadecimal) {
    TempPackage package;
    package.Ini("[Const]\n");
    struct Case {
        const char* setupExit;
        // A leading zero doesn't mean octal: 010 is ten, not eight, and 08 is valid. The last case
        // is the largest uint32_t.
        uint32_t expected;
    } cases[] = {{"010", 10},  {"08", 8}, {"0x1F", 31},
                 {"0X10", 16}, {"0", 0},  {"4294967295", 4294967295u}};
    for (const auto& c : cases) {
        Json doc = package.CheckJson({"--os", "xp-x86", "--setup-exit", c.setupExit});
        EXPECT_EQ(doc["systems"][0]["exit_status"].get<uint32_t>(), c.expected) << c.setupExit;
    }
    // Offsets come back as decimal text keys, so 0x26 is found under "38".
    Json doc = package.CheckJson({"--os", "xp-x86", "--eeprom", "010=0x50,0x26=09"});
    EXPECT_EQ(doc["options"]["eeprom"], (Json{{"10", 0x50}, {"38", 9}}));
    std::string out;
    // No digits after the prefix, stray characters, and one past the largest uint32_t.
    for (const char* bad : {"0x", "1e3", "0x1G", "08a", "0b1", "4294967296"})
        EXPECT_EQ(package.Check({"--setup-exit", bad}, &out), kCheckCannotRun) << bad;
    // 0x100 is 256, one more than a byte holds.
    EXPECT_EQ(package.Check({"--eeprom", "8=0x100"}, &out), kCheckCannotRun);
}

TEST(Check, FormatsTheCommandLineKnows) {
    TempPackage package;
    package.Ini("[Const]\n");
    std::string json, format;
    EXPECT_EQ(package.Check({"--json"}, &json), kCheckClean);
    // Check() joins output and errors, so the comparison covers both streams.
    EXPECT_EQ(package.Check({"--format", "json"}, &format), kCheckClean);
    EXPECT_EQ(json, format);
    EXPECT_EQ(package.Check({"--format", "gcc", "--os", "xp-x86"}, &format), kCheckClean);
    EXPECT_EQ(format, ""); // no finding, no line
    EXPECT_EQ(package.Check({"--format", "xml"}, &format), kCheckCannotRun);
    EXPECT_EQ(package.Check({"--format"}, &format), kCheckCannotRun);
}
