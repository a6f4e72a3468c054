/*
 * Drives CheckEepromAudioConfig against a simulated EEPROM and compares the events it leaves:
 * writes, sleeps, removed device entries and message boxes. Check sets the settings and bytes 8,
 * 37 and 38, clears what an earlier check left and runs the function once. The cases of a test
 * share one bus, so its failure switches stay set until a case replaces them. The last tests go
 * through the startup sequence instead.
 */
#include "LauncherFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
using Events = std::vector<std::string>;

// Registers are logged in hex, so byte 37 appears as 25 and byte 38 as 26.
const char kW8to50[] = "i2c write A0:08=50";
const char kW8toD0[] = "i2c write A0:08=D0";
const char kW38to1[] = "i2c write A0:26=01";
const char kW37to0[] = "i2c write A0:25=00";
const char kSleep[] = "sleep 200";
const char kRemove[] = "remove USB\\VID_1D19&PID_0100";

// Callers of Check fill this by position: {false, true, true} is XP with EnableXPAudioClass and
// EnableAudioVol. Moving a field changes the cases without a compile error.
struct Settings {
    bool vista = false;
    bool xpAudioClass = false;
    bool audioVol = false;
    bool delAudioRegKey = false;
    bool delAudioRegKeyMessage = false;
};

class EepromCheck : public LauncherFixture {
  protected:
    EepromCheck() : bus(sim.AttachCaptureDevice()), eeprom(sim.Eeprom(bus)) {
        Attach();
        // One device of a recorded prefix, so that a removal pass shows itself
        // by taking the entry.
        CopyText(app.MatchedDevID[0], kPathSize, "USB\\VID_1D19");
        app.MatchedDevIDNum = 1;
    }

    int Check(const Settings& s, uint8_t b8, uint8_t b37, uint8_t b38) {
        app.m_state.m_bVista = s.vista;
        app.m_settings.EnableXPAudioClass = s.xpAudioClass;
        // The values 5 here and -1 below pass only if numbers other than 1 count as on too.
        app.m_settings.EnableAudioVol = s.audioVol ? 5 : 0;
        app.m_settings.DelAudioRegKey = s.delAudioRegKey ? -1 : 0;
        app.m_settings.DelAudioRegKeyMessage = s.delAudioRegKeyMessage;
        eeprom.bytes[8] = b8;
        eeprom.bytes[37] = b37;
        eeprom.bytes[38] = b38;
        // Each check is a run of its own: a fresh device list and results.
        sim.devices.devices.clear();
        sim.devices.Add({"USB\\VID_1D19&PID_0100"});
        sim.devices.setsRequested.clear();
        sim.events.clear();
        // A failed read leaves the global result as it was, so without this the previous check's
        // byte would pass for the one just read.
        ResetDeviceChannelResults();
        return app.CheckEepromAudioConfig();
    }

    void TearDown() override {
        LauncherFixture::TearDown();
        // The message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(bus.problems.empty()) << bus.problems.front();
    }

    // Must stay declared before eeprom: members are initialized in this order, and eeprom is
    // obtained from the bus.
    SimI2CBus& bus;
    SimI2CDevice& eeprom;
};
} // namespace

// Byte 8 moves only between 0xD0 and 0x50; 0x00, 0x51 and 0xFF are left alone. The result is 1
// only when the write succeeds, and in row 1 a failed write also keeps the old entries.
TEST_F(EepromCheck, AudioConfigurationByte) {
    const bool XP = false, VISTA = true;
    struct Case {
        bool vista;
        bool xpAudioClass;
        uint8_t byte8;
        bool writeFails;
        Events events;
        int result;
    } cases[] = {
        // Row 1: EnableXPAudioClass moves 0xD0 to 0x50 and removes the old entries.
        {XP, true, 0xD0, false, {kW8to50, kRemove}, 1},
        {VISTA, true, 0xD0, false, {kW8to50, kRemove}, 1},
        {XP, true, 0xD0, true, {}, 0},
        // Row 2.
        {VISTA, true, 0x50, false, {}, 0},
        {XP, true, 0x00, false, {}, 0},
        // Rows 3 and 4: Vista is moved to 0x50.
        {VISTA, false, 0xD0, false, {kW8to50}, 1},
        {VISTA, false, 0xD0, true, {}, 0},
        {VISTA, false, 0x50, false, {}, 0},
        {VISTA, false, 0x51, false, {}, 0},
        // Rows 5 and 6: XP is moved to 0xD0.
        {XP, false, 0x50, false, {kW8toD0}, 1},
        {XP, false, 0x50, true, {}, 0},
        {XP, false, 0xD0, false, {}, 0},
        {XP, false, 0xFF, false, {}, 0},
    };
    for (const auto& c : cases) {
        bus.failWritesAt.clear();
        if (c.writeFails)
            bus.failWritesAt = {8};
        // The volume pair is left wrong: only row 1 and 2 may look at it, and
        // only with EnableAudioVol, which is off here.
        int nResult = Check({c.vista, c.xpAudioClass}, c.byte8, 1, 1);
        EXPECT_EQ(sim.events, c.events) << c.vista << c.xpAudioClass << " " << int(c.byte8);
        EXPECT_EQ(nResult, c.result) << c.vista << c.xpAudioClass << " " << int(c.byte8);
    }
}

