/*
 * Checks how the launcher notes which configured hardware ID prefixes match devices now present,
 * and how it later removes the entries that start with a noted prefix. CollectMatchedDevIDs walks
 * the present devices and fills app.MatchedDevID and MatchedDevIDNum; RemoveMatchedDevices reads
 * that table while walking a list that holds absent devices too, so a case that expects removals
 * collects first. sim.devices supplies the IDs and read errors and records reads and removals,
 * while sim.memory limits and records the allocations. The numbers in removals are the zero-based
 * positions in which the devices were added.
 */
#include "LauncherFixture.h"
#include "device/DeviceList.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
const uint32_t kErrorAccessDenied = 5;

class StaleDevices : public LauncherFixture {
  protected:
    StaleDevices() { Attach(); }

    // Fills the settings directly, without a Setting.ini. The count is not checked against the
    // table, so pass at most kDevDrvIDCount prefixes.
    void Configure(std::vector<std::string> prefixes) {
        app.m_settings.DeviceIDNum = static_cast<int32_t>(prefixes.size());
        for (size_t i = 0; i < prefixes.size(); ++i)
            CopyText(app.m_settings.DevDrvID[i], kSettingTextSize, prefixes[i].c_str());
    }

    std::vector<std::string> Matched() const {
        return std::vector<std::string>(app.MatchedDevID, app.MatchedDevID + app.MatchedDevIDNum);
    }
};

// Gives AddRaw the characters alone, whereas an ID given to Add carries two terminating zeros, so
// that 12 characters become 14 bytes.
std::vector<unsigned char> Bytes(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}
} // namespace

TEST(HardwareIdPrefix, ComparesAsciiLettersWithoutCaseAndNothingElse) {
    struct Case {
        std::string id;
        // Given apart from the text so that a row can end the data early: at 7, the eighth
        // character of the prefix would still match the byte beyond the end.
        size_t nLength;
        const char* prefix;
        bool matches;
    } cases[] = {
        {"USB\\VID_1D19&PID_0100", 21, "usb\\vid_1d19", true},
        {"usb\\vid_1d19&pid_0100", 21, "USB\\VID_1D19", true},
        {"USB\\VID_1D19", 12, "USB\\VID_1D19", true},
        {"USB\\VID_1D", 10, "USB\\VID_1D19", false},
        {"USB\\VID_1D19", 12, "", false},
        // '[' and '{' differ only in the bit that folds letters.
        {"USB[", 4, "usb{", false},
        {"USB\\\xC4", 5, "usb\\\xE4", false},
        // The data end before the prefix does, with no terminator to stop at.
        {"USB\\VID_1D19", 7, "USB\\VID_", false},
        {"", 0, "U", false},
    };
    for (const auto& c : cases) {
        HardwareId id = {c.id.data(), c.nLength};
        EXPECT_EQ(HardwareIdMatches(id, c.prefix), c.matches) << c.id << " / " << c.prefix;
    }
}

// The first device matches the first and third prefixes, which sets their order; the second
// matches the third again and adds nothing. The PCI prefix stays out because one PCI device is
// absent and the other carries its PCI ID second, where it is not compared.
TEST_F(StaleDevices, CollectionRecordsEachMatchingPrefixOnceInOrderOfFirstMatch) {
    Configure({"USB\\VID_1D19&PID_0100", "PCI\\", "usb\\vid_1d19"});
    sim.devices.Add({"USB\\VID_1D19&PID_0100&REV_0001", "USB\\VID_1D19&PID_0100"});
    sim.devices.Add({"USB\\VID_1D19&PID_0200"});
    sim.devices.Add({"PCI\\VEN_8086"}, false); // not plugged in
    sim.devices.Add({"ACPI\\PNP0A03", "PCI\\VEN_8086"});

    EXPECT_EQ(app.CollectMatchedDevIDs(), 2);
    EXPECT_THAT(Matched(), ElementsAre("USB\\VID_1D19&PID_0100", "usb\\vid_1d19"));
    EXPECT_THAT(sim.devices.setsRequested, ElementsAre(true));
}

// Each prefix is one X longer than the last and matches every device, so 25 devices offer the full
// table 25 times over, and a repeated match must not be appended.
TEST_F(StaleDevices, CollectionNeverOverflowsTheTable) {
    std::vector<std::string> prefixes;
    for (int i = 0; i < kDevDrvIDCount; ++i)
        prefixes.push_back("USB\\VID_" + std::string(static_cast<size_t>(i), 'X'));
    Configure(prefixes);
    for (int i = 0; i < 25; ++i)
        sim.devices.Add({"USB\\VID_XXXXXXXXXXXX"});

    EXPECT_EQ(app.CollectMatchedDevIDs(), kDevDrvIDCount);
    EXPECT_EQ(Matched(), prefixes);
}

