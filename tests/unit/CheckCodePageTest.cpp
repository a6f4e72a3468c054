// The system's ANSI code page: the check reads the package, Setting.ini and
// every path as a system of that code page does, and the simulated machine
// walks paths a character at a time in the double-byte code pages.
#include "CheckFixture.h"
#include "check/Utf8.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/SimCodePage.h"
#include "platform/sim/SimPath.h"
#include "platform/sim/SimText.h"

namespace {
// 工具\播放器.exe, as a Chinese system's Notepad saves it (GBK, code page 936).
const char kGbkCompanion[] = "\xB9\xA4\xBE\xDF\\\xB2\xA5\xB7\xC5\xC6\xF7.exe";

std::string GbkPackageIni() {
    std::string ini = "[Const]\r\nAnotherAPNum=1\r\n";
    for (const char* variant : {"XPx86", "XPx64", "Vistax86", "Vistax64"})
        ini += std::string("AnotherAP") + variant + "Exe0=" + kGbkCompanion + "\r\n";
    return ini;
}
} // namespace

TEST(Check, AChineseSystemRunsThePackageWrittenForIt) {
    TempPackage package;
    package.Program("工具/播放器.exe");
    package.Ini(GbkPackageIni());
    // Read as code page 1252 the folder's name is two letters the package
    // does not have; a system of code page 936 finds the program.
    for (const auto& [codePage, nExpected, outcome] :
         std::vector<std::tuple<std::string, int, std::string>>{
             {"1252", 1619, "not-started not-found"}, {"936", 0, "start"}}) {
        int nStatus = 0;
        Json doc = package.CheckJson({"--code-page", codePage}, &nStatus);
        ASSERT_FALSE(doc["systems"].empty());
        for (const auto& system : doc["systems"]) {
            EXPECT_EQ(system["exit_status"], nExpected) << codePage << " " << system["id"];
            EXPECT_EQ(Outcomes(system).count(outcome), 1u) << codePage << " " << system["id"];
        }
        EXPECT_EQ(nStatus, codePage == "936" ? kCheckClean : kCheckFoundErrors);
    }
}

// The report shows the author's texts as the system of the code page shows
// them.
TEST(Check, TheBoxesShowTheTextsInTheCodePage) {
    TempPackage package;
    // 不支持此系统 ("this system is not supported"), shown where the variant
    // has no setup program.
    package.Ini("[Const]\r\nSetupXPx86Exe=\r\nNoSetupPath=\xB2\xBB\xD6\xA7\xB3\xD6\xB4\xCB"
                "\xCF\xB5\xCD\xB3\r\n");
    for (const char* format : {"text", "json"}) {
        std::string out;
        package.Check({"--code-page", "936", "--os", "xp-x86", "--format", format}, &out);
        EXPECT_NE(out.find("不支持此系统"), std::string::npos) << format << "\n" << out;
    }
    std::string out;
    package.Check({"--os", "xp-x86"}, &out);
    EXPECT_EQ(out.find("不支持此系统"), std::string::npos) << out;
    EXPECT_NE(out.find("²»Ö§³Ö´ËÏµÍ³"), std::string::npos) << out;
}

TEST(Check, ACodePageThatIsNoneIsRefused) {
    TempPackage package;
    package.Ini("[Const]\n");
    for (const char* text : {"65001", "437", "1259", "0", "-936", "936x", "", "0x3A8"}) {
        std::string out;
        int nStatus = package.Check({"--code-page", text}, &out);
        // 0x3A8 is 936 in hexadecimal, as every number the check takes.
        if (std::string(text) == "0x3A8") {
            EXPECT_EQ(nStatus, kCheckClean) << out;
            continue;
        }
        EXPECT_EQ(nStatus, kCheckCannotRun) << text;
        EXPECT_NE(out.find("--code-page takes the ANSI code page"), std::string::npos) << out;
    }
}

