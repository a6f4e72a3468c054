#include "device/RemovalHelper.h"

#include "base/Text.h"
#include "device/DeviceList.h"
#include "platform/FileAttributes.h"
#include "run/ProgramWait.h"

namespace {
// GetFileVersionInfoA hands out about twice the resource and some more; the
// launcher's own comes to under 2 KiB.
const uint32_t kVersionInfoCapacity = 8192;

// The entries the helper is to remove, as the launcher sees them before and
// after its run: a report proves nothing of itself (any program can end with
// its code), and the log names each entry as a removal in the launcher's own
// process does. As many as a report counts.
const uint32_t kWatchedEntries = 255;
struct WatchedEntries {
    uint32_t n;
    char ids[kWatchedEntries][kPathSize];
    bool bLeft[kWatchedEntries];
};
WatchedEntries g_watched;

// Walks the device entries, present or not, whose first hardware ID begins
// with a prefix: before the helper runs, each is noted; after, each noted
// entry still there is marked. False when the list cannot be read whole.
bool WatchEntries(Platform& sys, const char (*prefixes)[kPathSize], int32_t nPrefixes,
                  bool bAfter) {
    CDeviceInfoSet set(sys.devices, false);
    if (!set)
        return false;
    DeviceInfoData device = {};
    device.cbSize = sizeof(device);
    for (uint32_t i = 0; sys.devices.SetupDiEnumDeviceInfo(set.Get(), i, &device); ++i) {
        CPropertyBuffer buffer(sys.memory);
        uint32_t nSize = 0;
        HardwareIdRead read = ReadHardwareId(sys.devices, set.Get(), device, buffer, nSize);
        if (read == HardwareIdRead::NoHardwareId)
            continue;
        if (read == HardwareIdRead::Failed)
            return false;
        HardwareId id = FirstHardwareId(buffer, nSize);
        bool bMatches = false;
        for (int32_t k = 0; k < nPrefixes; ++k)
            bMatches = bMatches || HardwareIdMatches(id, prefixes[k]);
        char szId[kPathSize];
        if (!bMatches || !CTextBuilder(szId, sizeof(szId)).Add(id.pText, id.nLength).Ok())
            continue;
        uint32_t j = 0;
        while (j < g_watched.n && (g_watched.bLeft[j] || !TextEquals(g_watched.ids[j], szId)))
            ++j;
        if (bAfter && j < g_watched.n)
            g_watched.bLeft[j] = true;
        else if (!bAfter && g_watched.n < kWatchedEntries &&
                 CopyText(g_watched.ids[g_watched.n], kPathSize, szId))
            g_watched.bLeft[g_watched.n++] = false;
    }
    return true;
}
} // namespace

bool RunsUnderWow64(IVersionPort& version) {
    // Where the system tells the process's own machine, that answer counts:
    // a 32-bit process on an ARM64 machine is under WOW64 as on x64. Older
    // systems have only the yes-or-no call, and those before XP SP2 not
    // even that, nor any WOW64.
    uint16_t nProcess = 0, nNative = 0;
    if (version.IsWow64Process2(&nProcess, &nNative))
        return nProcess != 0;
    bool bWow64 = false;
    return version.IsWow64Process(&bWow64) && bWow64;
}

RunReason HandRemovalToHelper(const RemovalHelperRun& run, const char (*prefixes)[kPathSize],
                              int32_t nPrefixes) {
    Platform& sys = run.sys;
    run.log.Record(RunEventKind::Notice, RunReason::RemovalInWow64);
    const char* pszFolder = run.pszFolder;
    char szHelper[kPathSize];
    bool bPathFits = pszFolder != nullptr && CTextBuilder(szHelper, sizeof(szHelper))
                                                 .Add(pszFolder)
                                                 .Add('\\')
                                                 .Add(kRemovalHelperName)
                                                 .Ok();
    // A package of Setup.exe alone still runs; only the removal is lost.
    if (!bPathFits || !IsExistingFile(sys.files, szHelper))
        return RunReason::RemovalNeeds64Bit;

    // Only the same build may act for the launcher: another version could
    // read the request otherwise, or be no launcher at all.
    static uint8_t own[kVersionInfoCapacity];
    static uint8_t helper[kVersionInfoCapacity];
    char szOwn[kPathSize];
    uint32_t nOwnPath = sys.module.GetModuleFileNameA(szOwn, sizeof(szOwn));
    uint32_t cbOwn = nOwnPath != 0 && nOwnPath < sizeof(szOwn)
                         ? sys.files.GetFileVersionInfoA(szOwn, own, sizeof(own))
                         : 0;
    uint32_t cbHelper = sys.files.GetFileVersionInfoA(szHelper, helper, sizeof(helper));
    if (!SameVersionResource(own, cbOwn, helper, cbHelper))
        return RunReason::HelperNotSameBuild;

    static char szCommandLine[kLongestCommandLine];
    CTextBuilder cmd(szCommandLine, sizeof(szCommandLine));
    bool bPassable = AddQuotedArgument(cmd, szHelper);
    cmd.Add(' ').Add(kRemovalHelperSwitch);
    for (int32_t k = 0; k < nPrefixes && bPassable; ++k) {
        // The helper refuses such a prefix too; here the log says why.
        if (!NamesBusAndVendor(prefixes[k]))
            return RunReason::PrefixTooShort;
        bPassable = AddQuotedArgument(cmd.Add(' '), prefixes[k]);
    }
    // A prefix with a quote cannot be handed over whole, nor a command line
    // too long; neither is started.
    if (!bPassable || !cmd.Ok())
        return RunReason::HelperNotStarted;
    g_watched.n = 0;
    bool bWatched = WatchEntries(sys, prefixes, nPrefixes, false);
    run.log.Record(RunEventKind::Start, szCommandLine, kRemovalHelperName);
    uint32_t nExitCode = 0;
    CProgramWait wait(sys.clock, run.log, kRemovalHelperName, run.pDeadline);
    ProgramRun ended =
        sys.process.CreateProcessAndWait(szHelper, szCommandLine, pszFolder, &nExitCode, wait);
    if (ended == ProgramRun::LeftRunning) {
        run.log.Record(RunEventKind::TimedOut, kRemovalHelperName, nullptr, run.nTimeoutMinutes);
        *run.pbTimedOut = true;
        return RunReason::None;
    }
    if (ended != ProgramRun::Ended)
        return RunReason::HelperNotStarted;
    run.log.Record(RunEventKind::End, nullptr, szHelper, nExitCode);
    // What went and what stayed, whatever the helper says of it.
    bWatched = bWatched && WatchEntries(sys, prefixes, nPrefixes, true);
    uint32_t nLeft = 0;
    for (uint32_t j = 0; bWatched && j < g_watched.n; ++j) {
        nLeft += g_watched.bLeft[j] ? 1 : 0;
        run.log.Record(RunEventKind::DeviceRemoved, g_watched.ids[j], nullptr,
                       g_watched.bLeft[j] ? 0 : 1);
    }
    RemovalTally tally;
    if (!ReadRemovalReport(nExitCode, &tally))
        return RunReason::HelperNoReport;
    run.log.Record(RunEventKind::RemovalReport, kRemovalHelperName, nullptr, tally.nRemoved,
                   tally.nNotRemoved);
    return tally.nNotRemoved > 0 || nLeft > 0 ? RunReason::DevicesNotRemoved : RunReason::None;
}
