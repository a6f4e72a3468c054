#pragma once
// One run of the launcher's own core over a simulated machine of one system,
// with the package unpacked at the given root: what it would do there, as the
// events of its transcript.
#include "check/Package.h"
#include "check/RegFile.h"
#include "run/RunLog.h"
#include "settings/LauncherSettings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A system as the launcher sees it: what it is told there.
struct SystemSpec {
    const char* pszId;   // as --os takes it
    const char* pszName; // as people know it
    uint32_t nMajor, nMinor, nBuild;
    const char* pszServicePack;
    // "ProgramFilesDir (x86)" names the folder of 32-bit programs.
    bool bX64;
    // The machine as IsWow64Process2 tells it; 0: the system has no such
    // call.
    uint16_t nMachine;
    // The version the loader holds a program's subsystem version against:
    // the system's own, whatever it tells the launcher.
    uint16_t nLoaderMajor, nLoaderMinor;
    // The machines whose programs start there: i386 everywhere, x64 on x64
    // systems and on ARM64 from Windows 11 on, ARM64 on ARM64.
    bool bRunsX64, bRunsArm64;
};
// The machines whose program images the system starts.
std::vector<uint16_t> MachinesOf(const SystemSpec& system);

// Every system --os knows, and those checked by default; a package that
// names an ARM64 driver setup program, or has an x64 one of the Vista family
// (which ARM64 systems take), is also checked on kArm64System.
extern const SystemSpec kSystems[16];
extern const char* const kDefaultSystems[6];
extern const char kArm64System[];
const SystemSpec* FindSystem(const std::string& id);

constexpr int kFinishInstallNone = -1;
// The capture device's name when the author gives none.
constexpr char kAssumedDeviceName[] = "USB R390 Device";

struct CheckOptions {
    // The system's ANSI code page (--code-page): Setting.ini, every path
    // and every text the launcher shows are in it.
    uint32_t nCodePage = 1252;
    std::string root = "C:\\Users\\Public\\Downloads\\Driver Package";
    // The characters of --root that the system's code page lacks, each a
    // '?' in root.
    size_t nRootNotInCodePage = 0;
    bool bSilence = false;
    // The FinishInstall value: 0 or 1, or kFinishInstallNone for no value;
    // bFinishInstallGiven when the author told it.
    int nFinishInstall = 1;
    bool bFinishInstallGiven = false;
    // The registry as the author's machine has it (--registry), applied in
    // order over the check's own values; the files it came from.
    std::vector<RegChange> registry;
    std::vector<std::string> registryFiles;
    std::vector<std::string> registrySkipped;
    // The capture device's friendly name (--device-name); empty: the name
    // the check assumes.
    std::string deviceName;
    uint32_t nSetupExit = 0;
    // The attached capture device's EEPROM (offset -> byte); none attached
    // when absent.
    std::optional<std::map<int, int>> eeprom;
    // Hardware IDs of devices present.
    std::vector<std::string> devices;
    // Every program image starts, whatever its machine and subsystem
    // version: for runs under a 64-bit Wine that plays 32-bit systems.
    bool bAnyMachine = false;
};

struct PlanEvent {
    RunEventKind kind;
    std::optional<std::string> text;
    std::optional<std::string> detail;
    int64_t nA = 0, nB = 0, nC = 0;
    RunReason reason = RunReason::None;

    RunEvent View() const;
    bool operator==(const PlanEvent& other) const;
};

struct SystemPlan {
    const SystemSpec* pSpec = nullptr;
    std::string variant;
    std::vector<PlanEvent> events;
    uint32_t nExitStatus = 0;
    // The settings as the launcher read them, and its folder.
    LauncherSettings settings = {};
    std::string folder;
};

SystemPlan PlanSystem(const PackageFolder& package, const SystemSpec& system,
                      const CheckOptions& options);