// The root, given in UTF-8, is what the system's code page makes of it,
// whichever option comes first.
TEST(Check, TheRootIsSpeltInTheCodePage) {
    TempPackage package;
    package.Ini("[Const]\n");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--root", "C:\\用户\\李明", "--code-page", "936"},
             {"--code-page", "936", "--root", "C:\\用户\\李明"}}) {
        Json doc = package.CheckJson(args);
        EXPECT_EQ(doc["root"], "C:\\用户\\李明");
        EXPECT_EQ(FindingsOf(doc).count({"not-in-code-page", "", 0}), 0u);
    }
    Json doc = package.CheckJson({"--root", "C:\\用户\\李明"});
    EXPECT_EQ(doc["root"], "C:\\??\\??");
    EXPECT_EQ(FindingsOf(doc).count({"not-in-code-page", "", 0}), 1u);
}

TEST(CodePage, CharactersBothWays) {
    struct Case {
        uint32_t nCodePage;
        std::string bytes;
        char32_t c;
    };
    const Case kCases[] = {
        {1252, "\x80", 0x20AC},    {1252, "\x9F", 0x0178},    {1250, "\xA3", 0x0141},
        {1251, "\xC6", 0x0416},    {1253, "\xC1", 0x0391},    {1254, "\xD0", 0x011E},
        {1255, "\xE0", 0x05D0},    {1256, "\xC7", 0x0627},    {1257, "\xC0", 0x0104},
        {1258, "\xD0", 0x0110},    {874, "\xA1", 0x0E01},     {932, "\x95\x5C", 0x8868},
        {932, "\x83\x5C", 0x30BD}, {932, "\xB1", 0xFF71},     {936, "\xB9\xA4", 0x5DE5},
        {936, "\x81\x5C", 0x4E57}, {949, "\xC7\xD1", 0xD55C}, {950, "\xB3\x5C", 0x8A31},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CharBytes(c.nCodePage, c.bytes + "x"), c.bytes.size()) << c.nCodePage;
        EXPECT_EQ(CharOf(c.nCodePage, c.bytes), c.c) << c.nCodePage;
        std::string out;
        EXPECT_TRUE(BytesOf(c.nCodePage, c.c, out)) << c.nCodePage;
        EXPECT_EQ(out, c.bytes) << c.nCodePage;
    }
    std::string out;
    EXPECT_FALSE(BytesOf(1252, 0x0141, out));
    EXPECT_FALSE(BytesOf(936, 0x30BD + 0x10000, out));
    EXPECT_TRUE(out.empty());
    // A lead byte at the end of the text is a character of its own.
    EXPECT_EQ(CharBytes(936, "\xB9"), 1u);
    EXPECT_EQ(CharBytes(1252, "\xB9\xA4"), 1u);
    for (uint32_t n : {874u, 932u, 936u, 949u, 950u, 1250u, 1258u})
        EXPECT_TRUE(IsAnsiCodePage(n)) << n;
    for (uint32_t n : {0u, 437u, 850u, 1200u, 1249u, 1259u, 65001u})
        EXPECT_FALSE(IsAnsiCodePage(n)) << n;
}