TEST_F(StaleDevices, EmptyPrefixMatchesNoDevice) {
    Configure({"", "USB\\VID_0001"});
    sim.devices.Add({"USB\\VID_0001&PID_0001"});
    sim.devices.Add({"ROOT\\SYSTEM"});
    EXPECT_EQ(app.CollectMatchedDevIDs(), 1);
    EXPECT_THAT(Matched(), ElementsAre("USB\\VID_0001"));

    // If the empty prefix counted as a match, this would remove ROOT\SYSTEM as well.
    app.RemoveMatchedDevices();
    EXPECT_THAT(sim.devices.Remaining(), ElementsAre("ROOT\\SYSTEM"));
}

TEST_F(StaleDevices, NegativeCountTestsNoPrefixAndStoresZero) {
    // A leftover count shows that the pass resets it even when no prefix is tested.
    app.MatchedDevIDNum = 3;
    app.m_settings.DeviceIDNum = -4;
    sim.devices.Add({"USB\\VID_0001"});
    EXPECT_EQ(app.CollectMatchedDevIDs(), 0);
    EXPECT_EQ(app.MatchedDevIDNum, 0);
    EXPECT_THAT(sim.devices.setsRequested, ElementsAre(true));
}

TEST_F(StaleDevices, NoDeviceListLeavesTheTableAsItWas) {
    Configure({"USB\\"});
    CopyText(app.MatchedDevID[0], kPathSize, "USB\\OLD");
    app.MatchedDevIDNum = 1;
    sim.devices.Add({"USB\\VID_0001"});
    sim.devices.bGetClassDevsFails = true;

    EXPECT_EQ(app.CollectMatchedDevIDs(), 0);
    EXPECT_THAT(Matched(), ElementsAre("USB\\OLD"));
    // Zero tells that no list could be had; a walk that began gives 1, even if it stopped early or
    // removed nothing.
    EXPECT_EQ(app.RemoveMatchedDevices(), 0);
    EXPECT_TRUE(sim.devices.removals.empty());
}

TEST_F(StaleDevices, CollectionSkipsDevicesWithoutHardwareIdAndStopsAtOtherErrors) {
    Configure({"USB\\VID_0001", "USB\\VID_0002", "USB\\VID_0003"});
    sim.devices.AddWithoutHardwareId();
    sim.devices.Add({"USB\\VID_0001"});
    // Unlike a missing hardware ID, which is skipped, this error ends the pass: the first match is
    // kept and the third device is not reached.
    sim.devices.Add({"USB\\VID_0002"}).nReadError = kErrorAccessDenied;
    sim.devices.Add({"USB\\VID_0003"});

    EXPECT_EQ(app.CollectMatchedDevIDs(), 1);
    EXPECT_THAT(Matched(), ElementsAre("USB\\VID_0001"));
}

TEST_F(StaleDevices, CollectionBufferFollowsTheSizeEachReadReports) {
    Configure({"USB\\LONG"});
    std::string longId = "USB\\LONG" + std::string(400, 'L');
    sim.devices.Add({longId});                             // 410 bytes with both terminators
    sim.devices.Add({"USB\\SHORT"});                       // 11 bytes
    sim.devices.Add({"USB\\LONG" + std::string(40, 'M')}); // 50 bytes

    EXPECT_EQ(app.CollectMatchedDevIDs(), 1);
    // One size value serves all reads: it holds the size last reported, and
    // the buffer is replaced whenever a read asks for more.
    EXPECT_THAT(sim.devices.readSizes, ElementsAre(256u, 410u, 410u, 11u, 50u));
    // The first device needs 410 bytes, so the 256 are replaced; the second fits and lowers the
    // size to 11. The third is therefore read with 11 and gets a new 50-byte buffer, though the
    // 410-byte one would have held it.
    EXPECT_THAT(sim.memory.sizes, ElementsAre(256u, 410u, 50u));
}

TEST_F(StaleDevices, RemovalTakesEveryEntryOfARecordedPrefixPresentOrNot) {
    Configure({"USB\\VID_1D19", "USB\\VID_0BDA"});
    sim.devices.Add({"USB\\VID_1D19&PID_0100"});
    sim.devices.Add({"usb\\vid_1d19&pid_0100"}, false);
    sim.devices.Add({"USB\\VID_0BDA&PID_0001"}, false); // configured, but never seen present
    sim.devices.Add({"HID\\VID_1D19", "USB\\VID_1D19"}, false);
    sim.devices.AddWithoutHardwareId(false);
    app.CollectMatchedDevIDs();

    // The first prefix alone was recorded, so the absent 0BDA entry stays, as does the HID device,
    // whose second ID would match.
    EXPECT_EQ(app.RemoveMatchedDevices(), 1);
    EXPECT_THAT(sim.devices.removals, ElementsAre(0u, 1u));
    EXPECT_THAT(sim.devices.Remaining(),
                ElementsAre("USB\\VID_0BDA&PID_0001", "HID\\VID_1D19", ""));
    EXPECT_THAT(sim.devices.setsRequested, ElementsAre(true, false));
}

TEST_F(StaleDevices, DeviceMatchingSeveralPrefixesIsRemovedOnce) {
    Configure({"USB\\VID_1D19", "USB\\VID_1D19&PID_0100"});
    sim.devices.Add({"USB\\VID_1D19&PID_0100"});
    app.CollectMatchedDevIDs();
    ASSERT_EQ(app.MatchedDevIDNum, 2);

    app.RemoveMatchedDevices();
    EXPECT_THAT(sim.devices.removals, ElementsAre(0u));
}

