// The machine as the author has it: a registry export (--registry), the
// capture device's name, a missing FinishInstall value; and the report of
// which facts the author told and which the check assumed.
#include "CheckFixture.h"

#include "check/CheckCommand.h"
#include "check/RegFile.h"

#include <random>
#include <string>
#include <vector>

namespace {
// The text as the registry editor saves it: UTF-16 LE with its mark.
std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// A package whose companion runs only behind the FinishInstall gate.
void GatedPackage(TempPackage& package) {
    package.Program("Tools/Tool.exe");
    package.Ini("[Const]\nCheckFinishInstall=1\nAnotherAPNum=1\n"
                "AnotherAPXPx86Exe0=Tools\\Tool.exe\nAnotherAPVistax64Exe0=Tools\\Tool.exe\n");
}

std::string GateOf(const Json& system) {
    for (const auto& e : system["events"]) {
        if (e["event"] == "gate")
            return e["state"].get<std::string>() + " " + e["reason"].get<std::string>();
    }
    return "";
}
} // namespace

// Both forms the registry editor writes read into the same changes; keys
// outside HKLM are skipped and said.
TEST(RegFile, BothVersionsReadAlike) {
    const std::string body = "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\DADI310\\BDA]\n"
                             "\"RealDSName\"=\"USB R391 Device\"\n"
                             "\"Count\"=dword:0000002a\n"
                             "@=\"default\"\n"
                             "\"Raw\"=hex:01,02,\\\n  ff\n"
                             "\"Quoted\"=\"a \\\"b\\\" \\\\c\"\n"
                             "\"Gone\"=-\n"
                             "[HKEY_CURRENT_USER\\Software\\Other]\n"
                             "\"Ignored\"=\"x\"\n"
                             "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\n";
    RegFile unicode, ansi;
    std::string error;
    ASSERT_TRUE(
        ParseRegFile(Utf16(Crlf("Windows Registry Editor Version 5.00\n" + body)), unicode, error))
        << error;
    ASSERT_TRUE(ParseRegFile(Crlf("REGEDIT4\n" + body), ansi, error)) << error;
    for (const RegFile* file : {&unicode, &ansi}) {
        ASSERT_EQ(file->changes.size(), 8u);
        EXPECT_EQ(file->changes[0].kind, RegChange::Kind::CreateKey);
        EXPECT_EQ(file->changes[0].key, "SOFTWARE\\Wow6432Node\\DADI310\\BDA");
        std::string name(file->changes[1].data.begin(), file->changes[1].data.end());
        EXPECT_EQ(name, std::string("USB R391 Device\0", 16));
        EXPECT_EQ(file->changes[2].data, (std::vector<unsigned char>{0x2A, 0, 0, 0}));
        EXPECT_EQ(file->changes[3].name, "");
        EXPECT_EQ(file->changes[4].data, (std::vector<unsigned char>{1, 2, 0xFF}));
        std::string quoted(file->changes[5].data.begin(), file->changes[5].data.end());
        EXPECT_EQ(quoted, std::string("a \"b\" \\c\0", 9));
        EXPECT_EQ(file->changes[6].kind, RegChange::Kind::DeleteValue);
        EXPECT_EQ(file->changes[7].kind, RegChange::Kind::DeleteKey);
        EXPECT_EQ(file->changes[7].key, "SOFTWARE\\Old");
        ASSERT_EQ(file->skipped.size(), 1u);
        EXPECT_NE(file->skipped[0].find("HKEY_CURRENT_USER"), std::string::npos);
    }
    // Expandable and multiple texts are UTF-16 in version 5: the ANSI call
    // hands them out in the code page.
    RegFile texts;
    ASSERT_TRUE(ParseRegFile(Utf16(Crlf("Windows Registry Editor Version 5.00\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n"
                                        "\"E\"=hex(2):25,00,41,00,25,00,00,00\n"
                                        "\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00\n")),
                             texts, error))
        << error;
    ASSERT_EQ(texts.changes.size(), 3u);
    EXPECT_EQ(std::string(texts.changes[1].data.begin(), texts.changes[1].data.end()),
              std::string("%A%\0", 4));
    EXPECT_EQ(std::string(texts.changes[2].data.begin(), texts.changes[2].data.end()),
              std::string("a\0b\0\0", 5));
}

