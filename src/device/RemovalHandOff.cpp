#include "app/HotfixInstallers.h"
#include "app/LauncherApp.h"
#include "app/ProgramWait.h"
#include "device/RemovalHelper.h"

namespace {
// GetFileVersionInfoA hands out about twice the resource and some more; the
// launcher's own comes to under 2 KiB.
const uint32_t kVersionInfoCapacity = 8192;
} // namespace

bool CLauncherApp::RunsUnderWow64() {
    // Where the system tells the process's own machine, that answer counts:
    // a 32-bit process on an ARM64 machine is under WOW64 as on x64. Older
    // systems have only the yes-or-no call, and those before XP SP2 not
    // even that, nor any WOW64.
    uint16_t nProcess = 0, nNative = 0;
    if (Sys().version.IsWow64Process2(&nProcess, &nNative))
        return nProcess != 0;
    bool bWow64 = false;
    return Sys().version.IsWow64Process(&bWow64) && bWow64;
}

RunReason CLauncherApp::HandRemovalToHelper(int32_t nPrefixes) {
    m_log.Record(RunEventKind::Notice, RunReason::RemovalInWow64);
    const char* pszFolder = GetLauncherFolder();
    char szHelper[kPathSize];
    bool bPathFits = pszFolder != nullptr && CTextBuilder(szHelper, sizeof(szHelper))
                                                 .Add(pszFolder)
                                                 .Add('\\')
                                                 .Add(kRemovalHelperName)
                                                 .Ok();
    uint32_t nAttributes =
        bPathFits ? Sys().files.GetFileAttributesA(szHelper) : kInvalidFileAttributes;
    // A package of Setup.exe alone still runs; only the removal is lost.
    if (nAttributes == kInvalidFileAttributes || (nAttributes & kFileAttributeDirectory) != 0)
        return RunReason::RemovalNeeds64Bit;

    // Only the same build may act for the launcher: another version could
    // read the request otherwise, or be no launcher at all.
    static uint8_t own[kVersionInfoCapacity];
    static uint8_t helper[kVersionInfoCapacity];
    char szOwn[kPathSize];
    uint32_t nOwnPath = Sys().module.GetModuleFileNameA(szOwn, sizeof(szOwn));
    uint32_t cbOwn = nOwnPath != 0 && nOwnPath < sizeof(szOwn)
                         ? Sys().files.GetFileVersionInfoA(szOwn, own, sizeof(own))
                         : 0;
    uint32_t cbHelper = Sys().files.GetFileVersionInfoA(szHelper, helper, sizeof(helper));
    if (!SameVersionResource(own, cbOwn, helper, cbHelper))
        return RunReason::HelperNotSameBuild;

    static char szCommandLine[kLongestCommandLine];
    CTextBuilder cmd(szCommandLine, sizeof(szCommandLine));
    bool bPassable = AddQuotedArgument(cmd, szHelper);
    cmd.Add(' ').Add(kRemovalHelperSwitch);
    for (int32_t k = 0; k < nPrefixes && bPassable; ++k)
        bPassable = AddQuotedArgument(cmd.Add(' '), MatchedDevID[k]);
    // A prefix with a quote cannot be handed over whole, nor a command line
    // too long; neither is started.
    if (!bPassable || !cmd.Ok())
        return RunReason::HelperNotStarted;
    m_log.Record(RunEventKind::Start, szCommandLine, kRemovalHelperName);
    uint32_t nExitCode = 0;
    CProgramWait wait(Sys().clock, m_log, kRemovalHelperName, m_bDeadline ? &m_nDeadline : nullptr);
    ProgramRun run = Sys().process.CreateProcessAndWait(szHelper, szCommandLine, m_szLauncherFolder,
                                                        &nExitCode, wait);
    if (run == ProgramRun::LeftRunning) {
        m_log.Record(RunEventKind::TimedOut, kRemovalHelperName, nullptr, m_nTimeoutMinutes);
        m_bTimedOut = true;
        return RunReason::None;
    }
    if (run != ProgramRun::Ended)
        return RunReason::HelperNotStarted;
    m_log.Record(RunEventKind::End, nullptr, szHelper, nExitCode);
    RemovalTally tally;
    if (!ReadRemovalReport(nExitCode, &tally))
        return RunReason::HelperNoReport;
    m_log.Record(RunEventKind::RemovalReport, kRemovalHelperName, nullptr, tally.nRemoved,
                 tally.nNotRemoved);
    return tally.nNotRemoved > 0 ? RunReason::DevicesNotRemoved : RunReason::None;
}

uint32_t CLauncherApp::RunAsRemovalHelper() {
    m_bRemovalHelper = true;
    // The request is the prefixes, each as the launcher recorded it.
    int nPrefixes = ArgCount() - 2;
    if (nPrefixes < 1 || nPrefixes > kMatchedDevIDCount)
        return kHelperRequestRefused;
    for (int k = 0; k < nPrefixes; ++k) {
        const char* pszPrefix = Arg(k + 2);
        if (pszPrefix[0] == '\0' || !CopyText(MatchedDevID[k], kPathSize, pszPrefix))
            return kHelperRequestRefused;
    }
    MatchedDevIDNum = nPrefixes;
    bool bListObtained = false;
    RemovalTally tally = RemoveMatchedDevicesHere(&bListObtained);
    return RemovalReportCode(tally);
}