// The wanted pair is byte 37 = 0 and byte 38 = 1. Otherwise both are rewritten, 38 first, each
// after a sleep, even if one was right already. The result follows byte 37: it stays 1 when only
// the write of 38 fails, and is 0 when that of 37 does.
TEST_F(EepromCheck, AudioVolumePair) {
    struct Case {
        bool audioVol;
        uint8_t byte37, byte38;
        std::set<int> failingWrites;
        Events events;
        int result;
    } cases[] = {
        {false, 1, 1, {}, {}, 0},
        {true, 0, 1, {}, {}, 0},
        {true, 1, 1, {}, {kSleep, kW38to1, kSleep, kW37to0}, 1},
        {true, 0, 0, {}, {kSleep, kW38to1, kSleep, kW37to0}, 1},
        {true, 9, 2, {}, {kSleep, kW38to1, kSleep, kW37to0}, 1},
        {true, 1, 0, {38}, {kSleep, kSleep, kW37to0}, 1},
        {true, 1, 0, {37}, {kSleep, kW38to1, kSleep}, 0},
    };
    for (const auto& c : cases) {
        bus.failWritesAt = c.failingWrites;
        int nResult = Check({false, true, c.audioVol}, 0x50, c.byte37, c.byte38);
        EXPECT_EQ(sim.events, c.events) << int(c.byte37) << "," << int(c.byte38);
        EXPECT_EQ(nResult, c.result) << int(c.byte37) << "," << int(c.byte38);
    }
}

TEST_F(EepromCheck, VolumePairOnlyWithEnableXPAudioClass) {
    for (bool vista : {false, true}) {
        // Neither system rewrites 0x00 in byte 8, so an event here could come only from the volume
        // pair.
        Check({vista, false, true}, 0x00, 1, 1);
        EXPECT_THAT(sim.events, IsEmpty());
    }
}

TEST_F(EepromCheck, WritesComeInTheirOrderAfterTheRemovalPasses) {
    int nResult = Check({true, true, true, true, false}, 0xD0, 1, 1);
    // The second removal pass finds the entry gone already.
    EXPECT_EQ(sim.events, (Events{kRemove, kW8to50, kSleep, kW38to1, kSleep, kW37to0}));
    EXPECT_THAT(sim.devices.setsRequested, ElementsAre(false, false));
    EXPECT_EQ(nResult, 1);
}

// The pass runs whether or not the reads succeed. With nothing to write, DelAudioRegKeyMessage
// alone decides the result.
TEST_F(EepromCheck, RemovalPassAfterTheReads) {
    struct Case {
        bool message;
        std::set<int> failingReads;
        int result;
    } cases[] = {
        {true, {}, 1},
        {false, {}, 0},
        {true, {8, 37, 38}, 1},
        {false, {38}, 0},
    };
    for (const auto& c : cases) {
        bus.failReadsAt = c.failingReads;
        // XP without EnableXPAudioClass and the byte already 0xD0: nothing to write.
        int nResult = Check({false, false, false, true, c.message}, 0xD0, 0, 1);
        EXPECT_EQ(sim.events, Events{kRemove});
        EXPECT_EQ(nResult, c.result);
    }
}

