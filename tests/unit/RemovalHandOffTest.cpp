// Device removal where the system refuses it to the 32-bit launcher (64-bit
// Windows): the hand-off to the 64-bit build beside it, and every way that
// can fail.
#include "LauncherFixture.h"
#include "base/Text.h"
#include "device/RemovalHelper.h"

#include <gmock/gmock.h>

#include <functional>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// Also the key under which the tests set the helper's action, exit code and duration in the
// simulated process table, so it must match the path the launcher starts letter for letter.
const char kHelper[] = "C:\\Pkg\\Setup64.exe";
// The second prefix matches none of the fixture's devices. The start lines expected below
// therefore carry the first prefix alone, although DeviceIDNum is 2.
const char kPrefixSettings[] = "[Const]\nDeviceIDNum=2\nDevDrvID0=USB\\VID_1D19&PID_6105\n"
                               "DevDrvID1=USB\\VID_0BDA\nDelAudioRegKey=1\n";

// Sets up one package and three device entries, two of which fall under the first prefix. The
// machine is left 32-bit and without a helper. Each test then chooses the system with SetX64 and
// the helper with AddSetup64 before it calls Run, and reads the outcome from the devices left, the
// log lines and the exit code.
class RemovalHandOff : public LauncherFixture {
  protected:
    RemovalHandOff() {
        WriteIni(kPrefixSettings);
        sim.AttachCaptureDevice();
        sim.devices.Add({"USB\\VID_1D19&PID_6105&MI_00"});
        // Added with false where its sibling takes the default, yet the tests expect both to go: a
        // removal pass that misses such an entry fails them.
        sim.devices.Add({"USB\\VID_1D19&PID_6105&MI_01"}, false);
        // Shares the vendor but not the product with the first prefix, so it has to survive. It
        // shows up a match that compares too few characters.
        sim.devices.Add({"USB\\VID_1D19&PID_6106"});
        // Goes to the fixture's own app. A test that builds another CLauncherApp has to give it a
        // sink of its own if it wants to see the lines.
        app.m_log.SetSink(&sink);
    }

    // The lines about the removal, and the devices left.
    std::vector<std::string> RemovalLines() const {
        // Keeps the lines that begin with one of the heads, in the order they were logged, so
        // ElementsAre can check the sequence as well as the text.
        std::vector<std::string> out;
        for (const std::string& line : sink.lines) {
            for (const char* head :
                 {"device entry", "notice:", "failure:", "start", "end", "Setup64.exe:"}) {
                // The head has to stand at the start of the line. The start and end lines of the
                // driver setup program would pass too, so they are dropped by its name; those of a
                // companion would stay in.
                if (line.compare(0, TextLength(head), head) == 0 &&
                    line.find("SetupDrv.exe") == std::string::npos) {
                    out.push_back(line);
                    break;
                }
            }
        }
        return out;
    }

    // The log holds this object's address, so it has to outlive each run that writes to it.
    TranscriptLines sink;
};
} // namespace

