/*
 * Runs the I2C channel to a capture device against simulated machines, from the search for the
 * filter to single transfers on the bus. A test adds filters, opens the channel, calls the read,
 * write or probe functions and compares statuses, results and the recorded bus calls. The open
 * channel and the bytes read live in globals, so a successful open is followed by
 * CloseDeviceChannel before the next one.
 */
#include "LauncherFixture.h"

#include <cstring>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Google Test prints a mismatching call through this function, which it finds in the namespace of
// SimI2CBus, so it stays outside the unnamed one below. The property is printed in decimal, as
// std::hex comes after it.
static void PrintTo(const SimI2CBus::Call& c, std::ostream* os) {
    *os << (c.bSet ? "set " : "get ") << c.nProperty << " 0x" << std::hex << c.nValue;
}

namespace {
const char kNameKey[] = "Software\\DADI310\\BDA";
const char kProbeCaption[] = "KR310 Custom Property Demo";
const HRESULT kDeviceGone =
    static_cast<HRESULT>(0x8007048F); // HRESULT of ERROR_DEVICE_NOT_CONNECTED

using Call = SimI2CBus::Call;
Call Set(uint32_t nProperty, uint32_t nValue) {
    return {true, nProperty, nValue};
}
Call Get(uint32_t nProperty) {
    return {false, nProperty, 0};
}

class DeviceChannel : public LauncherFixture {
  protected:
    DeviceChannel() { Attach(); }

    // A filter whose device tells itself apart by EEPROM byte 0.
    SimFilterEntry& AddDevice(REFGUID category, const std::string& name, uint8_t nMark) {
        SimFilterEntry& entry = sim.capture.AddFilter(category, name);
        entry.bus->devices[0xA0].bytes[0] = nMark;
        return entry;
    }

    // The mark of the device the channel opened, or -1 when it did not open.
    int OpenedMark() {
        if (!OpenDeviceChannel(sim.platform()))
            return -1;
        int32_t nMark = -1;
        if (ReadI2CByte(0xA0, 0, 0) == kChannelOk)
            nMark = g_nByteValue;
        // Reached after a failed read too, so the global channel is free for the next call. The
        // mark -1 then means a failed read as well as a failed open.
        CloseDeviceChannel();
        return nMark;
    }
};

const GUID& kVideo = kVideoInputDeviceCategory;
const GUID& kBda = kBdaReceiverComponentCategory;
} // namespace

