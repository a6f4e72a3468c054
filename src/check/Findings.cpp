/*
 * Gathers the mistakes of one package into a single sorted list. FindFindings creates one
 * CFindingList, hands it by reference to a fixed series of checks, and returns the findings sorted
 * by severity and then by line in Setting.ini. The table at the top gives a code its severity,
 * which CFindingList::Add looks up through FindingKinds, so a check passes just the code and the
 * text. The checks defined here look at the package folder, the code page and the root path. A
 * check that passes no plan leaves the finding's systems empty, which stands for all systems.
 */
#include "check/Findings.h"

#include "check/FilesBeyondLimits.h"
#include "check/FindingList.h"
#include "check/FindingsPrefixes.h"
#include "check/FindingsRuns.h"
#include "check/FindingsSetupCodes.h"
#include "check/FindingsText.h"
#include "check/FindingsValues.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimPath.h"
#include "platform/sim/SimText.h"
#include "ui/LauncherDlg.h"

#include <algorithm>
#include <optional>

namespace {
// A code passed to CFindingList::Add needs a row here: Add compares the code's text with each row,
// and a code it does not find is reported as an error with no sign of the gap. Codes must stay
// distinct, because Add does not stop at the first match and the last row would win. Tools rely on
// the codes, so changing one breaks them, while changing a severity also moves the finding in the
// sorted list.
const std::vector<FindingKind> kKinds = {
    {"no-launcher", Severity::Error,
     "the package folder has no Setup.exe: nothing for the user to start"},
    {"not-plain-text", Severity::Error,
     "Setting.ini holds NUL or control bytes, or is big-endian UTF-16: not text the system's "
     "reader reads"},
    {"root-redirected", Severity::Error,
     "the --root path lies below System32: on 64-bit Windows the 32-bit Setup.exe finds it in "
     "SysWOW64, and reads and starts nothing of the package"},
    {"not-in-code-page", Severity::Error,
     "the --root path, or the name of a program or hotfix package, has characters that the "
     "system's code page (--code-page) lacks: the launcher sees each as '?', so it finds nothing "
     "under that name"},
    {"settings-path-too-long", Severity::Error,
     "Setting.ini's path at the --root path is longer than the 260 characters the system's "
     "reader takes: no key is read"},
    {"missing-program", Severity::Error,
     "a program or hotfix package named for a system is not in the package folder"},
    {"not-a-program", Severity::Error, "a program text names a file that is not a program image"},
    {"wrong-machine", Severity::Error,
     "a program built for a machine the system does not run: x64 or ARM64 on a 32-bit system, "
     "ARM64 on x64, x64 on Windows 10 on ARM; it fails to start there"},
    {"needs-newer-windows", Severity::Error,
     "a program whose header asks for a later Windows version (its subsystem version) than the "
     "system's: it fails to start there"},
    {"folder-as-package", Severity::Error, "a hotfix package entry names a folder"},
    {"unreadable-program", Severity::Error,
     "a program or hotfix package named for a system lies in a folder or file the check could "
     "not read: whether it is there, and a program, is not known"},
    {"too-long", Severity::Error,
     "a path or command line does not fit 511 characters at the --root path: refused at run "
     "time"},
    {"path-too-long", Severity::Error,
     "a program's path at the --root path is longer than the 260 characters the system's calls "
     "take: the file is in the package, but the launcher cannot start or open it"},
    {"settings-name", Severity::Warning,
     "no Setting.ini, but a file of a near name beside Setup.exe (Settings.ini, "
     "Setting.ini.txt): the launcher reads only Setting.ini"},
    {"utf8-mark-loses-keys", Severity::Error,
     "Setting.ini starts with a UTF-8 byte-order mark before its first section header: the "
     "header is no header on Windows, and every key below it is lost"},
    {"utf8-mark", Severity::Warning,
     "Setting.ini starts with a UTF-8 byte-order mark, which no system understands: its bytes "
     "belong to line 1"},
    {"unreadable", Severity::Warning,
     "a folder or file of the package that the check could not read (permission denied, for "
     "one): its files or its content were not looked at"},
    {"repeated-section", Severity::Warning,
     "a section that came before: the system reads only the first section of a name"},
    {"utf8-text", Severity::Warning,
     "Setting.ini is UTF-8 without a byte-order mark (Notepad's default) with letters beyond "
     "ASCII: each shows as two or three characters of the code page, as the finding shows"},
    {"non-ascii", Severity::Warning,
     "bytes outside ASCII, read in the code page of each user's system"},
    {"no-const-section", Severity::Warning,
     "no [Const] section: the launcher reads only [Const], so every key takes its default"},
    {"other-section", Severity::Warning, "a key outside [Const], which the launcher never reads"},
    {"unknown-key", Severity::Warning,
     "a key the launcher does not read (with the closest known key)"},
    {"duplicate-key", Severity::Warning, "a key set twice: the first value counts"},
    {"unreadable-line", Severity::Warning,
     "a line of [Const] that is neither key=value nor a ';' comment"},
    {"text-cut", Severity::Warning, "a text over 255 characters, cut to its first 255"},
    {"not-a-number", Severity::Warning,
     "a number key whose value is not a plain whole number, with what the launcher reads"},
    {"count-too-large", Severity::Warning,
     "DeviceIDNum above 10 or AnotherAPNum above 5: the excess is ignored"},
    {"empty-prefix", Severity::Warning,
     "DeviceIDNum names an empty or missing DevDrvID prefix, which matches no device"},
    {"empty-entry", Severity::Warning,
     "AnotherAPNum names an index that no system has an entry for"},
    {"entry-beyond-count", Severity::Warning,
     "an indexed key beyond its count or its table: never read"},
    {"removal-without-prefixes", Severity::Warning,
     "DelAudioRegKey with no DevDrvID prefix: nothing is removed"},
    {"removal-needs-64-bit", Severity::Warning,
     "the package asks for device removal and has no Setup64.exe: 64-bit Windows refuses the "
     "removal to the 32-bit Setup.exe, so it is skipped there"},
    {"removal-helper-refused", Severity::Warning,
     "the package asks for device removal and its Setup64.exe is not the 64-bit build of its "
     "Setup.exe (another version, another program, or a 32-bit copy): the removal fails on "
     "64-bit Windows"},
    {"setup-codes-malformed", Severity::Error,
     "SetupExitCodes is neither dpinst, pnputil nor a list the launcher reads: the driver setup "
     "program's code is the status as it is"},
    {"setup-codes-unmapped", Severity::Warning,
     "a driver setup program that looks built on DPInst or pnputil (by its name, a dpinst.xml "
     "beside it, or a batch file that names one) without SetupExitCodes: its codes of success "
     "read as failures to a distribution system"},
    {"removal-prefix-too-short", Severity::Warning,
     "a DevDrvID prefix of a package that asks for device removal ends before a hardware ID's "
     "bus and vendor part: on 64-bit Windows it is not handed to Setup64.exe"},
    {"program-text-split", Severity::Warning,
     "a program text that names no file as a whole: read as a program with arguments, or "
     "completed with .exe"},
    {"outside-package", Severity::Error,
     "a program key whose path leads out of the package folder ('..' above it, a rooted path, a "
     "drive, a server, a device or a stream): it is never started"},
    {"leaves-package", Severity::Error,
     "a program text the launcher's own test lets through that a system of a double-byte code "
     "page (--code-page 932, 936, 949, 950) reads as a path outside the package folder: a trail "
     "byte 0x5C is no separator to the system"},
    {"timer-without-hotfix", Severity::Warning,
     "EnableTimer with no hotfix package in any system's list: the timer never runs"},
    {"gate-without-effect", Severity::Warning,
     "CheckFinishInstall with nothing behind the gate (no MustRePlugin, no companion entries)"},
    {"replug-twice", Severity::Warning,
     "MustRePlugin where the device check can already have asked for a re-plug"},
    {"msu-on-xp", Severity::Warning,
     "a .msu hotfix package listed for XP, which has no installer for such packages"},
    {"no-settings-file", Severity::Note, "no Setting.ini: every key takes its default"},
    {"unicode-text", Severity::Note,
     "Setting.ini is UTF-16 LE text with its byte-order mark: every system reads it, in its "
     "ANSI code page"},
    {"no-setup-program", Severity::Note,
     "a system without a driver setup program: the NoSetupPath message is shown"},
    {"hotfix-skipped-on-vista-sp1", Severity::Note, "a hotfix package, skipped on Vista SP1"},
    {"hotfix-skipped-on-7-sp1", Severity::Note,
     "a hotfix package of a Vista list, skipped on Windows 7 SP1, which reports \"Service Pack "
     "1\" on 6.1"},
    {"arm64-runs-x64-setup", Severity::Note,
     "no ARM64 driver setup program: ARM64 systems take the x64 one, which Windows 11 runs "
     "(its kernel drivers do not load unless it installs ARM64 ones) and Windows 10 does not "
     "start"},
    {"finish-install-view", Severity::Note,
     "CheckFinishInstall with a 64-bit driver setup program on a 64-bit system: the program "
     "must write FinishInstall to the 32-bit view (Wow6432Node, or KEY_WOW64_32KEY), the one "
     "the launcher reads"},
    {"wait-timer-minimum", Severity::Note, "WaitTimer below 10: the timer ticks every 10 ms"},
};
// The kinds' texts are the tools' fixed rule texts; the period they give is
// the dialog's.
static_assert(kMinimumTimerPeriod == 10, "the wait-timer-minimum text gives the period");

// What the check could not read of the package.
void AddUnreadable(const PackageFolder& package, CFindingList& list) {
    // No plan is passed, so each entry gives a finding of its own for all systems. The ending
    // depends on the entry: a folder hides the files in it, an unreadable settings file means
    // every key was taken at its default, and for another file just the content is unknown. The
    // settings file is told apart by its name together with bSettingsUnreadable.
    for (const UnreadableEntry& entry : package.unreadable)
        list.Add("unreadable", "", 0,
                 entry.name + (entry.bFolder ? " is a folder that" : "") + " could not be read (" +
                     entry.reason + "): the check did not look at " +
                     (entry.bFolder ? "the files in it."
                      : package.bSettingsUnreadable && entry.name == package.settingsName
                          ? "its content, and took every key at its default, as the launcher "
                            "does with a file it cannot read."
                          : "its content."));
}

// Names the system's ANSI calls cannot spell: the launcher is told them
// with '?' in place of each character the code page lacks.
void CheckCodePage(const PackageFolder& package, const CheckOptions& options, CFindingList& list) {
    // The count comes with the options, and options.root is printed as the launcher is told it,
    // with the substitutes already in place. One finding covers the whole path, however many
    // characters are lacking.
    if (options.nRootNotInCodePage != 0)
        list.Add("not-in-code-page", "", 0,
                 "The --root path has " + std::to_string(options.nRootNotInCodePage) +
                     " character(s) that code page " + std::to_string(options.nCodePage) +
                     " lacks: the launcher is told its folder "
                     "is " +
                     options.root +
                     " ('?', or a look-alike letter, for each), which names no folder, so it "
                     "reads no Setting.ini and starts no program there.");
    // These names get one finding each, under the same code as the root path, because each file is
    // out of the launcher's reach on its own account.
    for (const std::string& name : package.notInCodePage)
        list.Add("not-in-code-page", "", 0,
                 name + " has characters that code page " + std::to_string(options.nCodePage) +
                     " lacks (shown as '?'): no Setting.ini text can name it, so the launcher "
                     "never starts or opens it.");
}

// The edit distance of two short names.
size_t Distance(const std::string& a, const std::string& b) {
    // One row is enough in place of the whole table: before pass i, row[j] is the distance between
    // the first i - 1 characters of a and the first j of b. It starts with the empty prefix of a,
    // which needs j insertions. An empty a therefore returns b.size(), since the loop below does
    // not run.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t nDiagonal = row[0];
        // Turning i characters into an empty text takes i deletions. The old value was saved
        // first, as it is the diagonal of column 1.
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] must be saved before it is overwritten, because the next column needs
            // it as its diagonal. The three candidates are a deletion, an insertion, and a
            // substitution that costs nothing when the characters agree.
            size_t nAbove = row[j];
            row[j] = std::min(
                {row[j] + 1, row[j - 1] + 1, nDiagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            nDiagonal = nAbove;
        }
    }
    return row[b.size()];
}

