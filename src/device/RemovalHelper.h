#pragma once
// The removal of device entries from a native process. On 64-bit Windows the
// system refuses every device installation, removal included, to a 32-bit
// process (ERROR_IN_WOW64): the 32-bit launcher hands the removal pass to its
// own 64-bit build, shipped beside it, which runs it and reports back through
// its exit code. Everything else of the run stays in the launcher.
#include "base/Text.h"
#include "platform/Ports.h"
#include "run/Deadline.h"
#include "run/RunLog.h"

#include <cstddef>
#include <cstdint>

// The 64-bit build's name beside Setup.exe, and the switch that makes it the
// removal helper: the prefixes to remove follow it, one an argument.
constexpr char kRemovalHelperName[] = "Setup64.exe";
constexpr char kRemovalHelperSwitch[] = "/removedevices";

// What a removal pass did: the entries it removed and those the system
// refused, and whether it walked the whole device list.
struct RemovalTally {
    uint32_t nRemoved = 0;
    uint32_t nNotRemoved = 0;
    bool bComplete = false;
};

// The helper's exit code for its tally: a mark no program or system failure
// ends with, and the counts (each held at 255), a pass cut short counting
// one entry more not removed. A request the helper cannot read ends with
// kHelperRequestRefused.
uint32_t RemovalReportCode(const RemovalTally& tally);
// False for an exit code that is no report: the helper failed, or the file
// is not the helper.
bool ReadRemovalReport(uint32_t nExitCode, RemovalTally* pTally);
constexpr uint32_t kHelperRequestRefused = 87; // ERROR_INVALID_PARAMETER

// Whether the prefix reaches past a hardware ID's bus and vendor part: an
// enumerator, a backslash and at least the 8 characters of a vendor field
// after it (USB\VID_xxxx, PCI\VEN_xxxx). A shorter one (USB\, or USB alone)
// names every device of a bus, which no driver package means to remove.
bool NamesBusAndVendor(const char* pszPrefix);
constexpr size_t kVendorPartLength = 8;

// Adds the prefix as one argument of a command line, quoted so that the C
// runtime's splitting gives it back byte for byte (backslashes before the
// closing quote doubled). False for a prefix with a quote, which no
// argument can carry whole.
bool AddQuotedArgument(CTextBuilder& text, const char* pszArgument);

// Whether two blocks of version information as GetFileVersionInfoA hands
// them out hold the same version resource: the resource's own length (its
// first field) and its bytes. What follows the resource is the system's
// scratch space.
bool SameVersionResource(const uint8_t* pFirst, size_t cbFirst, const uint8_t* pSecond,
                         size_t cbSecond);

// Whether this process runs under WOW64: where the system tells the
// process's own machine that answer counts, else the older yes-or-no call.
bool RunsUnderWow64(IVersionPort& version);

// What the hand-off needs of the run.
struct RemovalHelperRun {
    Platform& sys;
    CRunLog& log;
    // The launcher's folder, where the helper stands; null when unknown.
    const char* pszFolder;
    // The run's /timeout, null for none, and its minutes for the log.
    const RunDeadline* pDeadline;
    uint32_t nTimeoutMinutes;
    // Set when /timeout passed while the helper ran (it is left running).
    bool* pbTimedOut;
};

// Hands the removal of the devices of the prefixes to the 64-bit build
// beside the launcher and waits for its report: why the removal failed, or
// RunReason::None when it did not (nor when /timeout passed).
RunReason HandRemovalToHelper(const RemovalHelperRun& run, const char (*prefixes)[kPathSize],
                              int32_t nPrefixes);