TEST_F(EepromCheck, FailedReadsDecideWhatIsWritten) {
    struct Case {
        std::set<int> failingReads;
        Events events;
    } cases[] = {
        // Byte 8 counts as 0: never rewritten.
        {{8}, {kSleep, kW38to1, kSleep, kW37to0}},
        // Byte 37 counts as 0, and with 38 = 1 the pair is as wanted.
        {{37}, {kW8to50, kRemove}},
        // Without byte 38 nothing is written at all.
        {{38}, {}},
    };
    for (const auto& c : cases) {
        bus.failReadsAt = c.failingReads;
        // With every read working, both byte 8 (0xD0) and the pair (7, 1) would be rewritten; each
        // case shows what a failed read takes away.
        Check({false, true, true}, 0xD0, 7, 1);
        EXPECT_EQ(sim.events, c.events);
    }
}

TEST_F(EepromCheck, NoDeviceNoEffect) {
    SimMachine empty;
    CLauncherApp a;
    a.Attach(empty.platform(), 0, nullptr);
    a.m_settings.DelAudioRegKey = 1;
    a.m_settings.DelAudioRegKeyMessage = 1;
    // This prefix matches the device added below, so only the missing channel keeps the removal
    // pass from running.
    CopyText(a.MatchedDevID[0], kPathSize, "USB\\");
    a.MatchedDevIDNum = 1;
    empty.devices.Add({"USB\\VID_0001"});

    EXPECT_EQ(a.CheckEepromAudioConfig(), 0);
    EXPECT_THAT(empty.events, IsEmpty());
    EXPECT_THAT(empty.devices.setsRequested, IsEmpty());
    EXPECT_EQ(empty.capture.nCoInitialize, empty.capture.nCoUninitialize);
}

TEST_F(EepromCheck, ProbeFailureIsShownAndTheCheckGoesOn) {
    bus.probeFails = kHrFail;
    EXPECT_EQ(Check({}, 0x50, 0, 1), 1);
    EXPECT_EQ(sim.events,
              (Events{"box KR310 Custom Property Demo|I2C device not detected", kW8toD0}));
}

// On XP a ready device would have 0x50 rewritten to 0xD0. The removal pass still runs, and its
// message setting gives the result 1.
TEST_F(EepromCheck, DeviceNotReadyWritesNothing) {
    eeprom.bReady = false;
    EXPECT_EQ(Check({false, false, false, true, true}, 0x50, 0, 1), 1);
    EXPECT_EQ(sim.events,
              (Events{"box KR310 Custom Property Demo|I2C device was powered down or not ready",
                      kRemove}));
}

TEST_F(EepromCheck, VendorInterfaceFailingEveryCall) {
    bus.failEveryCall = static_cast<HRESULT>(0x8007001F); // a device that stopped answering
    EXPECT_EQ(Check({false, true, true}, 0xD0, 1, 1), 0);
    EXPECT_EQ(sim.events, (Events{"box KR310 Custom Property Demo|I2C device not detected"}));
    EXPECT_EQ(eeprom.bytes[8], 0xD0);
}

// XP moves byte 8 to 0xD0 after the installer has started, and the result 1 then leads to the
// message. The check does not show it itself: direct calls leave no such event.
TEST_F(EepromCheck, RePluginMessageOfTheStartupSequence) {
    eeprom.bytes[8] = 0x50;
    WriteIni("[Const]\nSetup=Cap\n");
    Run();
    // The completion dialog would close at once unseen: it is not made.
    EXPECT_EQ(sim.events, (Events{"run \"C:\\Pkg\\XP_x86\\SetupDrv.exe\"", kW8toD0,
                                  "box Cap|Please Re-Plugin the USB device on your computer."}));
}

TEST_F(EepromCheck, VistaChecksOnlyWithEnableAudioClass) {
    sim.SetVista();
    eeprom.bytes[8] = 0xD0;
    Run();
    // Without EnableAudioClass the channel is not even tried, so COM stays uninitialized.
    EXPECT_EQ(sim.capture.nCoInitialize, 0);
    EXPECT_EQ(eeprom.bytes[8], 0xD0);

    SimMachine vista;
    vista.SetVista();
    vista.AddProgram("C:\\Pkg\\Vista_x86\\SetupDrv.exe");
    vista.files.Write("C:\\Pkg\\Setting.ini", "[Const]\nEnableAudioClass=1\n");
    SimI2CDevice& other = vista.Eeprom(vista.AttachCaptureDevice());
    other.bytes[8] = 0xD0;
    CLauncherApp a;
    const char* argv[] = {"C:\\Pkg\\Setup.exe"};
    a.Attach(vista.platform(), 1, argv);
    a.InitInstance();
    EXPECT_EQ(other.bytes[8], 0x50);
    EXPECT_EQ(vista.capture.LiveReferences(), 0);
}
