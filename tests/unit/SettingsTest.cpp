/*
 * Checks how the text of Setting.ini becomes the launcher's settings: defaults, number parsing,
 * cut values, limited counts and files that are damaged or very large. Most tests write a file to
 * a simulated machine, attach a launcher to it and then call ReadSettings, in that order, since
 * the launcher reads through the platform it was attached to. The machine records the name of each
 * key asked for, which lets tests check what was read, and what was not, as well as the values.
 * The last test calls IniLookup directly, without a launcher.
 */
#include "LauncherFixture.h"
#include "platform/sim/IniFile.h"

#include <algorithm>
#include <random>

using Settings = LauncherFixture;

TEST_F(Settings, DefaultsWithoutAFile) {
    Attach().ReadSettings();
    const LauncherSettings& s = app.m_settings;
    EXPECT_STREQ(s.SetupVistax64Path, "Vista_x64");
    EXPECT_STREQ(s.SetupVistax86Path, "Vista_x86");
    EXPECT_STREQ(s.SetupXPx64Path, "XP_x64");
    EXPECT_STREQ(s.SetupXPx86Path, "XP_x86");
    for (const char* exe :
         {s.SetupVistax64Exe, s.SetupVistax86Exe, s.SetupXPx64Exe, s.SetupXPx86Exe})
        EXPECT_STREQ(exe, "SetupDrv.exe");
    // No ARM64 driver setup program unless the package names one.
    EXPECT_STREQ(s.SetupVistaARM64Path, "");
    EXPECT_STREQ(s.SetupVistaARM64Exe, "");
    EXPECT_STREQ(s.Setup, "SetupDrv");
    EXPECT_STREQ(s.NoSetupPath,
                 "The driver of this version does not support this operating system.");
    EXPECT_STREQ(s.RePlugin, "Please Re-Plugin the USB device on your computer.");
    EXPECT_STREQ(s.HotfixReBoot, "Please Reboot your computer.");
    EXPECT_STREQ(s.LaunchAnotherAPParam, "0");
    EXPECT_STREQ(s.SetupExitCodes, ""); // the setup program's code as it is
    for (int32_t n : {s.DeviceIDNum, s.EnableAudioClass, s.EnableXPAudioClass, s.DelAudioRegKey,
                      s.DelAudioRegKeyMessage, s.EnableAudioVol, s.EnableTimer, s.WaitTimer,
                      s.CheckFinishInstall, s.AnotherAPNum, s.HotfixSilenceMode, s.MustRePlugin,
                      s.HotfixMustRebootMessage, app.m_state.m_bSilence})
        EXPECT_EQ(n, 0);
    // With both counts at 0 the numbered keys must not be asked for at all.
    auto& keys = sim.files.profileKeysRead;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "DevDrvID0"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "AnotherAPXPx86Exe0"), 0);
}

TEST_F(Settings, ReadsEveryKeyOnceInTheDocumentedOrder) {
    // Counts of 1 bring in one numbered entry of each kind, enough to show that a count is read
    // before its entries.
    WriteIni("[Const]\nDeviceIDNum=1\nAnotherAPNum=1\n");
    Attach().ReadSettings();
    std::vector<std::string> expected = {"DeviceIDNum",
                                         "DevDrvID0",
                                         "SetupVistax64Path",
                                         "SetupVistax64Exe",
                                         "SetupVistax86Path",
                                         "SetupVistax86Exe",
                                         "SetupXPx64Path",
                                         "SetupXPx64Exe",
                                         "SetupXPx86Path",
                                         "SetupXPx86Exe",
                                         "SetupVistaARM64Path",
                                         "SetupVistaARM64Exe",
                                         "SilenceMode",
                                         "EnableAudioClass",
                                         "EnableXPAudioClass",
                                         "DelAudioRegKey",
                                         "DelAudioRegKeyMessage",
                                         "EnableAudioVol",
                                         "EnableTimer",
                                         "WaitTimer",
                                         "CheckFinishInstall",
                                         "AnotherAPNum",
                                         "HotfixSilenceMode",
                                         "AnotherAPVistax64Exe0",
                                         "AnotherAPVistax86Exe0",
                                         "AnotherAPXPx64Exe0",
                                         "AnotherAPXPx86Exe0",
                                         "Setup",
                                         "NoSetupPath",
                                         "RePlugin",
                                         "HotfixReBoot",
                                         "LaunchAnotherAPParam",
                                         "SetupExitCodes",
                                         "MustRePlugin",
                                         "HotfixMustRebootMessage"};
    // Compares the full list, so a key that is missing, repeated or moved fails here. A new
    // setting needs its name added at the place where it is read.
    EXPECT_EQ(sim.files.profileKeysRead, expected);
}