// A file that is no registry export is refused with exit status 2 and a
// reason, never a crash; one with parts the launcher never reads is taken.
TEST(Check, BadRegistryFilesAreRefusedOrTaken) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string good = header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n\"V\"=dword:00000001\n";
    struct Case {
        const char* name;
        std::string bytes;
        int nStatus;      // of the check
        const char* said; // in the refusal
    } cases[] = {
        {"binary",
         std::string("\x7F"
                     "ELF\0\0\1",
                     7),
         kCheckCannotRun, "NUL"},
        {"truncated UTF-16", Utf16(Crlf(good)).substr(0, 41), kCheckCannotRun, "UTF-16"},
        {"UTF-16 BE", "\xFE\xFF" + std::string("\0W", 2), kCheckCannotRun, "big-endian"},
        {"a line over 64 KiB", header + "; " + std::string(70000, 'x') + "\n", kCheckCannotRun,
         "longer than"},
        {"no header", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n", kCheckCannotRun, "first line"},
        {"a bad dword", header + "[HKLM\\SOFTWARE\\X]\n\"V\"=dword:xyz\n", kCheckCannotRun,
         "dword"},
        {"a bad hex", header + "[HKLM\\SOFTWARE\\X]\n\"V\"=hex:1,zz\n", kCheckCannotRun, "hex"},
        {"an unquoted name", header + "[HKLM\\SOFTWARE\\X]\nV=1\n", kCheckCannotRun, "line 3"},
        {"an open key", header + "[HKLM\\SOFTWARE\\X\n", kCheckCannotRun, "']'"},
        {"a key outside HKLM", header + "[HKEY_USERS\\S-1-5-18]\n\"V\"=\"x\"\n", kCheckClean,
         nullptr},
        {"hex(2) and hex(7)",
         Utf16(
             Crlf(header + "[HKLM\\SOFTWARE\\X]\n\"E\"=hex(2):41,00,00,00\n\"M\"=hex(7):00,00\n")),
         kCheckClean, nullptr},
        {"deletions", header + "[-HKLM\\SOFTWARE\\X]\n[HKLM\\SOFTWARE\\Y]\n\"V\"=-\n", kCheckClean,
         nullptr},
        {"REGEDIT4", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"V\"=\"x\"\r\n",
         kCheckClean, nullptr},
    };
    TempPackage package;
    package.Ini("[Const]\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempPackage file(false);
        file.File("machine.reg", c.bytes);
        std::string out;
        int nStatus = package.Check({"--registry", file.dir + "/machine.reg"}, &out);
        EXPECT_EQ(nStatus, c.nStatus) << out;
        if (c.said != nullptr) {
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        }
    }
    // Bytes of a good export changed at random: each run ends with one of
    // the check's statuses.
    std::mt19937 random(30);
    const std::string base = Utf16(Crlf(good + "\"S\"=\"text\"\n\"H\"=hex(7):41,00,00,00\n"));
    TempPackage file(false);
    for (int i = 0; i < 200; ++i) {
        std::string bytes = base;
        for (int n = 0; n < 1 + i % 4; ++n)
            bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
        if (i % 7 == 0)
            bytes.resize(random() % bytes.size());
        file.File("machine.reg", bytes);
        int nStatus = package.Check({"--os", "xp-x86", "--registry", file.dir + "/machine.reg"});
        EXPECT_TRUE(nStatus == kCheckClean || nStatus == kCheckFoundErrors ||
                    nStatus == kCheckCannotRun)
            << nStatus;
    }
}

// The FinishInstall value written by an x64 setup program lands in its own
// view: the 32-bit launcher on 64-bit Windows finds no value and keeps the
// gate closed. Written in the 32-bit view it opens the gate there.
TEST(Check, TheRegistryOfTheAuthorsMachineInBothViews) {
    struct Case {
        const char* key;
        const char* system;
        std::string gate;
    } cases[] = {
        {kCurrentVersion, "win7-sp1-x64",
         std::string("closed ") + RunReasonText(RunReason::GateNoValue)},
        {kCurrentVersion, "vista-x86",
         std::string("open ") + RunReasonText(RunReason::GateValueOne)},
        {"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion", "win7-sp1-x64",
         std::string("open ") + RunReasonText(RunReason::GateValueOne)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.system);
        TempPackage package;
        GatedPackage(package);
        TempPackage file(false);
        file.File("machine.reg", Utf16(Crlf(std::string("Windows Registry Editor Version 5.00\n"
                                                        "[HKEY_LOCAL_MACHINE\\") +
                                            c.key + "]\n\"FinishInstall\"=dword:00000001\n")));
        Json doc = package.CheckJson({"--os", c.system, "--registry", file.dir + "/machine.reg"});
        EXPECT_EQ(GateOf(doc["systems"][0]), c.gate);
        bool bFromAuthor = false;
        for (const auto& fact : doc["machine"]) {
            if (fact["fact"] == "FinishInstall")
                bFromAuthor = fact["source"] == "author";
        }
        EXPECT_TRUE(bFromAuthor);
    }
}