// The package is what the user starts: Setup.exe, and the one settings file
// the launcher reads beside it.
void CheckPackageFiles(const PackageFolder& package, CFindingList& list) {
    bool bLauncher = false;
    // The names are compared in lower case, as Windows does not tell file names apart by case. A
    // Setup.exe in a subfolder has its folder in the name and does not count.
    for (const auto& file : package.files)
        bLauncher = bLauncher || Lower(file.first) == "setup.exe";
    if (!bLauncher)
        list.Add("no-launcher", "", 0,
                 "The package folder has no Setup.exe: there is nothing for the user to start. "
                 "The plans below are those of the launcher as it ships, put beside the "
                 "package.");
    // With the settings file present, a near name beside it is harmless and needs no warning.
    if (package.bSettingsFound)
        return;
    for (const auto& file : package.files) {
        std::string name = Lower(file.first);
        // A backslash means the file lies in a subfolder; only files directly beside Setup.exe are
        // likely to be a misnamed settings file.
        if (name.find('\\') != std::string::npos)
            continue;
        // Two tests are needed. The distance catches slips of the keyboard: settings.ini is 1 away
        // from setting.ini and is reported, while setup.ini is 4 away and is not. The prefix test
        // catches an extension added at the end, as in setting.ini.txt, which is 4 away and would
        // otherwise be missed. Raising the limit of 2 would soon take in unrelated .ini files.
        bool bNearMiss = Distance(name, "setting.ini") <= 2 || name.rfind("setting.ini.", 0) == 0;
        if (bNearMiss && name != "setup.exe")
            list.Add("settings-name", "", 0,
                     file.first +
                         " is beside Setup.exe, but the launcher reads only Setting.ini: did you "
                         "mean Setting.ini? As the package stands, every key takes its default.");
    }
}