TEST_F(Settings, ValuesAsTheSystemReaderGivesThem) {
    // The byte order mark stands before a comment line, the section name has blanks and another
    // case, and a foreign section holds the same key. None of these may hide or replace the values
    // of [Const].
    WriteIni("\xEF\xBB\xBF; package settings\r\n"
             "[Other]\r\nSetup=Wrong\r\n"
             "[ const ]\r\n"
             "  setup  =  My Caption  \r\n"
             "SetupXPx86Path=\r\n"
             "RePlugin=\"Quoted text\"\r\n"
             "Setup=Second\r\n"
             "EnableTimer= 12\r\n"
             "WaitTimer=-3\r\n"
             "EnableAudioVol=1x\r\n"
             "MustRePlugin=x1\r\n"
             "HotfixSilenceMode=99999999999\r\n"
             "LaunchAnotherAPParam=/s /v\"a b\"");
    Attach().ReadSettings();
    const LauncherSettings& s = app.m_settings;
    EXPECT_STREQ(s.Setup, "My Caption"); // first of duplicate keys, blanks dropped
    EXPECT_STREQ(s.SetupXPx86Path, "");  // present but empty: not the default
    EXPECT_STREQ(s.RePlugin, "Quoted text");
    EXPECT_EQ(s.EnableTimer, 12);
    EXPECT_EQ(s.WaitTimer, -3);
    // Digits count up to the first other character, so 1x gives 1 and x1, which has none in front,
    // gives 0.
    EXPECT_EQ(s.EnableAudioVol, 1);
    EXPECT_EQ(s.MustRePlugin, 0);
    // 99999999999 does not fit in 32 bits and is held at the largest int32_t instead of wrapping
    // around.
    EXPECT_EQ(s.HotfixSilenceMode, 2147483647);
    EXPECT_STREQ(s.LaunchAnotherAPParam, "/s /v\"a b\""); // last line without a line end
}

TEST_F(Settings, LongValuesAreCutTo255) {
    WriteIni("[Const]\nNoSetupPath=" + std::string(300, 'a') + "\n");
    Attach().ReadSettings();
    // A value that is too long is cut, not replaced by its default: the first 255 of the 300
    // characters remain.
    EXPECT_EQ(std::string(app.m_settings.NoSetupPath), std::string(255, 'a'));
}

TEST_F(Settings, CountsAreHeldToTheirTables) {
    struct Case {
        // The count in the file and what remains of it for each table. 7 fits the ten device
        // prefixes but is held to five companions; -3 is kept as it is and yields no entries.
        int32_t in, deviceIds, companions;
    } cases[] = {{0, 0, 0},   {3, 3, 3},           {7, 7, 5},   {10, 10, 5},
                 {11, 10, 5}, {2000000000, 10, 5}, {-3, -3, -3}};
    for (const auto& c : cases) {
        SimMachine fresh;
        std::string body = "[Const]\nDeviceIDNum=" + std::to_string(c.in) +
                           "\nAnotherAPNum=" + std::to_string(c.in) + "\n";
        // Twelve entries of each kind, more than either table holds, so reading past the limit
        // would find real values.
        for (int i = 0; i < 12; ++i) {
            body += "DevDrvID" + std::to_string(i) + "=ID" + std::to_string(i) + "\n";
            body += "AnotherAPXPx86Exe" + std::to_string(i) + "=AP" + std::to_string(i) + "\n";
        }
        fresh.files.Write("C:\\Pkg\\Setting.ini", body);
        CLauncherApp a;
        const char* argv[] = {"Setup.exe"};
        a.Attach(fresh.platform(), 1, argv);
        a.ReadSettings();
        SCOPED_TRACE(c.in);
        EXPECT_EQ(a.m_settings.DeviceIDNum, c.deviceIds);
        EXPECT_EQ(a.m_settings.AnotherAPNum, c.companions);
        // An entry is filled exactly when its index lies below the count. For -3 that holds for no
        // index, so the table stays empty.
        for (int i = 0; i < kDevDrvIDCount; ++i)
            EXPECT_EQ(a.m_settings.DevDrvID[i][0] != '\0', i < c.deviceIds);
        for (int i = 0; i < kAnotherAPCount; ++i)
            EXPECT_EQ(a.m_settings.AnotherAPXPx86Exe[i][0] != '\0', i < c.companions);
    }
}

