// Setting.ini as text: its encoding, lines, sections and keys as spelt.
#include "CheckFixture.h"

#include "check/CheckCommand.h"

#include <random>
#include <set>
#include <string>

using namespace std::string_literals;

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
         {{"utf8-mark-loses-keys", "", 1},
          {"no-const-section", "", 0},
          {"other-section", "Setup", 2}}},
        {"\xEF\xBB\xBF\n[Const]\nSetup=x\n", {{"utf8-mark", "", 1}}},
        {"[Const]\nSetup=Caf\xE9\n", {{"non-ascii", "", 2}}},
        // Notepad's UTF-8: well-formed, without the mark.
        {"[Const]\nSetup=Schlie\xC3\x9F"
         "en\n",
         {{"utf8-text", "", 2}}},
        {"[Const]\nSetup=\xD0\x93\xD0\xBE\xD1\x82\xD0\xBE\xD0\xB2\xD0\xBE\n",
         {{"utf8-text", "", 2}}},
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

// A UTF-8 file shows its letters as the boxes will: each byte a character of
// code page 1252. A mark before [Const] loses every key, which is an error.
TEST(Check, Utf8TextShowsWhatTheBoxesShowAndAMarkBeforeConstIsAnError) {
    TempPackage package;
    package.Ini("[Const]\nSetup=Schlie\xC3\x9F"
                "en\n");
    Json doc = package.CheckJson();
    int nFound = 0;
    for (const auto& f : doc["findings"]) {
        if (f["code"] != "utf8-text")
            continue;
        ++nFound;
        EXPECT_EQ(f["severity"], "warning");
        EXPECT_NE(f["message"].get<std::string>().find("\"Setup=Schlie\xC3\x83\xC5\xB8"
                                                       "en\""),
                  std::string::npos)
            << f["message"];
    }
    EXPECT_EQ(nFound, 1);

    TempPackage marked;
    marked.Ini("\xEF\xBB\xBF[Const]\nSetup=x\n");
    int nStatus = 0;
    Json doc2 = marked.CheckJson({}, &nStatus);
    EXPECT_EQ(nStatus, 1); // an error
    int nMarks = 0;
    for (const auto& f : doc2["findings"]) {
        if (f["code"] == "utf8-mark-loses-keys") {
            ++nMarks;
            EXPECT_EQ(f["severity"], "error");
        }
    }
    EXPECT_EQ(nMarks, 1);
}

// What the user starts is Setup.exe, and it reads Setting.ini beside it and
// no other name.
TEST(Check, ThePackageHasItsLauncherAndItsSettingsFile) {
    const Found arm64 = {"arm64-runs-x64-setup", "SetupVistaARM64Path", 0};
    const Found none = {"no-settings-file", "", 0};
    struct Case {
        bool bLauncher;
        const char* settingsName; // null: none
        std::set<Found> expected;
        int nStatus;
    } cases[] = {
        {false, "Setting.ini", {{"no-launcher", "", 0}, arm64}, 1},
        {true, "Settings.ini", {{"settings-name", "", 0}, none, arm64}, 0},
        {true, "Setting.ini.txt", {{"settings-name", "", 0}, none, arm64}, 0},
        {true, "SETTING.INI", {arm64}, 0},
        {true, nullptr, {none, arm64}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settingsName ? c.settingsName : "none");
        TempPackage package;
        if (!c.bLauncher)
            fs::remove(fs::path(package.dir) / "Setup.exe");
        if (c.settingsName != nullptr)
            package.File(c.settingsName, "[Const]\nSilenceMode=0\n");
        int nStatus = -1;
        Json doc = package.CheckJson({}, &nStatus);
        EXPECT_EQ(FindingsOf(doc), c.expected);
        EXPECT_EQ(nStatus, c.nStatus);
        for (const auto& f : doc["findings"]) {
            if (f["code"] != "settings-name")
                continue;
            EXPECT_NE(f["message"].get<std::string>().find("did you mean Setting.ini?"),
                      std::string::npos);
        }
    }
}