// A package unpacked below System32 (as a deployment agent running as SYSTEM
// unpacks into its profile there) is elsewhere for the 32-bit launcher on
// 64-bit Windows: the redirector shows it SysWOW64.
void CheckRedirectedRoot(const std::vector<SystemPlan>& plans, const CheckOptions& options,
                         CFindingList& list) {
    // The root is resolved first, so that the comparison below is between two paths of the same
    // form. A root given with '..' or forward slashes could otherwise differ from its redirected
    // form by spelling alone.
    std::optional<std::string> root = ResolvePath(options.root, 0, options.nCodePage);
    // This object is given no files: it serves just to ask the simulated redirector where a path
    // leads.
    SimFiles files;
    files.codePage = options.nCodePage;
    files.redirection = [] { return SimFiles::Redirection::Seven; };
    // An unchanged path means that the redirector leaves the root alone. C:\Pkg comes back as it
    // is and ends the check, while C:\Windows\System32\Pkg comes back below SysWOW64 and goes on.
    // A root that cannot be resolved gives no finding here.
    if (!root || files.Redirected(*root) == *root)
        return;
    // A 32-bit system has no redirector, so its plans are passed over. The 64-bit plans all add
    // the same code, key, line and subject, which CFindingList::Add merges into one finding that
    // names each of these systems.
    for (const SystemPlan& plan : plans) {
        if (plan.pSpec->bX64)
            list.Add("root-redirected", "", 0,
                     "The package is unpacked at " + options.root +
                         ", below System32: on 64-bit Windows the 32-bit Setup.exe finds that "
                         "folder in SysWOW64 (the file system redirector), so it reads no "
                         "Setting.ini and starts no program of the package. Unpack it "
                         "elsewhere (below C:\\Windows\\Temp or C:\\ProgramData).",
                     &plan);
    }
}
} // namespace