TEST_F(Settings, MissingEntriesOfACountAreEmpty) {
    // Gaps do not shift the entries: companion 0 is missing and stays empty while Tool.exe keeps
    // index 1. Entry 2 lies beyond the count of 2 and is left out although the file has it.
    WriteIni("[Const]\nDeviceIDNum=3\nDevDrvID0=USB\\A\nDevDrvID1=USB\\B\nAnotherAPNum=2\n"
             "AnotherAPXPx86Exe1=AP\\Tool.exe\nAnotherAPXPx86Exe2=Never.exe\n");
    Attach().ReadSettings();
    EXPECT_STREQ(app.m_settings.DevDrvID[1], "USB\\B");
    EXPECT_STREQ(app.m_settings.DevDrvID[2], "");
    EXPECT_STREQ(app.m_settings.AnotherAPXPx86Exe[0], "");
    EXPECT_STREQ(app.m_settings.AnotherAPXPx86Exe[1], "AP\\Tool.exe");
    EXPECT_STREQ(app.m_settings.AnotherAPXPx86Exe[2], "");
}

TEST_F(Settings, SilenceModeOnlyWhenTheCommandLineLeftItOff) {
    WriteIni("[Const]\nSilenceMode=2\n");
    Attach().ReadSettings();
    // The value is stored as written, not reduced to 1.
    EXPECT_EQ(app.m_state.m_bSilence, 2);

    WriteIni("[Const]\nSilenceMode=0\n");
    CLauncherApp b;
    const char* argv[] = {"Setup.exe"};
    b.Attach(sim.platform(), 1, argv);
    // Stands for a command line that asked for silence. The file says 0 and must not switch it
    // off.
    b.m_state.m_bSilence = 1;
    // The first launcher read SilenceMode on this same machine, so its record is cleared before
    // the count below.
    sim.files.profileKeysRead.clear();
    b.ReadSettings();
    EXPECT_EQ(b.m_state.m_bSilence, 1);
    auto& keys = sim.files.profileKeysRead;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "SilenceMode"), 0);
}

TEST_F(Settings, BadFilesGiveDefaultsWithoutHarm) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string binary(64 * 1024, '\0');
    for (auto& c : binary)
        c = static_cast<char>(rng());
    // Grows past 10 MiB with the wanted key at the very end, so a reader that stops at a size
    // limit would give the default.
    std::string huge = "[Const]\n";
    while (huge.size() < 10 * 1024 * 1024)
        huge += "Filler" + std::to_string(huge.size()) + "=" + std::string(300, 'v') + "\n";
    huge += "Setup=AtTheEnd\n";
    // The last case passes its length, 18, because the text has a zero byte inside; without it the
    // string would end there. The value stops at that byte and gives A.
    const std::pair<std::string, const char*> cases[] = {
        {"", "SetupDrv"},
        {binary, "SetupDrv"},
        {"[Const]\nSetup=Trunc", "Trunc"},
        {"[Const", "SetupDrv"},
        {"Setup=NoSection\n", "SetupDrv"},
        {huge, "AtTheEnd"},
        {std::string("[Const]\nSetup=A\0B\n", 18), "A"},
    };
    for (const auto& [body, caption] : cases) {
        SimMachine fresh;
        fresh.files.Write("C:\\Pkg\\Setting.ini", body);
        CLauncherApp a;
        const char* argv[] = {"Setup.exe"};
        a.Attach(fresh.platform(), 1, argv);
        // The result is 1 for each of these files, the empty and the random one included.
        EXPECT_EQ(a.ReadSettings(), 1);
        EXPECT_STREQ(a.m_settings.Setup, caption);
        // None of the bodies sets this key, so it has to keep its default whatever surrounds it.
        EXPECT_STREQ(a.m_settings.SetupXPx86Path, "XP_x86");
    }
}

TEST(IniLookup, SectionAndKeyRules) {
    // Two sections differ in case alone and [B] has its key twice. The first section and the first
    // key win, so the 4 and the 3 are not found.
    const std::string ini = "[A]\nk=1\n[B]\n K = 2 \nk=3\n[a]\nk=4\nnoequals\n=empty\n";
    EXPECT_EQ(IniLookup(ini, "a", "K"), "1");
    EXPECT_EQ(IniLookup(ini, "b", "k"), "2");
    // No value is nullopt, which lets a caller tell a missing key from an empty one.
    EXPECT_EQ(IniLookup(ini, "C", "k"), std::nullopt);
    EXPECT_EQ(IniLookup(ini, "B", "missing"), std::nullopt);
    EXPECT_EQ(IniLookup("[S]\nv='x'\nw=\"y'\n", "S", "v"), "x");
    // The quotes are dropped when the same kind stands at both ends; an unequal pair stays part of
    // the value.
    EXPECT_EQ(IniLookup("[S]\nv='x'\nw=\"y'\n", "S", "w"), "\"y'");
}