// The documented refusal, as the simulated machine gives it: a 32-bit
// process's removal on 64-bit Windows fails with ERROR_IN_WOW64; a native
// process's succeeds.
TEST(SimulatedWow64, RefusesTheRemovalTo32BitProcessesOnly) {
    struct Case {
        uint16_t native, process;
        uint32_t error;
    } cases[] = {
        {kImageFileMachineAmd64, kImageFileMachineI386, kErrorInWow64},
        {kImageFileMachineArm64, kImageFileMachineI386, kErrorInWow64},
        {kImageFileMachineAmd64, kImageFileMachineAmd64, 0},
        {kImageFileMachineI386, kImageFileMachineI386, 0},
    };
    // Each case gets a new machine, since a removal that succeeds empties the device list.
    for (const Case& c : cases) {
        SimMachine sim;
        sim.version.nNativeMachine = c.native;
        sim.version.nProcessMachine = c.process;
        sim.devices.Add({"USB\\VID_1D19&PID_6105"});
        DeviceInfoSet* pSet = sim.devices.SetupDiGetClassDevsA(false);
        DeviceInfoData device = {};
        // The real SetupDi calls reject a structure whose cbSize is not filled in, so it is set
        // before the enumeration.
        device.cbSize = sizeof(device);
        ASSERT_TRUE(sim.devices.SetupDiEnumDeviceInfo(pSet, 0, &device));
        // The simulated call returns the error code itself, 0 for success, not a BOOL with
        // GetLastError behind it.
        EXPECT_EQ(sim.devices.SetupDiRemoveDevice(pSet, &device), c.error)
            << std::hex << c.native << " " << c.process;
        // A refused removal has to leave the entry in place, not merely report an error.
        EXPECT_EQ(sim.devices.Remaining().size(), c.error == 0 ? 0u : 1u);
        bool bWow64 = false;
        EXPECT_TRUE(sim.version.IsWow64Process(&bWow64));
        // The refusal and the WOW64 answer have to agree: an I386 process on AMD64 gives true and
        // the error, an AMD64 process on AMD64 gives false and 0.
        EXPECT_EQ(bWow64, c.error != 0);
        sim.devices.SetupDiDestroyDeviceInfoList(pSet);
    }
}

TEST_F(RemovalHandOff, On64BitWindowsTheHelperRemovesWhatTheLauncherCannot) {
    sim.SetX64();
    sim.AddSetup64(kHelper);
    Run();
    EXPECT_THAT(sim.devices.Remaining(), ElementsAre("USB\\VID_1D19&PID_6106"));
    // The exit code 1510735874 is 0x5A0C0002, whose low byte holds the two removals. The entry
    // lines come after the helper's end line because the launcher compares the device list itself
    // once the helper is done; the last line gives the helper's own count.
    EXPECT_THAT(RemovalLines(),
                ElementsAre("notice: on 64-bit Windows only the 64-bit Setup64.exe can remove "
                            "devices",
                            "start \"C:\\Pkg\\Setup64.exe\" /removedevices "
                            "\"USB\\VID_1D19&PID_6105\"",
                            "end C:\\Pkg\\Setup64.exe: exit code 1510735874",
                            "device entry removed: USB\\VID_1D19&PID_6105&MI_00",
                            "device entry removed: USB\\VID_1D19&PID_6105&MI_01",
                            "Setup64.exe: 2 device entries removed, 0 not"));
    EXPECT_EQ(app.ExitCode(), 0u);
    // The launcher itself never asked the system for a removal.
    ASSERT_EQ(sim.devices.removals.size(), 2u);
    EXPECT_EQ(sim.processes.started.back().application, kHelper);
}

// Vista and 7 have no IsWow64Process2, XP x64 neither: the older call tells.
TEST_F(RemovalHandOff, SystemsWithoutIsWow64Process2AskTheOlderCall) {
    sim.SetX64();
    // Takes away the newer call alone. The older one still answers that the launcher runs under
    // WOW64, so the hand-off has to happen as before.
    sim.version.bHasIsWow64Process2 = false;
    sim.AddSetup64(kHelper);
    Run();
    EXPECT_THAT(sim.devices.Remaining(), ElementsAre("USB\\VID_1D19&PID_6106"));
    EXPECT_EQ(app.ExitCode(), 0u);
}

// Where neither call exists there is no WOW64, and a 32-bit system removes
// in the launcher's own process.
TEST_F(RemovalHandOff, A32BitSystemRemovesInTheLaunchersOwnProcess) {
    sim.version.bHasIsWow64Process2 = false;
    sim.version.bHasIsWow64Process = false;
    // The helper is there on purpose: its presence alone must not lead to a hand-off.
    sim.AddSetup64(kHelper);
    Run();
    EXPECT_THAT(sim.devices.Remaining(), ElementsAre("USB\\VID_1D19&PID_6106"));
    // No notice, no start line and no summary of the helper: the two entry lines are all that a
    // removal in the launcher's own process logs.
    EXPECT_THAT(RemovalLines(), ElementsAre("device entry removed: USB\\VID_1D19&PID_6105&MI_00",
                                            "device entry removed: USB\\VID_1D19&PID_6105&MI_01"));
    EXPECT_EQ(sim.processes.started.size(), 1u); // the driver setup program alone
}