TEST_F(StaleDevices, RemovalWithNothingRecordedWalksEveryDeviceAndRemovesNone) {
    sim.devices.Add({"USB\\VID_0001"});
    sim.devices.Add({"USB\\VID_0002"}, false);
    // A size of 0 first asks how much room is needed, 14 bytes here, where collection starts with
    // 256.
    EXPECT_EQ(app.RemoveMatchedDevices(), 1);
    EXPECT_TRUE(sim.devices.removals.empty());
    // Each device is read afresh, starting with no buffer.
    EXPECT_THAT(sim.devices.readSizes, ElementsAre(0u, 14u, 0u, 14u));
}

TEST_F(StaleDevices, RemovalStopsAtAnUnexpectedReadError) {
    Configure({"USB\\"});
    sim.devices.Add({"USB\\VID_0001"});
    app.CollectMatchedDevIDs();
    // The first device is gone by the time this error ends the walk; the third, though it matches,
    // is left.
    sim.devices.Add({"USB\\VID_0002"}, false).nReadError = kErrorAccessDenied;
    sim.devices.Add({"USB\\VID_0003"}, false);

    EXPECT_EQ(app.RemoveMatchedDevices(), 1);
    EXPECT_THAT(sim.devices.Remaining(), ElementsAre("USB\\VID_0002", "USB\\VID_0003"));
}

TEST_F(StaleDevices, OddHardwareIdDataIsReadWithinItsBounds) {
    Configure({"USB\\VID_1D19"});
    sim.devices.AddRaw(Bytes("USB\\VID_1D19&PID_0100")); // no terminator at all
    sim.devices.AddRaw(Bytes("USB\\VID_1D"));            // no terminator, shorter than the prefix
    sim.devices.AddRaw({});                              // a property of no bytes
    sim.devices.AddRaw(Bytes(std::string(256, 'U')));    // fills the first buffer exactly
    sim.devices.Add({"USB\\VID_1D19" + std::string(70000, 'X')}, false); // beyond 64 KiB
    sim.devices.AddRaw(Bytes("USB\\VID_1D19"), false);

    EXPECT_EQ(app.CollectMatchedDevIDs(), 1);
    app.RemoveMatchedDevices();
    EXPECT_THAT(sim.devices.removals, ElementsAre(0u, 4u, 5u));
}

TEST_F(StaleDevices, ReadThatAsksForNoMoreRoomEndsThePass) {
    Configure({"USB\\"});
    sim.devices.Add({"USB\\VID_0001"});
    app.CollectMatchedDevIDs();
    // A device whose read keeps reporting a buffer too small for the size it
    // was given would otherwise be asked forever.
    sim.devices.AddRaw({}, false).nReadError = kErrorInsufficientBuffer;
    sim.devices.Add({"USB\\VID_0003"}, false);

    EXPECT_EQ(app.RemoveMatchedDevices(), 1);
    EXPECT_THAT(sim.devices.removals, ElementsAre(0u));
}

TEST_F(StaleDevices, MemoryThatCannotBeHadEndsThePass) {
    Configure({"USB\\"});
    sim.devices.Add({"USB\\VID_0001"});
    sim.memory.FailAllocationAfter(0);
    EXPECT_EQ(app.CollectMatchedDevIDs(), 0);

    // Lifts the failure, so that this second pass records the prefix the removal below needs.
    sim.memory.failAllocation = -1;
    app.CollectMatchedDevIDs();
    sim.devices.Add({"USB\\VID_0002" + std::string(1000, 'X')}, false);
    sim.devices.Add({"USB\\VID_0003"}, false);
    // The second device needs 1014 bytes, above this limit, so the walk ends there and the
    // matching third device stays.
    sim.memory.nLargestAllowed = 500;
    EXPECT_EQ(app.RemoveMatchedDevices(), 1);
    EXPECT_THAT(sim.devices.removals, ElementsAre(0u));
}

TEST_F(StaleDevices, HundredThousandDevices) {
    Configure({"USB\\VID_1D19", "usb\\vid_0bda&pid_0001"});
    sim.devices.bRecordReadSizes = false;
    sim.memory.bRecordSizes = false;
    for (int i = 0; i < 100000; ++i) {
        // True for 999, 1999 and so on to 99999, 100 devices in all; 999 is divisible by 3 and so
        // absent, yet it is removed like the rest.
        bool bMatching = i % 1000 == 999;
        std::string id = bMatching ? "USB\\VID_1D19&PID_" : "PCI\\VEN_8086&DEV_";
        sim.devices.Add({id + std::to_string(i), "PCI\\CC_0600"}, i % 3 != 0);
    }
    EXPECT_EQ(app.CollectMatchedDevIDs(), 1);
    app.RemoveMatchedDevices();
    EXPECT_EQ(sim.devices.removals.size(), 100u);
    EXPECT_EQ(sim.devices.Remaining().size(), 99900u);
}