// Paths as the system's file calls read them in a double-byte code page: a
// trail byte 0x5C is no separator, a trail byte that is an ASCII letter is
// not folded, letters of two bytes fold as their characters do.
TEST(CodePage, PathsAreWalkedByCharacters) {
    struct Case {
        uint32_t nCodePage;
        std::string path;
        std::optional<std::string> resolved;
    };
    const Case kCases[] = {
        // 表 (95 5C): "C:\A\表" keeps its last byte, and ".." takes 表 away
        // whole, where byte by byte it would take "\" and leave 95.
        {932, "C:\\A\\\x95\x5C", "c:\\a\\\x95\x5C"},
        {932, "C:\\A\\\x95\x5C..\\B", "c:\\a\\\x95\x5C.\\b"},
        {932, "C:\\A\\\x95\x5C\\..\\B", "c:\\a\\b"},
        {1252, "C:\\A\\\x95\x5C..\\B", "c:\\a\\b"},
        // ア (83 41) and ヂ (83 61) are two names.
        {932, "C:\\\x83\x41", "c:\\\x83\x41"},
        {1252, "C:\\\x83\x41", "c:\\\x83\x61"},
        // Ａ (A3 C1) is ａ (A3 E1) to the file system; Ж (C6) is ж (E6) in 1251.
        {936, "C:\\\xA3\xC1.TXT", "c:\\\xA3\xE1.txt"},
        {1251, "C:\\\xC6", "c:\\\xE6"},
        // A trail byte '|' (81 7C) is half a letter, no wildcard.
        {936, "C:\\\x81\x7C", "c:\\\x81\x7C"},
        {1252, "C:\\\x81\x7C", std::nullopt},
        {936, std::string("C:\\Pkg\\") + kGbkCompanion, std::string("c:\\pkg\\") + kGbkCompanion},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ResolvePath(c.path, 0, c.nCodePage), c.resolved) << c.nCodePage << " " << c.path;
    EXPECT_EQ(LastName("c:\\a\\\x95\x5C", 932), "\x95\x5C");
    EXPECT_EQ(FolderOf("c:\\a\\\x95\x5C", 932), "c:\\a");
    EXPECT_EQ(LastName("c:\\a\\\x95\x5C", 1252), "");
}

// A UTF-16 Setting.ini reaches the 8-bit reader in the system's code page.
// (The probe, run in code page 936 as below, read "播€Жก" as B2 A5 80 A7 A8
// and '?', and in 1252 as "?", 80, "?", "?".)
TEST(CodePage, UnicodeSettingsReadInTheCodePage) {
    // "[C]\nT=播€ก" in UTF-16 LE with its mark.
    std::string file = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[C]\nT=\u64AD\u20AC\u0E01"))
        file += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    EXPECT_EQ(IniLookup(file, "C", "T", 936), "\xB2\xA5\x80?");
    EXPECT_EQ(IniLookup(file, "C", "T", 1252), "?\x80?");
    EXPECT_EQ(IniLookup(file, "C", "T", 1251), "?\x88?");
    EXPECT_EQ(IniLookup(file, "C", "T", 874), "?\x80\xA1");
    EXPECT_EQ(AnsiAsUtf8("\xB2\xA5\x80", 936, true), "播€");
    EXPECT_EQ(Utf8AsAnsi("播放器", 936), "\xB2\xA5\xB7\xC5\xC6\xF7");
    size_t nLost = 0;
    EXPECT_EQ(Utf8AsAnsi("Łukasz", 1252, &nLost), "?ukasz");
    EXPECT_EQ(nLost, 1u);
}

