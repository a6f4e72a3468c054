#include "app/LauncherApp.h"
#include "device/DeviceList.h"
#include "run/RunStatus.h"

namespace {
const uint32_t kFirstBufferSize = 256;

int32_t TableCount(int32_t n, int32_t nCapacity) {
    return n < 0 ? 0 : (n > nCapacity ? nCapacity : n);
}
} // namespace

// Records the configured prefixes that present devices begin with. Each
// distinct prefix is recorded once, in the order of first match: the removal
// depends only on which prefixes are there, and the table can then never run
// out of room.
int CLauncherApp::CollectMatchedDevIDs() {
    CDeviceInfoSet set(Sys().devices, true);
    if (!set)
        return 0;

    int32_t nMatches = 0;
    const int32_t nPrefixes = TableCount(m_settings.DeviceIDNum, kDevDrvIDCount);
    CPropertyBuffer buffer(Sys().memory);
    uint32_t nSize = kFirstBufferSize;
    if (buffer.Allocate(nSize)) {
        DeviceInfoData device = {};
        device.cbSize = sizeof(device);
        for (uint32_t i = 0; Sys().devices.SetupDiEnumDeviceInfo(set.Get(), i, &device); ++i) {
            HardwareIdRead read = ReadHardwareId(Sys().devices, set.Get(), device, buffer, nSize);
            if (read == HardwareIdRead::NoHardwareId)
                continue;
            if (read == HardwareIdRead::Failed)
                break;
            HardwareId id = FirstHardwareId(buffer, nSize);
            for (int32_t j = 0; j < nPrefixes; ++j) {
                if (HardwareIdMatches(id, m_settings.DevDrvID[j]))
                    RecordMatchedDevID(m_settings.DevDrvID[j], nMatches);
            }
        }
    }
    MatchedDevIDNum = nMatches;
    return nMatches;
}

void CLauncherApp::RecordMatchedDevID(const char* pszPrefix, int32_t& nMatches) {
    for (int32_t k = 0; k < nMatches; ++k) {
        if (TextEquals(MatchedDevID[k], pszPrefix))
            return;
    }
    if (nMatches < kMatchedDevIDCount && CopyText(MatchedDevID[nMatches], kPathSize, pszPrefix)) {
        ++nMatches;
        m_log.Record(RunEventKind::Prefix, pszPrefix);
    }
}

// Removes every device entry, present or not, whose hardware ID begins with a
// recorded prefix, so that the system builds it anew at the next plug-in.
// Where the system refuses removals to this process (a 32-bit process on
// 64-bit Windows), the 64-bit build beside it does the removal.
int CLauncherApp::RemoveMatchedDevices() {
    const int32_t nPrefixes = TableCount(MatchedDevIDNum, kMatchedDevIDCount);
    // With no prefix recorded, nothing is to be removed, and nothing fails.
    bool bAnything = nPrefixes > 0 && !m_bRemovalHelper;
    bool bListObtained = true;
    RunReason why = RunReason::None;
    if (bAnything && RunsUnderWow64(Sys().version)) {
        RemovalHelperRun helper{Sys(),
                                m_log,
                                GetLauncherFolder(),
                                m_bDeadline ? &m_deadline : nullptr,
                                m_nTimeoutMinutes,
                                &m_bTimedOut};
        why = HandRemovalToHelper(helper, MatchedDevID, nPrefixes);
    } else {
        RemovalTally tally = RemoveMatchedDevicesHere(&bListObtained);
        if (bAnything && (tally.nNotRemoved > 0 || !tally.bComplete))
            why = RunReason::DevicesNotRemoved;
    }
    if (why != RunReason::None)
        m_status.RecordFailure(why == RunReason::DevicesNotRemoved ||
                                       why == RunReason::RemovalNeeds64Bit
                                   ? "device removal"
                                   : kRemovalHelperName,
                               why, kExitPartFailed);
    return bListObtained ? 1 : 0;
}

RemovalTally CLauncherApp::RemoveMatchedDevicesHere(bool* pbListObtained) {
    RemovalTally tally;
    CDeviceInfoSet set(Sys().devices, false);
    *pbListObtained = static_cast<bool>(set);
    if (!set)
        return tally;

    const int32_t nPrefixes = TableCount(MatchedDevIDNum, kMatchedDevIDCount);
    DeviceInfoData device = {};
    device.cbSize = sizeof(device);
    for (uint32_t i = 0; Sys().devices.SetupDiEnumDeviceInfo(set.Get(), i, &device); ++i) {
        CPropertyBuffer buffer(Sys().memory);
        uint32_t nSize = 0;
        HardwareIdRead read = ReadHardwareId(Sys().devices, set.Get(), device, buffer, nSize);
        if (read == HardwareIdRead::NoHardwareId)
            continue;
        if (read == HardwareIdRead::Failed)
            return tally;
        HardwareId id = FirstHardwareId(buffer, nSize);
        // One removal per device, however many prefixes it matches.
        for (int32_t k = 0; k < nPrefixes; ++k) {
            if (HardwareIdMatches(id, MatchedDevID[k])) {
                uint32_t nError = Sys().devices.SetupDiRemoveDevice(set.Get(), &device);
                ++(nError == 0 ? tally.nRemoved : tally.nNotRemoved);
                char szId[kPathSize];
                CTextBuilder text(szId, sizeof(szId));
                if (!text.Add(id.pText, id.nLength).Ok())
                    text.Add("(a hardware ID of ")
                        .AddDecimal(static_cast<int64_t>(id.nLength))
                        .Add(" characters)");
                m_log.Record(RunEventKind::DeviceRemoved, szId, nullptr, nError == 0 ? 1 : 0,
                             nError);
                break;
            }
        }
    }
    tally.bComplete = true;
    return tally;
}