// RealDSName goes before DSName, and a string that does not fit counts as absent: 300 characters
// of RealDSName give way to DSName "Plain", or to the result 0 without one. Data lacking a
// terminator is accepted. The 256 bytes of 'N' come back as 255 characters, while 255 of 'T' with
// their zero come back whole.
TEST_F(DeviceChannel, FilterNameFromTheRegistry) {
    std::vector<unsigned char> full(256, 'N');
    std::vector<unsigned char> terminated(255, 'T');
    terminated.push_back(0);
    struct Case {
        std::function<void(SimRegistry&)> setUp;
        int result;
        std::string name;
    } cases[] = {
        {[](SimRegistry&) {}, 0, ""},
        {[](SimRegistry& r) { r.CreateKey(kNameKey); }, 0, ""},
        {[](SimRegistry& r) { r.SetString(kNameKey, "RealDSName", "Real"); }, 1, "Real"},
        {[](SimRegistry& r) {
             r.SetString(kNameKey, "RealDSName", "Real");
             r.SetString(kNameKey, "DSName", "Plain");
         },
         1, "Real"},
        {[](SimRegistry& r) { r.SetString(kNameKey, "DSName", "Plain"); }, 1, "Plain"},
        {[](SimRegistry& r) {
             r.SetString(kNameKey, "RealDSName", std::string(300, 'R'));
             r.SetString(kNameKey, "DSName", "Plain");
         },
         1, "Plain"},
        {[](SimRegistry& r) { r.SetString(kNameKey, "RealDSName", std::string(300, 'R')); }, 0, ""},
        {[&](SimRegistry& r) { r.SetBinary(kNameKey, "RealDSName", full); }, 1,
         std::string(255, 'N')},
        {[&](SimRegistry& r) { r.SetBinary(kNameKey, "RealDSName", terminated); }, 1,
         std::string(255, 'T')},
        {[](SimRegistry& r) {
             r.SetBinary(kNameKey, "DSName", {'a', 'b', 'c'});
         },
         1, "abc"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SimRegistry registry;
        cases[i].setUp(registry);
        char szName[kFilterNameSize];
        // Makes a missing terminator visible: the bytes 'a', 'b', 'c' would then be followed by
        // 'x'.
        std::memset(szName, 'x', sizeof(szName));
        EXPECT_EQ(GetDeviceFilterName(registry, szName), cases[i].result) << "case " << i;
        // With the result 0 the buffer may hold no terminator, so it is not read as a string.
        if (cases[i].result) {
            EXPECT_EQ(std::string(szName), cases[i].name) << "case " << i;
        }
    }
}

// The configured name is tried in both categories before the known names, and video comes before
// the receivers for the same name. In the second case the video filter USB R310 Device, index 0,
// loses to the receiver Cap X, index 1. Without a configured name the order of the known names
// decides, so USB R390 Device among the receivers wins over USB R310 Device in video.
TEST_F(DeviceChannel, SearchOrderOfNamesAndCategories) {
    struct Case {
        const char* configured; // null: no registry key
        std::vector<std::tuple<GUID, std::string, bool>>
            filters; // category, name, vendor interface
        int mark;    // index of the device opened
    } cases[] = {
        {"Cap X", {{kBda, "Cap X", true}, {kVideo, "Cap X", true}}, 1},
        {"Cap X", {{kVideo, "USB R310 Device", true}, {kBda, "Cap X", true}}, 1},
        // Found by name without the vendor interface: the other devices are not tried.
        {"Cap X",
         {{kVideo, "Cap X", false}, {kBda, "Cap X", true}, {kVideo, "USB R310 Device", true}},
         -1},
        // Case counts, and a name that goes on after the searched one matches.
        {"Cap X", {{kVideo, "cap x", true}, {kVideo, "Cap X #2", true}}, 1},
        {"Cap X", {{kVideo, "cap x", true}, {kBda, "USB R384 Device", true}}, 1},
        {nullptr, {{kVideo, "USB R310 Device", true}, {kBda, "USB R390 Device", true}}, 1},
        // Name by name, each in both categories.
        {nullptr, {{kVideo, "USB R311 Device", true}, {kBda, "USB R310 Device", true}}, 1},
        {nullptr, {{kVideo, "USB R384 Device", true}, {kVideo, "USB R393 Device", true}}, 1},
        {nullptr, {{kVideo, "USB R3 Device", true}, {kVideo, "Other", true}}, -1},
        // The empty name takes the first filter whose name can be read.
        {"", {{kBda, "Any", true}, {kVideo, "First", true}, {kVideo, "Second", true}}, 1},
        {"", {{kVideo, "First", false}, {kVideo, "USB R390 Device", true}}, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SimMachine fresh;
        if (cases[i].configured != nullptr)
            fresh.registry.SetString(kNameKey, "RealDSName", cases[i].configured);
        uint8_t nMark = 0;
        for (const auto& [category, name, bVendor] : cases[i].filters) {
            SimFilterEntry& entry = fresh.capture.AddFilter(category, name);
            entry.bVendorInterface = bVendor;
            entry.bus->devices[0xA0].bytes[0] = nMark++;
        }
        int nOpened = -1;
        if (OpenDeviceChannel(fresh.platform())) {
            if (ReadI2CByte(0xA0, 0, 0) == kChannelOk)
                nOpened = g_nByteValue;
            CloseDeviceChannel();
        }
        EXPECT_EQ(nOpened, cases[i].mark) << "case " << i;
        // Holds for the cases expecting -1 too, where CloseDeviceChannel is not called: a failed
        // open releases what it took and balances COM itself.
        EXPECT_EQ(fresh.capture.LiveReferences(), 0) << "case " << i;
        EXPECT_EQ(fresh.capture.nCoInitialize, 1) << "case " << i;
        EXPECT_EQ(fresh.capture.nCoUninitialize, 1) << "case " << i;
    }
}

// Sixteen names in two categories make 32 enumerations. Video has the even places and the
// receivers the odd ones, so one name is finished in both before the next begins.
TEST_F(DeviceChannel, WithoutAnyDeviceEveryKnownNameIsSearchedInBothCategories) {
    EXPECT_EQ(OpenDeviceChannel(sim.platform()), 0);
    ASSERT_EQ(sim.capture.enumerations.size(), 32u); // the default name, then the 15 known
    for (size_t i = 0; i < sim.capture.enumerations.size(); ++i)
        EXPECT_EQ(sim.capture.enumerations[i], i % 2 == 0 ? "video" : "bda");
    EXPECT_EQ(g_pDeviceChannel, nullptr);
}

// The first four filters drop out for different reasons, and the search goes on behind each. That
// differs from a matching filter that binds but lacks the vendor interface, which ends the search.
TEST_F(DeviceChannel, MonikersThatCannotBeReadOrBoundAreSkipped) {
    AddDevice(kVideo, "USB R390 Device", 1).bNameReadable = false;
    AddDevice(kVideo, "USB R390 Device", 2).bindToStorageResult = kHrFail;
    AddDevice(kVideo, "USB R390 Device", 3).bindToObjectResult = kHrFail;
    AddDevice(kVideo, std::string(300, 'U'), 4); // too long to convert
    AddDevice(kVideo, "USB R390 Device", 5);
    EXPECT_EQ(OpenedMark(), 5);
}

TEST_F(DeviceChannel, FailingEnumerationLeadsToTheNextCategory) {
    // The video category's enumeration fails on reaching its second filter;
    // the receiver category holds the device.
    AddDevice(kVideo, "USB R311 Device", 1);
    AddDevice(kVideo, "USB R390 Device", 2).nextMonikerResult = kHrFail;
    AddDevice(kBda, "USB R390 Device", 3);
    EXPECT_EQ(OpenedMark(), 3);
    // Without class enumerators every name is searched in vain.
    sim.capture.createClassEnumResult = kHrFail;
    EXPECT_EQ(OpenedMark(), -1);
    // The list grows over both calls. The first adds two, video and receivers, because USB R390
    // Device is the first name searched; the second adds 16 names in two categories.
    EXPECT_EQ(sim.capture.enumerations.size(), 2u + 32u);
}

TEST_F(DeviceChannel, NoChannelWhenTheEnumeratorOrMemoryFails) {
    AddDevice(kVideo, "USB R390 Device", 1);
    sim.capture.createDevEnumResult = kHrFail;
    EXPECT_EQ(OpenedMark(), -1);
    sim.capture.createDevEnumResult = kHrOk;
    sim.memory.FailAllocationAfter(0);
    EXPECT_EQ(OpenedMark(), -1);
    // Both attempts got as far as initializing COM, and neither reached a category.
    EXPECT_EQ(sim.capture.nCoInitialize, 2);
    EXPECT_THAT(sim.capture.enumerations, IsEmpty());
}

TEST_F(DeviceChannel, OpenChannelHoldsOnlyTheVendorInterface) {
    AddDevice(kVideo, "USB R390 Device", 1);
    ASSERT_EQ(OpenDeviceChannel(sim.platform()), 1);
    // Whatever else the search took has been released by the time the open returns.
    EXPECT_EQ(sim.capture.LiveReferences(), 1);
    CloseDeviceChannel();
    EXPECT_EQ(sim.capture.LiveReferences(), 0);
    CloseDeviceChannel(); // closed: nothing more happens
    EXPECT_EQ(sim.capture.nCoUninitialize, 1);
}

// A request word holds 0x100 plus the device address in its upper half, then register and count in
// one byte each: address 0xA0, register 8 and count 1 give 0x01A00801. Each transfer sends the
// request before the data call, and the pair read is two single transfers.
TEST_F(DeviceChannel, RequestWordsOfReadsAndWrites) {
    SimI2CBus& bus = *AddDevice(kVideo, "USB R390 Device", 1).bus;
    bus.devices[0xA0].bytes[38] = 0x7E;
    ASSERT_EQ(OpenDeviceChannel(sim.platform()), 1);

    EXPECT_EQ(ReadI2CByte(0xA0, 8, 0), kChannelOk);
    EXPECT_EQ(WriteI2CByte(0xA0, 38, 0x1D0), kChannelOk);
    EXPECT_EQ(ReadI2CBytePair(0xA0, 37, 0), kChannelOk);
    uint8_t data[2] = {0xAB, 0xCD};
    // Register and count are cut to a byte: 0x125 gives 0x25 and 0x102 gives 2. The recorded call
    // shows only the first byte, 0xAB, though both reach the EEPROM.
    EXPECT_EQ(g_pDeviceChannel->WriteI2C(0x1A0, 0x125, 0x102, data), kChannelOk);

    EXPECT_THAT(
        bus.calls,
        ElementsAre(Set(CUSTOM_PROP_I2C_REQUEST, 0x01A00801), Get(CUSTOM_PROP_I2C_DATA),
                    Set(CUSTOM_PROP_I2C_REQUEST, 0x01A02601), Set(CUSTOM_PROP_I2C_DATA, 0xD0),
                    Set(CUSTOM_PROP_I2C_REQUEST, 0x01A02501), Get(CUSTOM_PROP_I2C_DATA),
                    Set(CUSTOM_PROP_I2C_REQUEST, 0x01A02601), Get(CUSTOM_PROP_I2C_DATA),
                    Set(CUSTOM_PROP_I2C_REQUEST, 0x01A02502), Set(CUSTOM_PROP_I2C_DATA, 0xAB)));
    EXPECT_EQ(g_nPairSecond, 0xD0);
    EXPECT_EQ(bus.devices[0xA0].bytes[37], 0xAB);
    EXPECT_EQ(bus.devices[0xA0].bytes[38], 0xCD);
    EXPECT_THAT(bus.problems, IsEmpty());
    CloseDeviceChannel();
}

TEST_F(DeviceChannel, FailedTransferClearsTheRequestAndKeepsTheResults) {
    SimI2CBus& bus = *AddDevice(kVideo, "USB R390 Device", 1).bus;
    bus.devices[0xA0].bytes[8] = 0x50;
    bus.devices[0xA0].bytes[38] = 0x01;
    ASSERT_EQ(OpenDeviceChannel(sim.platform()), 1);
    // The EEPROM bytes used here are 0x50 and 0x01, so 0x11 can remain only if a failed read
    // leaves the globals alone.
    g_nByteValue = g_nPairFirst = 0x11;

    bus.failReadsAt = {8, 37};
    EXPECT_EQ(ReadI2CByte(0xA0, 8, 0), kHrFail);
    // The status is kChannelOk although byte 37 fails; only g_nPairFirst keeping its old value
    // shows it.
    EXPECT_EQ(ReadI2CBytePair(0xA0, 37, 0), kChannelOk);
    EXPECT_EQ(g_nByteValue, 0x11);
    EXPECT_EQ(g_nPairFirst, 0x11);
    EXPECT_EQ(g_nPairSecond, 0x01);

    bus.calls.clear();
    // The request itself now fails, so the data call is not made, but a request of 0 is still
    // sent.
    bus.failEveryCall = kDeviceGone;
    EXPECT_EQ(WriteI2CByte(0xA0, 8, 0xD0), kDeviceGone);
    EXPECT_EQ(g_pDeviceChannel->m_hrLast, kDeviceGone);
    EXPECT_THAT(bus.calls, ElementsAre(Set(CUSTOM_PROP_I2C_REQUEST, 0x01A00801),
                                       Set(CUSTOM_PROP_I2C_REQUEST, 0)));
    EXPECT_EQ(bus.devices[0xA0].bytes[8], 0x50);
    CloseDeviceChannel();
}

TEST_F(DeviceChannel, StatusSixWithoutAnInterface) {
    CDevicePropertyChannel channel(sim.platform());
    // Not 0, to show that the probe clears its result even without an interface.
    uint32_t nResult = 7;
    uint32_t nData = 0;
    EXPECT_EQ(channel.ProbeI2CDevice(0xA0, &nResult), kChannelNoInterface);
    EXPECT_EQ(nResult, 0u);
    EXPECT_EQ(channel.SetProbeAddress(0xA0), kChannelNoInterface);
    EXPECT_EQ(channel.ReadI2C(0xA0, 8, 1, &nData), kChannelNoInterface);
    EXPECT_EQ(channel.WriteI2C(0xA0, 8, 1, &nData), kChannelNoInterface);
    // The free functions with no channel open.
    EXPECT_EQ(ReadI2CByte(0xA0, 8, 0), kChannelNoInterface);
    EXPECT_EQ(WriteI2CByte(0xA0, 8, 0), kChannelNoInterface);
    EXPECT_EQ(CheckI2CDevice(0xA0, &nResult), kChannelNoInterface);
    EXPECT_THAT(sim.messages.shown, IsEmpty());
}

// The probe makes up to three calls: set the address, read the ready state, read the probe value.
// It stops early on a failure or a device not ready, so nCalls tells how far it got. With no
// device on the bus, only the third call fails.
TEST_F(DeviceChannel, ProbeAndItsTwoMessages) {
    struct Case {
        std::function<void(SimI2CBus&)> setUp;
        int32_t status;
        uint32_t result;
        const char* message; // null: none
        size_t nCalls;
    } cases[] = {
        {[](SimI2CBus&) {}, kChannelOk, 0x5A, nullptr, 3},
        {[](SimI2CBus& b) { b.devices[0xA0].bReady = false; }, kChannelNotReady, 0,
         "I2C device was powered down or not ready", 2},
        {[](SimI2CBus& b) { b.probeFails = kDeviceGone; }, kDeviceGone, 0,
         "I2C device not detected", 3},
        {[](SimI2CBus& b) { b.devices.clear(); }, kHrFail, 0, "I2C device not detected", 3},
        {[](SimI2CBus& b) { b.failEveryCall = kDeviceGone; }, kDeviceGone, 0,
         "I2C device not detected", 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SimMachine fresh;
        SimI2CBus& bus = *fresh.capture.AddFilter(kVideo, "USB R390 Device").bus;
        cases[i].setUp(bus);
        // Opening succeeds even on a bus that fails every call and leaves bus.calls empty, so the
        // counts below are the probe's alone.
        ASSERT_EQ(OpenDeviceChannel(fresh.platform()), 1);
        uint32_t nResult = 7;
        EXPECT_EQ(CheckI2CDevice(0xA0, &nResult), cases[i].status) << "case " << i;
        EXPECT_EQ(nResult, cases[i].result) << "case " << i;
        ASSERT_EQ(bus.calls.size(), cases[i].nCalls) << "case " << i;
        EXPECT_EQ(bus.calls[0], Set(CUSTOM_PROP_I2C_PROBE_ADDRESS, 0xA0));
        if (cases[i].nCalls > 1) {
            EXPECT_EQ(bus.calls[1], Get(CUSTOM_PROP_I2C_READY));
        }
        if (cases[i].nCalls > 2) {
            EXPECT_EQ(bus.calls[2], Get(CUSTOM_PROP_I2C_PROBE));
        }
        if (cases[i].message == nullptr) {
            EXPECT_THAT(fresh.messages.shown, IsEmpty()) << "case " << i;
        } else {
            ASSERT_EQ(fresh.messages.shown.size(), 1u) << "case " << i;
            const auto& box = fresh.messages.shown[0];
            EXPECT_EQ(box.text, cases[i].message);
            EXPECT_EQ(box.caption, kProbeCaption);
            EXPECT_EQ(box.owner, WindowHandle{});
            EXPECT_EQ(box.type, kMbOk | kMbIconWarning);
        }
        // The global channel works on this machine, which ends with the iteration, so it is closed
        // first.
        CloseDeviceChannel();
        EXPECT_EQ(fresh.capture.LiveReferences(), 0) << "case " << i;
    }
}