TEST_F(RemovalHandOff, WithoutSetup64TheRemovalIsSkippedAndTheRunFails) {
    sim.SetX64();
    Run();
    EXPECT_EQ(sim.devices.Remaining().size(), 3u);
    // Empty means that the launcher did not even try the removal it would be refused, which the
    // three remaining entries alone would not show.
    EXPECT_THAT(sim.devices.removals, IsEmpty());
    EXPECT_THAT(RemovalLines(),
                ElementsAre("notice: on 64-bit Windows only the 64-bit Setup64.exe can remove "
                            "devices",
                            "failure: device removal: no Setup64.exe (the 64-bit build of "
                            "Setup.exe) beside Setup.exe: removal skipped, status 1627"));
    EXPECT_EQ(app.ExitCode(), kExitPartFailed);
    // The rest of the run goes on: the completion dialog still ends it.
    EXPECT_THAT(sink.lines, Contains("completion dialog ends at once"));
}

TEST_F(RemovalHandOff, AHelperThatIsNotTheSameBuildOrFailsIsAFailure) {
    // One way for the hand-off to fail. The failure text has to match a whole log line, and
    // bStarted tells whether the helper's process was started before things went wrong.
    struct Case {
        const char* name;
        std::function<void(SimMachine&)> setUp;
        std::string failure;
        bool bStarted;
    } cases[] = {
        {"another version",
         [](SimMachine& m) {
             m.AddSetup64(kHelper);
             // Has to follow AddSetup64, because it replaces the version resource of a helper that
             // would otherwise be accepted.
             m.files.SetVersionResource(kHelper, SimFiles::SimVersionResource(1, 0, 0, 1));
         },
         "failure: Setup64.exe: not the same build as Setup.exe, status 1627", false},
        {"no version resource", [](SimMachine& m) { m.AddProgram(kHelper); },
         "failure: Setup64.exe: not the same build as Setup.exe, status 1627", false},
        {"a launcher without its own",
         [](SimMachine& m) {
             m.AddSetup64(kHelper);
             // Empties the launcher's own resource while the helper keeps its own. With nothing to
             // compare against, the helper counts as a different build.
             m.files.versionResource.clear();
         },
         "failure: Setup64.exe: not the same build as Setup.exe, status 1627", false},
        {"a folder", [](SimMachine& m) { m.files.MakeFolder(kHelper); },
         "failure: device removal: no Setup64.exe (the 64-bit build of Setup.exe) beside "
         "Setup.exe: removal skipped, status 1627",
         false},
        {"not a program image",
         [](SimMachine& m) {
             m.AddSetup64(kHelper);
             // Changes the content but not the version resource, so the build check still passes
             // and the failure comes from the start itself. The simulated machine refuses a file
             // that is no image once bImagesOnly is set.
             m.files.Write(kHelper, "text");
             m.processes.bImagesOnly = true;
         },
         "failure: Setup64.exe: it could not be started, status 1627", false},
        {"a crash",
         [](SimMachine& m) {
             m.AddSetup64(kHelper);
             // Without its action the helper removes nothing, and it ends with the code of an
             // access violation. ReadRemovalReport does not take that code for a report, so the
             // launcher has no counts to go by.
             m.processes.actions.erase(kHelper);
             m.processes.exitCodes[kHelper] = 0xC0000005;
         },
         "failure: Setup64.exe: it gave no report of its removal, status 1627", true},
        {"a device the system keeps",
         [](SimMachine& m) {
             m.AddSetup64(kHelper);
             // Index 1 is the MI_01 entry, so the devices have to be added before this runs. The
             // helper removes MI_00 and the run still fails for the one that stays.
             m.devices.devices[1].bRemovalFails = true;
         },
         "failure: device removal: not every matching device entry went, status 1627", true},
    };
    for (const Case& c : cases) {
        SimMachine fresh;
        fresh.SetX64();
        // The driver setup program exists in both folders, so whichever one the run picks, it can
        // start and the failure checked below comes from the hand-off.
        for (const char* variant : {"XP_x64", "XP_x86"})
            fresh.AddProgram(std::string("C:\\Pkg\\") + variant + "\\SetupDrv.exe");
        fresh.files.Write("C:\\Pkg\\Setting.ini", kPrefixSettings);
        fresh.AttachCaptureDevice();
        fresh.devices.Add({"USB\\VID_1D19&PID_6105&MI_00"});
        fresh.devices.Add({"USB\\VID_1D19&PID_6105&MI_01"});
        // Runs last in the setup, because the cases change or remove what the lines above and
        // AddSetup64 have put in place.
        c.setUp(fresh);
        // Takes neither the machine nor the launcher, so what it clears lives outside both and
        // would carry over from one case to the next.
        ResetDeviceChannelResults();
        CLauncherApp a;
        TranscriptLines lines;
        a.m_log.SetSink(&lines);
        RunLauncher(a, fresh);
        EXPECT_THAT(lines.lines, Contains(c.failure)) << c.name;
        EXPECT_EQ(a.ExitCode(), kExitPartFailed) << c.name;
        bool bStarted = false;
        // Searches the whole list, since the driver setup program is started as well.
        for (const auto& started : fresh.processes.started)
            bStarted = bStarted || started.application == kHelper;
        EXPECT_EQ(bStarted, c.bStarted) << c.name;
        // A helper that was not started cannot have removed anything, so both entries must remain.
        // Where it was started the number differs by case: the kept device leaves one entry, the
        // crash two.
        if (!c.bStarted) {
            EXPECT_EQ(fresh.devices.Remaining().size(), 2u) << c.name;
        }
    }
}

