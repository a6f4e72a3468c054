/*
 * Turns a command line into a report on a package: the arguments fill CheckOptions, the package is
 * loaded, a plan is made for each system, and the findings drawn from all plans are formatted into
 * one text. What depends on the code page (root, device name, registry exports) waits until the
 * whole line is read, since --code-page may stand last. A refusal leaves at once with its message
 * in err and status 2. RunCheck wraps all this and turns exceptions into the same kind of refusal.
 */
#include "check/CheckCommand.h"

#include "app/OsVariant.h"
#include "check/Report.h"
#include "check/Utf8.h"
#include "platform/sim/SimCodePage.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>

namespace {
// The most a registry export may hold. The refusal in ReadRegistryFile spells the figure out in
// words, so change both together.
constexpr size_t kMaxRegFileBytes = 64u * 1024u * 1024u;

// Goes to out when asked for with --help, and to err after a wrong command line. The default
// systems are written out here as well as in kDefaultSystems, so the two must be kept in step.
const char kUsage[] =
    "usage: saldrin-check [options] PACKAGE_DIR\n"
    "\n"
    "Shows what Setup.exe will do with the package on each system, and the\n"
    "package's mistakes.\n"
    "\n"
    "  --os ID              one system (may be repeated): xp-x86, xp-x64,\n"
    "                       vista-x86, vista-x64, vista-sp1-x86, vista-sp1-x64,\n"
    "                       win7-x86, win7-x64, win7-sp1-x86, win7-sp1-x64,\n"
    "                       win8.1-x64, win10-x86, win10-x64, win10-arm64,\n"
    "                       win11-x64, win11-arm64 (default: xp-x86, xp-x64,\n"
    "                       vista-x86, vista-x64, win7-sp1-x64 and win11-x64;\n"
    "                       win11-arm64 too when the package has an ARM64 or a\n"
    "                       Vista x64 setup program)\n"
    "  --root PATH          where the package is unpacked (default\n"
    "                       C:\\Users\\Public\\Downloads\\Driver Package)\n"
    "  --silence            run as 'Setup.exe silence'\n"
    "  --finish-install N   the FinishInstall registry value, 0, 1 or none (no\n"
    "                       value; default 1, as a 32-bit setup program writes it)\n"
    "  --registry FILE      the registry of the author's machine: an export of\n"
    "                       HKLM or parts of it (reg export, or the registry\n"
    "                       editor; SOFTWARE\\Wow6432Node is the 32-bit view);\n"
    "                       repeatable, applied in order\n"
    "  --setup-exit N       the driver setup program's exit code (default 0)\n"
    "  --eeprom OFF=VAL,... attach a capture device with these EEPROM bytes\n"
    "                       (numbers decimal, or hexadecimal after 0x)\n"
    "  --device-name NAME   the capture device's friendly name (with --eeprom;\n"
    "                       default USB R390 Device)\n"
    "  --device ID          a present device with this hardware ID (repeatable)\n"
    "  --code-page N        the system's ANSI code page, in which it reads\n"
    "                       Setting.ini, every path and the texts it shows: 874,\n"
    "                       932, 936, 949, 950 or 1250 to 1258 (default 1252)\n"
    "  --format FORMAT      text (the default), json, gcc (one line per finding,\n"
    "                       FILE:LINE: SEVERITY: MESSAGE [CODE]) or sarif (SARIF\n"
    "                       2.1.0, for code-scanning services)\n"
    "  --json               the same as --format json\n"
    "  --strict             warnings count as errors for the exit status\n"
    "  --any-machine        every program starts, whatever machine and system\n"
    "                       version its header names (for test runs under a\n"
    "                       64-bit Wine that plays 32-bit systems)\n"
    "\n"
    "Exit status: 0 no error, 1 errors found, 2 the package cannot be read or\n"
    "the command line is wrong.\n";

// Decimal, or hexadecimal after "0x": a leading zero is no octal mark, so
// "010" is ten.
bool ParseNumber(const std::string& text, long long nMin, long long nMax, long long& n) {
    // Without this test strtoll would take the empty text as 0, and an EEPROM pair such as "5="
    // would pass.
    if (text.empty())
        return false;
    // Blanks and signs are skipped only to find the prefix; strtoll reads the whole text, and in
    // base 16 it accepts the sign and the "0x" itself. "0x1F" gives 31.
    size_t nDigits = text.find_first_not_of(" \t+-");
    bool bHex = nDigits != std::string::npos && text.compare(nDigits, 2, "0x") == 0;
    bHex = bHex || (nDigits != std::string::npos && text.compare(nDigits, 2, "0X") == 0);
    errno = 0;
    char* pEnd = nullptr;
    n = std::strtoll(text.c_str(), &pEnd, bHex ? 16 : 10);
    // errno catches a number too large for long long, and pEnd catches text left over, as in "12a"
    // or a lone "0x". n is written even when the result is false, so callers may use it only after
    // true.
    return errno == 0 && *pEnd == '\0' && n >= nMin && n <= nMax;
}

// Reads "0=1,0x10=255" as cell 0 holding 1 and cell 16 holding 255. A repeated offset keeps its
// last value. On false the map may already hold the earlier pairs, which is why the caller passes
// a temporary one.
bool ParseEeprom(const std::string& text, std::map<int, int>& cells) {
    size_t nStart = 0;
    // The equal case matters: after a trailing comma nStart is the text's size, the pair is empty,
    // and the missing '=' refuses it. An empty text is refused in the same way.
    while (nStart <= text.size()) {
        size_t nComma = text.find(',', nStart);
        std::string pair =
            text.substr(nStart, nComma == std::string::npos ? std::string::npos : nComma - nStart);
        size_t nEq = pair.find('=');
        long long nOffset = 0, nValue = 0;
        if (nEq == std::string::npos || !ParseNumber(pair.substr(0, nEq), 0, 255, nOffset) ||
            !ParseNumber(pair.substr(nEq + 1), 0, 255, nValue))
            return false;
        cells[static_cast<int>(nOffset)] = static_cast<int>(nValue);
        if (nComma == std::string::npos)
            break;
        nStart = nComma + 1;
    }
    return true;
}

// A registry export, read into the options, or a clear refusal.
bool ReadRegistryFile(const std::string& path, CheckOptions& options, std::string& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err = "saldrin-check: --registry: cannot read " + path + "\n";
        return false;
    }
    std::string bytes;
    // One byte more than allowed is asked for, so that a file of exactly the limit can be told
    // from a larger one without measuring it first. A shorter file puts the stream in a failed
    // state, which is expected; gcount gives what was really read.
    bytes.resize(kMaxRegFileBytes + 1);
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxRegFileBytes) {
        err = "saldrin-check: --registry: " + path + " is larger than 64 MiB\n";
        return false;
    }
    RegFile file;
    std::string error;
    // Parsed in the code page of the options, so this may run only once the command line has been
    // read to its end.
    if (!ParseRegFile(bytes, file, error, options.nCodePage)) {
        err = "saldrin-check: --registry: " + path + ": " + error + "\n";
        return false;
    }
    // Appended behind the changes of earlier files, which keeps the exports in command-line order.
    // Nothing is added to the options when the file is refused.
    options.registry.insert(options.registry.end(), file.changes.begin(), file.changes.end());
    options.registryFiles.push_back(path);
    for (const std::string& skipped : file.skipped)
        options.registrySkipped.push_back(path + ": " + skipped);
    return true;
}