// The capture filter's name in the 64-bit view only is not the launcher's:
// it looks for the default name, finds no filter and writes nothing; in the
// 32-bit view it finds the device of that name.
TEST(Check, TheCaptureFilterNameIsReadInTheLaunchersView) {
    for (bool b32BitView : {false, true}) {
        SCOPED_TRACE(b32BitView);
        TempPackage package;
        package.Ini("[Const]\nEnableXPAudioClass=1\n");
        TempPackage file(false);
        file.File("machine.reg", Utf16(Crlf(std::string("Windows Registry Editor Version 5.00\n"
                                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\") +
                                            (b32BitView ? "Wow6432Node\\" : "") +
                                            "DADI310\\BDA]\n\"RealDSName\"=\"Studio Capture\"\n")));
        Json doc = package.CheckJson({"--os", "xp-x64", "--eeprom", "8=0x50,38=1", "--device-name",
                                      "Studio Capture", "--registry", file.dir + "/machine.reg"});
        Json filter;
        for (const auto& e : doc["systems"][0]["events"]) {
            if (e["event"] == "filter")
                filter = e["name"];
        }
        EXPECT_EQ(filter, b32BitView ? Json("Studio Capture") : Json(nullptr));
        bool bNamed = false;
        for (const auto& fact : doc["machine"]) {
            if (fact["fact"] == "capture device's name")
                bNamed = fact["value"] == "Studio Capture" && fact["source"] == "author";
        }
        EXPECT_TRUE(bNamed);
    }
}

// --finish-install none: no value where the launcher reads it, with the
// launcher's own reason; --device-name only names the device --eeprom
// attaches.
TEST(Check, NoFinishInstallValueAndTheDevicesName) {
    TempPackage package;
    GatedPackage(package);
    Json doc = package.CheckJson({"--os", "xp-x86", "--finish-install", "none"});
    EXPECT_EQ(GateOf(doc["systems"][0]),
              std::string("closed ") + RunReasonText(RunReason::GateNoValue));
    EXPECT_EQ(doc["options"]["finish_install"], "none");
    std::string out;
    EXPECT_EQ(package.Check({"--device-name", "X"}, &out), kCheckCannotRun);
    EXPECT_NE(out.find("--eeprom"), std::string::npos) << out;
    EXPECT_EQ(package.Check({"--finish-install", "maybe"}, &out), kCheckCannotRun);
    // Without any of it, every fact is the check's assumption.
    Json assumed = package.CheckJson({"--os", "xp-x86"});
    for (const auto& fact : assumed["machine"])
        EXPECT_EQ(fact["source"], "assumed") << fact["fact"];
}

// A package below System32 is in SysWOW64 for the 32-bit launcher on 64-bit
// Windows: it reads and starts nothing there; a 32-bit system runs it.
TEST(Check, APackageBelowSystem32IsElsewhereUnderWow64) {
    TempPackage package;
    package.Ini("[Const]\n");
    const std::string root = "C:\\Windows\\System32\\config\\systemprofile\\Pkg";
    Json doc = package.CheckJson({"--os", "win7-sp1-x64", "--os", "win7-sp1-x86", "--root", root});
    EXPECT_EQ(doc["systems"][0]["exit_status"], 1603);
    EXPECT_EQ(doc["systems"][1]["exit_status"], 0);
    EXPECT_EQ(doc["systems"][0]["events"][0]["found"], 0); // no Setting.ini
    EXPECT_EQ(FindingsOf(doc).count({"root-redirected", "", 0}), 1u);
    // Below an exempted folder, or elsewhere, nothing is redirected.
    for (const char* other : {"C:\\Windows\\System32\\spool\\Pkg", "C:\\Windows\\Temp\\Pkg"}) {
        Json plain = package.CheckJson({"--os", "win7-sp1-x64", "--root", other});
        EXPECT_EQ(plain["systems"][0]["exit_status"], 0) << other;
        EXPECT_EQ(FindingsOf(plain).count({"root-redirected", "", 0}), 0u) << other;
    }
}