// Setup.exe given the helper's switch on 64-bit Windows is refused by the
// system as the launcher would be: its report says so, and it never hands
// on again.
TEST_F(RemovalHandOff, The32BitBuildAsHelperReportsTheRefusal) {
    sim.SetX64();
    sim.AddSetup64(kHelper);
    Run({"/removedevices", "USB\\VID_1D19&PID_6105"});
    RemovalTally tally;
    // A removal refused for each entry is still a full report: 0 removed and 2 not, rather than a
    // code the launcher could not read.
    ASSERT_TRUE(ReadRemovalReport(app.ExitCode(), &tally));
    EXPECT_EQ(tally.nRemoved, 0u);
    EXPECT_EQ(tally.nNotRemoved, 2u);
    // Compares all the lines of the sink, not the filtered ones: a helper run logs its entries and
    // nothing else. 0xE0000235 is ERROR_IN_WOW64.
    EXPECT_THAT(sink.lines,
                ElementsAre("device entry not removed: USB\\VID_1D19&PID_6105&MI_00: failed "
                            "(0xE0000235)",
                            "device entry not removed: USB\\VID_1D19&PID_6105&MI_01: failed "
                            "(0xE0000235)"));
    // Setup64.exe lies beside it and could be started. A helper that handed on again could start
    // helpers without end.
    EXPECT_EQ(sim.processes.started.size(), 0u);
    EXPECT_THAT(sim.messages.shown, IsEmpty());
}

