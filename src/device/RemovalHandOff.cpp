#include "device/RemovalHelper.h"

#include "base/Text.h"
#include "run/ProgramWait.h"

namespace {
// GetFileVersionInfoA hands out about twice the resource and some more; the
// launcher's own comes to under 2 KiB.
const uint32_t kVersionInfoCapacity = 8192;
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
    uint32_t nAttributes =
        bPathFits ? sys.files.GetFileAttributesA(szHelper) : kInvalidFileAttributes;
    // A package of Setup.exe alone still runs; only the removal is lost.
    if (nAttributes == kInvalidFileAttributes || (nAttributes & kFileAttributeDirectory) != 0)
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
    for (int32_t k = 0; k < nPrefixes && bPassable; ++k)
        bPassable = AddQuotedArgument(cmd.Add(' '), prefixes[k]);
    // A prefix with a quote cannot be handed over whole, nor a command line
    // too long; neither is started.
    if (!bPassable || !cmd.Ok())
        return RunReason::HelperNotStarted;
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
    RemovalTally tally;
    if (!ReadRemovalReport(nExitCode, &tally))
        return RunReason::HelperNoReport;
    run.log.Record(RunEventKind::RemovalReport, kRemovalHelperName, nullptr, tally.nRemoved,
                   tally.nNotRemoved);
    return tally.nNotRemoved > 0 ? RunReason::DevicesNotRemoved : RunReason::None;
}