// The file calls of a system of code page 936. No recorded prefix of the
// conformance table answers these: each runs in the C locale, code page
// 1252, where the same bytes are other names. The probe answered them under
// LC_ALL=zh_CN.UTF-8 (a locale made with localedef, LOCPATH; Wine then runs
// in code page 936), in the words of the table, and this table holds the
// simulated machine to those answers; beside each, what the recorded 1252
// prefix answers for the same bytes.
TEST(CodePage, FileCallsOfAChineseSystem) {
    struct Case {
        uint32_t nCodePage;
        std::vector<std::string> files; // below C:\Conf
        std::vector<std::string> paths;
        std::string answer;
    };
    const std::string kCompanion = kGbkCompanion;
    const Case kCases[] = {
        {936, {kCompanion}, {kCompanion, "\xB9\xA4\xBE\xDF"}, "file|folder"},
        {1252, {kCompanion}, {kCompanion, "\xB9\xA4\xBE\xDF"}, "file|folder"},
        // Ａ and ａ are one name; 83 41 and 83 61 are two in 936, and in
        // 1252 "ƒA" and "ƒa", one.
        {936, {"\xA3\xE1.txt"}, {"\xA3\xC1.txt", "\xA3\xE1.txt"}, "file|file"},
        {936, {"\x83\x41"}, {"\x83\x61", "\x83\x41"}, "none|file"},
        {1252, {"\x83\x41"}, {"\x83\x61", "\x83\x41"}, "file|file"},
    };
    for (const Case& c : kCases) {
        SimFiles files;
        files.codePage = c.nCodePage;
        for (const std::string& file : c.files)
            files.Write("C:\\Conf\\" + file, "x");
        std::string answer;
        for (const std::string& path : c.paths) {
            uint32_t nAttributes = files.GetFileAttributesA(("C:\\Conf\\" + path).c_str());
            answer += std::string(answer.empty() ? "" : "|") +
                      (nAttributes == kInvalidFileAttributes          ? "none"
                       : (nAttributes & kFileAttributeDirectory) != 0 ? "folder"
                                                                      : "file");
        }
        EXPECT_EQ(answer, c.answer) << c.nCodePage << " " << c.paths[0];
    }
    // GetFullPathNameA against C:\Conf: 乗 (81 5C) keeps its trail byte, ".."
    // takes it away whole, "乗.." loses one dot as a folder name does, and
    // 亅 (81 7C) is a letter; in 1252 81 and 5C are a letter and a separator.
    // (The 1252 prefix also makes "\x81\\\x81|" full, where the simulated
    // machine refuses the '|' in every call: no launcher path holds one.)
    const std::pair<uint32_t, std::vector<std::pair<std::string, std::string>>> kFullPaths[] = {
        {936,
         {{"A\\\x81\x5C", "c:\\conf\\a\\\x81\x5C"},
          {"A\\\x81\x5C\\..\\B", "c:\\conf\\a\\b"},
          {"A\\\x81\x5C..\\B", "c:\\conf\\a\\\x81\x5C.\\b"},
          {"\x81\x5C\\\x81\x7C", "c:\\conf\\\x81\x5C\\\x81\x7C"}}},
        {1252,
         {{"A\\\x81\x5C", "c:\\conf\\a\\\x81"},
          {"A\\\x81\x5C\\..\\B", "c:\\conf\\a\\b"},
          {"A\\\x81\x5C..\\B", "c:\\conf\\a\\b"}}},
    };
    for (const auto& [nCodePage, paths] : kFullPaths) {
        SimFiles files;
        files.codePage = nCodePage;
        files.currentDirectory = "C:\\Conf";
        for (const auto& [path, full] : paths) {
            char szFull[600] = {};
            ASSERT_NE(files.GetFullPathNameA(path.c_str(), szFull, sizeof(szFull)), 0u) << path;
            EXPECT_EQ(Lower(szFull), full) << nCodePage << " " << path;
        }
    }
}

// The launcher's own test of a program's path walks it a byte at a time, the
// system a character at a time: in code page 932 表 ends in 5C, so the text
// below passes the test and the system opens C:\Users\Public\Downloads\表abc.
TEST(Check, ATrailByteThatLeadsOutOfThePackage) {
    TempPackage package;
    package.Ini("[Const]\r\nAnotherAPNum=1\r\n"
                "AnotherAPXPx86Exe0=N\x95\x5CM\\..\\..\\\x95\x5C"
                "abc\\Evil.exe\r\n");
    for (const auto& [codePage, nFound] :
         std::vector<std::pair<std::string, size_t>>{{"932", 1}, {"1252", 0}}) {
        Json doc = package.CheckJson({"--os", "xp-x86", "--code-page", codePage});
        EXPECT_EQ(FindingsOf(doc).count({"leaves-package", "AnotherAPXPx86Exe0", 3}), nFound)
            << codePage;
        // The launcher tries the program where the system finds it, and
        // this machine has none there.
        EXPECT_EQ(Outcomes(doc["systems"][0]).count("not-started not-found"), 1u) << codePage;
    }
}