int CheckPackage(int argc, const char* const* argv, std::string& out, std::string& err,
                 IPackageReader& reader) {
    CheckOptions options;
    std::vector<const SystemSpec*> systems;
    std::string dir;
    std::string format = "text";
    bool bStrict = false;
    // Read in the code page, which may come after them.
    std::optional<std::string> root;
    std::vector<std::string> registryFiles;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument whatever it looks like: "--root --strict" makes "--strict" the
        // root. It moves i itself, so the loop goes on behind the value. On false err is already
        // set, and the caller only returns.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                err = "saldrin-check: " + arg + " needs a value\n";
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string text;
        long long n = 0;
        // Answers at once, so arguments behind it are not looked at, while a mistake before it has
        // already been refused.
        if (arg == "--help" || arg == "-h") {
            out = kUsage;
            return kCheckClean;
        } else if (arg == "--json") {
            format = "json";
        } else if (arg == "--format") {
            if (!value(format))
                return kCheckCannotRun;
            if (format != "text" && format != "json" && format != "gcc" && format != "sarif") {
                err = "saldrin-check: no format '" + format + "'; text, json, gcc or sarif\n";
                return kCheckCannotRun;
            }
        } else if (arg == "--strict") {
            bStrict = true;
        } else if (arg == "--silence") {
            options.bSilence = true;
        } else if (arg == "--any-machine") {
            options.bAnyMachine = true;
        } else if (arg == "--os") {
            if (!value(text))
                return kCheckCannotRun;
            const SystemSpec* pSystem = FindSystem(text);
            if (pSystem == nullptr) {
                err = "saldrin-check: no system '" + text + "'\n" + kUsage;
                return kCheckCannotRun;
            }
            systems.push_back(pSystem);
        } else if (arg == "--root") {
            if (!value(text))
                return kCheckCannotRun;
            root = text;
        } else if (arg == "--code-page") {
            if (!value(text))
                return kCheckCannotRun;
            // The upper bound keeps the cast to 32 bits exact; IsAnsiCodePage then decides which
            // numbers are accepted.
            if (!ParseNumber(text, 0, 0xFFFF, n) || !IsAnsiCodePage(static_cast<uint32_t>(n))) {
                err = "saldrin-check: --code-page takes the ANSI code page of a Windows system "
                      "(874, 932, 936, 949, 950 or 1250 to 1258), not '" +
                      text + "'\n";
                return kCheckCannotRun;
            }
            options.nCodePage = static_cast<uint32_t>(n);
        } else if (arg == "--finish-install" && i + 1 < argc &&
                   std::string(argv[i + 1]) == "none") {
            // "none" is not a number, so it must be caught ahead of the numeric branch for the
            // same option further down. That branch also reports a missing value.
            ++i;
            options.nFinishInstall = kFinishInstallNone;
            options.bFinishInstallGiven = true;
        } else if (arg == "--registry") {
            if (!value(text))
                return kCheckCannotRun;
            registryFiles.push_back(text);
        } else if (arg == "--device-name") {
            if (!value(options.deviceName))
                return kCheckCannotRun;
            // An empty name stands for "not given" in the test against --eeprom further down, so
            // it cannot be allowed as a value.
            if (options.deviceName.empty()) {
                err = "saldrin-check: --device-name needs a name\n";
                return kCheckCannotRun;
            }
        } else if (arg == "--finish-install" || arg == "--setup-exit") {
            if (!value(text))
                return kCheckCannotRun;
            bool bFinish = arg == "--finish-install";
            // Kept with "or" because --setup-exit shares this branch and must not clear a flag
            // that an earlier --finish-install set.
            options.bFinishInstallGiven = options.bFinishInstallGiven || bFinish;
            if (!ParseNumber(text, bFinish ? 0 : 0, bFinish ? 1 : 0xFFFFFFFFLL, n)) {
                err = "saldrin-check: " + arg + " takes " +
                      (bFinish ? "0, 1 or none" : "an exit code from 0 to 4294967295") + ", not '" +
                      text + "'\n";
                return kCheckCannotRun;
            }
            if (bFinish)
                options.nFinishInstall = static_cast<int>(n);
            else
                options.nSetupExit = static_cast<uint32_t>(n);
        } else if (arg == "--eeprom") {
            if (!value(text))
                return kCheckCannotRun;
            std::map<int, int> cells;
            if (!ParseEeprom(text, cells)) {
                err = "saldrin-check: --eeprom takes OFFSET=VALUE pairs of bytes (0 to 255, "
                      "decimal or 0x hexadecimal) separated by commas, not '" +
                      text + "'\n";
                return kCheckCannotRun;
            }
            // Replaces the cells of an earlier --eeprom as a whole; the two lists are not merged.
            options.eeprom = cells;
        } else if (arg == "--device") {
            if (!value(text))
                return kCheckCannotRun;
            options.devices.push_back(text);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone "-" gets past this test and counts as the package folder. A folder whose name
            // begins with a dash has to be given with a path in front, such as "./-name".
            err = "saldrin-check: unknown option " + arg + "\n" + kUsage;
            return kCheckCannotRun;
        } else if (dir.empty()) {
            dir = arg;
        } else {
            err = "saldrin-check: one package folder only\n" + std::string(kUsage);
            return kCheckCannotRun;
        }
    }
    if (dir.empty()) {
        err = kUsage;
        return kCheckCannotRun;
    }
    if (root) {
        // Given in UTF-8 like the package's names, seen by the launcher in
        // the system's code page, and measured there.
        options.root = AnsiName(*root, options.nCodePage, &options.nRootNotInCodePage);
        while (!options.root.empty() && options.root.back() == '\\')
            options.root.pop_back();
        // Also catches a root made only of backslashes, which the trimming leaves empty. Without
        // --root this block is skipped and the root already in the options stands.
        if (options.root.empty()) {
            err = "saldrin-check: --root needs a folder path\n";
            return kCheckCannotRun;
        }
    }
    // Given in UTF-8, shown by the system in its code page.
    options.deviceName = AnsiName(options.deviceName, options.nCodePage);
    // Read in the order given, as the usage promises; the first file refused ends the check before
    // the package is opened.
    for (const std::string& path : registryFiles) {
        if (!ReadRegistryFile(path, options, err))
            return kCheckCannotRun;
    }
    if (!options.deviceName.empty() && !options.eeprom) {
        err = "saldrin-check: --device-name names the capture device that --eeprom attaches: "
              "give --eeprom too\n";
        return kCheckCannotRun;
    }

    PackageFolder package;
    std::string error;
    if (!LoadPackage(dir, options.nCodePage, package, error, reader)) {
        err = "saldrin-check: " + error + "\n";
        return kCheckCannotRun;
    }
    // Noted before the list is filled, because afterwards a default list looks just like one given
    // with --os, and only the default one may grow by the ARM64 system below.
    bool bDefaultSystems = systems.empty();
    if (bDefaultSystems) {
        // Unlike the names from --os, these are not tested for null before the loop below
        // dereferences them, so each ID in kDefaultSystems must be one that FindSystem knows.
        for (const char* pszId : kDefaultSystems)
            systems.push_back(FindSystem(pszId));
    }
    CheckResult result{package, options, {}, {}};
    // The list has at least one system by now, so the plans have a first element for the settings
    // read below.
    for (const SystemSpec* pSystem : systems)
        result.plans.push_back(PlanSystem(package, *pSystem, options));
    // An ARM64 setup program is shown where it runs, and so is the x64 one
    // that ARM64 systems take without it.
    const LauncherSettings& settings = result.plans.front().settings;
    // Both texts must be present for the setup program to count. The settings refer into
    // result.plans, so do not read them after the push_back below, which may move the plans.
    VariantSetup vistaX64 = GetVariantSetup(settings, OsVariant::Vista_x64);
    bool bVistaX64Setup = vistaX64.pszPath[0] != '\0' && vistaX64.pszExe[0] != '\0';
    if (bDefaultSystems && (HasArm64Setup(settings) || bVistaX64Setup))
        result.plans.push_back(PlanSystem(package, *FindSystem(kArm64System), options));
    // Comes after the ARM64 plan was added, so that its run is searched too.
    result.findings = FindFindings(package, result.plans, options);

    // The format was checked when it was read, so the last arm is reached only for "text".
    out = format == "json"    ? FormatJson(result)
          : format == "gcc"   ? FormatGcc(result)
          : format == "sarif" ? FormatSarif(result)
                              : FormatText(result);
    // The report is complete by now and goes out with either status; findings decide only between
    // 0 and 1. With --strict a single warning is enough for 1.
    for (const Finding& f : result.findings) {
        if (f.severity == Severity::Error || (bStrict && f.severity == Severity::Warning))
            return kCheckFoundErrors;
    }
    return kCheckClean;
}
} // namespace

int RunCheck(int argc, const char* const* argv, std::string& out, std::string& err) {
    return RunCheck(argc, argv, out, err, HostReader());
}

// Callers that bring their own reader enter here; the overload above passes the host's.
int RunCheck(int argc, const char* const* argv, std::string& out, std::string& err,
             IPackageReader& reader) {
    // A name the file system cannot convert, memory running out: a message
    // and the status of a package that cannot be read, never a crash.
    try {
        return CheckPackage(argc, argv, out, err, reader);
    } catch (const std::exception& e) {
        // A report already put together is dropped, so that status 2 comes with the message alone.
        out.clear();
        err = std::string("saldrin-check: ") + e.what() + "\n";
        return kCheckCannotRun;
    }
}