const char* SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Note:
        break;
    }
    // Notes leave the switch to end here, so a value outside the enumeration also gets a name
    // rather than no return value.
    return "note";
}

// The reference is to the table itself, so callers may keep it and the pointers in its rows for as
// long as the program runs.
const std::vector<FindingKind>& FindingKinds() {
    return kKinds;
}

std::vector<Finding> FindFindings(const PackageFolder& package,
                                  const std::vector<SystemPlan>& plans,
                                  const CheckOptions& options) {
    // The checks add to this list by reference, so it is created first. Their order shows in the
    // result: the sort at the end is stable, and findings of equal severity and line stay in the
    // order in which they were added.
    CFindingList list;
    AddUnreadable(package, list);
    CheckPackageFiles(package, list);
    CheckCodePage(package, options, list);
    CheckRedirectedRoot(plans, options, list);
    // The later checks share this one object and ask it for a key's spelling and line, so their
    // findings point into Setting.ini in the same way as its own.
    CSettingsText file(package, options, list);
    file.CheckFile();
    // A second view of the package, used by the checks of runs and values to learn whether a file
    // the launcher missed is there after all, behind the path limit or in a folder that could not
    // be read.
    CFilesBeyondLimits beyond(package, options.root, options.nCodePage);
    // CheckPrograms ends by emptying the systems of any finding that names every system, over the
    // whole list so far. CheckRedirectedRoot has to come before it to be included: with two 64-bit
    // systems as the only plans, its finding names both and then becomes one for all systems.
    // Findings added further down are not covered by that pass.
    CRunFindings(plans, options, file, beyond, list).CheckPrograms();
    file.CheckUnknownKeys();
    CValueFindings(package, plans, options, file, beyond, list).CheckSettings();
    CheckSetupExitCodes(package, plans, file, list);
    CheckRemovalPrefixes(plans, file, list);
    std::vector<Finding>& found = list.Found();
    // Sorting moves the findings, so the positions the list keeps in its index no longer fit, and
    // nothing may be added after this point.
    std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
        if (a.severity != b.severity)
            return a.severity < b.severity;
        return a.nLine < b.nLine;
    });
    return found;
}