// The requests hold no prefix, an empty one, one of 512 characters, and eleven prefixes, one more
// than the ten DevDrvID entries the settings keep.
TEST_F(RemovalHandOff, TheHelperRefusesARequestItCannotRead) {
    std::vector<std::vector<std::string>> requests = {
        {"/removedevices"},
        {"/removedevices", ""},
        {"/removedevices", std::string(512, 'U')},
        {"/removedevices", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"},
    };
    for (const auto& request : requests) {
        // A new launcher for each request, but one machine for all, so the two checks after the
        // loop cover the four runs together.
        CLauncherApp a;
        RunLauncher(a, sim, request);
        EXPECT_EQ(a.ExitCode(), kHelperRequestRefused) << request.size();
    }
    EXPECT_THAT(sim.devices.removals, IsEmpty());
    EXPECT_THAT(sim.processes.started, IsEmpty());
}

// A recorded prefix reaches the helper byte for byte, a trailing backslash
// too; one with a quote cannot, and the helper is not started.
TEST_F(RemovalHandOff, PrefixesReachTheHelperWhole) {
    sim.SetX64();
    sim.AddSetup64(kHelper);
    // DevDrvID0 ends in a backslash and DevDrvID1 contains a blank, the two things that break a
    // carelessly quoted command line.
    WriteIni("[Const]\nDeviceIDNum=3\nDevDrvID0=ROOT\\SALDRIN\\\nDevDrvID1=PCI\\VEN_14F1 x\n"
             "DevDrvID2=USB\\VID_1D19\nDelAudioRegKey=1\n");
    sim.devices.Add({"PCI\\VEN_14F1 x&DEV_8800"});
    sim.devices.Add({"ROOT\\SALDRIN\\0000"});
    Run();
    // The short prefix USB\VID_1D19 takes the PID_6106 entry too, which the other tests expect to
    // stay.
    EXPECT_THAT(sim.devices.Remaining(), IsEmpty());
    // The trailing backslash is doubled, because the usual argument rules read a backslash before
    // a quote as a literal quote and would run past the end of the argument. The prefixes stand in
    // the order of the devices they match, not in that of their DevDrvID numbers.
    EXPECT_THAT(RemovalLines(),
                Contains("start \"C:\\Pkg\\Setup64.exe\" /removedevices \"USB\\VID_1D19\" "
                         "\"PCI\\VEN_14F1 x\" \"ROOT\\SALDRIN\\\\\""));
    EXPECT_EQ(app.ExitCode(), 0u);

    // Far more room than the eight characters of the text need, so the false result comes from the
    // quote and not from a full buffer.
    char sz[64];
    CTextBuilder text(sz, sizeof(sz));
    EXPECT_FALSE(AddQuotedArgument(text, "USB\\\"VID"));
}

TEST(RemovalReport, OnlyTheHelpersCodesAreReports) {
    // The tally as the helper counted it, and the two numbers that must come back after it has
    // passed through an exit code.
    struct Case {
        RemovalTally tally;
        uint32_t nRemoved, nNotRemoved;
    } cases[] = {
        {{0, 0, true}, 0, 0},
        {{3, 1, true}, 3, 1},
        {{0, 255, true}, 0, 255},
        // Held at 255; a pass cut short left one entry at least.
        {{300, 0, false}, 255, 1},
        {{1, 255, false}, 1, 255},
    };
    for (const Case& c : cases) {
        RemovalTally read;
        // Takes each tally there and back. {300, 0, false} returns as 255 and 1: the first number
        // is held at its limit, and the unfinished pass adds an entry not removed. In {1, 255,
        // false} the second number is at its limit already and stays 255.
        ASSERT_TRUE(ReadRemovalReport(RemovalReportCode(c.tally), &read));
        EXPECT_EQ(read.nRemoved, c.nRemoved);
        EXPECT_EQ(read.nNotRemoved, c.nNotRemoved);
    }
    RemovalTally read;
    // Codes that ordinary programs end with, such as 0, 87 or 3010, must not pass for a report.
    // The last two differ from a real one like 0x5A0C0002 in the upper half, so a near match there
    // is not enough.
    for (uint32_t code :
         {0u, 1u, 87u, 1627u, 3010u, 0xC0000005u, 0xE0000235u, 0x5A0D0000u, 0x5A0E0102u})
        EXPECT_FALSE(ReadRemovalReport(code, &read)) << std::hex << code;
}

TEST(RemovalReport, VersionResourcesCompareByTheirOwnLength) {
    std::string a = SimFiles::SimVersionResource(1, 0, 0, 0);
    std::string b = SimFiles::SimVersionResource(1, 0, 0, 1);
    // The pointer leads into the string itself, so it is valid while that string lives unchanged.
    auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    // The same resource followed by different bytes. A version resource begins with its own
    // length, and what lies behind that length must not count.
    std::string aScratch = a + "scratch1", aOther = a + "scratch2";
    EXPECT_TRUE(
        SameVersionResource(bytes(aScratch), aScratch.size(), bytes(aOther), aOther.size()));
    EXPECT_FALSE(SameVersionResource(bytes(a), a.size(), bytes(b), b.size()));
    EXPECT_FALSE(SameVersionResource(bytes(a), 0, bytes(a), a.size()));
    // One byte short: the length the resource states for itself no longer fits in the buffer, so
    // it is refused instead of read past the end.
    EXPECT_FALSE(SameVersionResource(bytes(a), a.size() - 1, bytes(a), a.size()));
    // States a length of zero. Two such blocks are identical, but they say nothing about the
    // build, so they must not count as the same.
    std::string empty(2, '\0');
    EXPECT_FALSE(SameVersionResource(bytes(empty), 2, bytes(empty), 2));
}

// On a 32-bit system the launcher removes in its own process; an entry the
// system keeps is a failure of the run too.
TEST_F(RemovalHandOff, AnEntryTheSystemKeepsFailsTheRun) {
    sim.devices.devices[1].bRemovalFails = true;
    Run();
    EXPECT_THAT(sim.devices.Remaining(),
                ElementsAre("USB\\VID_1D19&PID_6105&MI_01", "USB\\VID_1D19&PID_6106"));
    // The removal error is the system's own code, here 5 for access denied, while the closing
    // failure line has the same text and status as after a hand-off.
    EXPECT_THAT(RemovalLines(),
                ElementsAre("device entry removed: USB\\VID_1D19&PID_6105&MI_00",
                            "device entry not removed: USB\\VID_1D19&PID_6105&MI_01: failed "
                            "(0x00000005)",
                            "failure: device removal: not every matching device entry went, "
                            "status 1627"));
    EXPECT_EQ(app.ExitCode(), kExitPartFailed);
}

// /timeout passing while Setup64.exe removes the devices ends the run there:
// no companion is started to be left running at once.
TEST_F(RemovalHandOff, TimeoutWhileTheHelperRunsEndsTheRun) {
    // Replaces the settings of the fixture, so the prefixes are written again in front of the
    // companion.
    WriteIni(std::string(kPrefixSettings) + "AnotherAPNum=1\nAnotherAPXPx64Exe0=Tool.exe\n");
    // The companion exists and could be started, so its absence from the started programs is due
    // to the timeout alone.
    sim.AddProgram("C:\\Pkg\\Tool.exe");
    sim.SetX64();
    sim.AddSetup64(kHelper);
    // 120000 ms, longer than the limit that /timeout 1 sets, so the time runs out during the wait
    // for the helper.
    sim.processes.durations[kHelper] = 2 * 60 * 1000;
    Run({"/quiet", "/timeout", "1"});
    EXPECT_EQ(app.ExitCode(), kExitTimedOut);
    EXPECT_EQ(sim.processes.started.back().application, kHelper);
    // At the timeout the helper is left running rather than ended, and it is the one process in
    // that state.
    EXPECT_TRUE(sim.processes.leftRunning.size() == 1 && sim.processes.leftRunning[0] == kHelper);
}

// A prefix that ends before a hardware ID's bus and vendor part names every
// device of a bus: the launcher does not hand it over, and the helper started
// with one removes nothing.
TEST_F(RemovalHandOff, APrefixShorterThanBusAndVendorIsRefused) {
    // The cases fit one rule: a bus name, a backslash and at least eight characters, the length of
    // VID_1D19. USB\VID_1D1 has seven and fails, \VID_1D19&PID has no bus and fails, and the
    // USBSTOR case passes because the characters themselves are not checked.
    struct Case {
        const char* prefix;
        bool bNamesVendor;
    } cases[] = {
        {"USB\\VID_1D19", true},
        {"PCI\\VEN_14F1", true},
        {"USB\\VID_1D19&PID_6105", true},
        {"HID\\VID_1D19", true},
        {"USB\\VID_1D1", false},
        {"USB\\", false},
        {"USB", false},
        {"U", false},
        {"\\VID_1D19&PID", false},
        {"USBSTOR\\DiskSanD", true},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(NamesBusAndVendor(c.prefix), c.bNamesVendor);
        // Started directly, as any elevated caller can.
        SimMachine m;
        m.SetX64();
        m.devices.Add({"USB\\VID_1D19&PID_6105&MI_00"});
        CLauncherApp helper;
        // The first prefix is good and matches the device. One short prefix beside it is enough to
        // refuse the whole request, so nothing is removed for the good one either.
        RunLauncher(helper, m, {"/removedevices", "USB\\VID_1D19&PID_6105", c.prefix});
        if (c.bNamesVendor) {
            // Says no more than that the request was accepted. The helper here is a 32-bit process
            // on 64-bit Windows, so its removal would not succeed.
            EXPECT_NE(helper.ExitCode(), kHelperRequestRefused);
        } else {
            EXPECT_EQ(helper.ExitCode(), kHelperRequestRefused);
            EXPECT_THAT(m.devices.removals, IsEmpty());
        }
    }
    // The launcher says why, and starts nothing.
    sim.SetX64();
    sim.AddSetup64(kHelper);
    // One usable prefix and one that ends after the bus. The launcher drops the whole hand-off, so
    // the entries under the usable prefix stay as well.
    WriteIni("[Const]\nDeviceIDNum=2\nDevDrvID0=USB\\VID_1D19&PID_6105\nDevDrvID1=USB\\\n"
             "DelAudioRegKey=1\n");
    Run();
    EXPECT_THAT(RemovalLines(),
                Contains("failure: Setup64.exe: a DevDrvID prefix ends before the vendor "
                         "(USB\\VID_xxxx): not handed over, status 1627"));
    EXPECT_EQ(sim.devices.Remaining().size(), 3u);
    EXPECT_EQ(app.ExitCode(), kExitPartFailed);
}

// A program in Setup64.exe's place that reports a removal it did not do (its
// version resource copied): the launcher sees the entries stay, names each,
// and the run fails.
TEST_F(RemovalHandOff, AReportTheEntriesContradictIsAFailure) {
    sim.SetX64();
    sim.AddSetup64(kHelper);
    RemovalTally claimed;
    claimed.bComplete = true;
    claimed.nRemoved = 2;
    // Has to follow AddSetup64, whose action it replaces. The new one sets an exit code that
    // claims two removals and leaves the devices alone; claimed is captured by value, so the
    // action keeps its own copy.
    sim.processes.actions[kHelper] = [this, claimed] {
        sim.processes.exitCodes[kHelper] = RemovalReportCode(claimed);
    };
    Run();
    EXPECT_EQ(sim.devices.Remaining().size(), 3u);
    // The exit code is the one of the successful run above. The summary repeats the helper's
    // claim, while the entry lines show what the launcher found, and the run is judged by the
    // latter.
    EXPECT_THAT(RemovalLines(),
                ElementsAre("notice: on 64-bit Windows only the 64-bit Setup64.exe can remove "
                            "devices",
                            "start \"C:\\Pkg\\Setup64.exe\" /removedevices "
                            "\"USB\\VID_1D19&PID_6105\"",
                            "end C:\\Pkg\\Setup64.exe: exit code 1510735874",
                            "device entry not removed: USB\\VID_1D19&PID_6105&MI_00",
                            "device entry not removed: USB\\VID_1D19&PID_6105&MI_01",
                            "Setup64.exe: 2 device entries removed, 0 not",
                            "failure: device removal: not every matching device entry went, "
                            "status 1627"));
    EXPECT_EQ(app.ExitCode(), kExitPartFailed);
}
