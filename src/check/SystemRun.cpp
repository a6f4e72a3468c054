#include "check/SystemRun.h"

#include "app/LauncherApp.h"
#include "app/RegistryLocations.h"
#include "device/DeviceChannel.h"
#include "platform/sim/PeImage.h"
#include "platform/sim/SimMachine.h"
#include "platform/sim/SimText.h"

// Windows 8.1 and later tell a program 6.2 unless its manifest names them;
// the launcher's does not, so they take the Vista family's branch.
// Windows 8.1 and later tell a program 6.2 unless its manifest names them;
// the launcher's does not, so they take the Vista family's branch. Their
// loaders go by the real version. Windows 10 on ARM runs no x64 programs
// (their emulation came with Windows 11).
const SystemSpec kSystems[16] = {
    {"xp-x86", "Windows XP x86", 5, 1, 2600, "Service Pack 3", false, 0, 5, 1, false, false},
    {"xp-x64", "Windows XP x64", 5, 2, 3790, "Service Pack 2", true, 0, 5, 2, true, false},
    {"vista-x86", "Windows Vista x86", 6, 0, 6002, "Service Pack 2", false, 0, 6, 0, false, false},
    {"vista-x64", "Windows Vista x64", 6, 0, 6002, "Service Pack 2", true, 0, 6, 0, true, false},
    {"vista-sp1-x86", "Windows Vista SP1 x86", 6, 0, 6001, "Service Pack 1", false, 0, 6, 0, false,
     false},
    {"vista-sp1-x64", "Windows Vista SP1 x64", 6, 0, 6001, "Service Pack 1", true, 0, 6, 0, true,
     false},
    {"win7-x86", "Windows 7 x86", 6, 1, 7600, "", false, 0, 6, 1, false, false},
    {"win7-x64", "Windows 7 x64", 6, 1, 7600, "", true, 0, 6, 1, true, false},
    {"win7-sp1-x86", "Windows 7 SP1 x86", 6, 1, 7601, "Service Pack 1", false, 0, 6, 1, false,
     false},
    {"win7-sp1-x64", "Windows 7 SP1 x64", 6, 1, 7601, "Service Pack 1", true, 0, 6, 1, true, false},
    {"win8.1-x64", "Windows 8.1 x64", 6, 2, 9200, "", true, 0, 6, 3, true, false},
    {"win10-x86", "Windows 10 x86", 6, 2, 9200, "", false, kImageFileMachineI386, 10, 0, false,
     false},
    {"win10-x64", "Windows 10 x64", 6, 2, 9200, "", true, kImageFileMachineAmd64, 10, 0, true,
     false},
    {"win10-arm64", "Windows 10 ARM64", 6, 2, 9200, "", true, kImageFileMachineArm64, 10, 0, false,
     true},
    {"win11-x64", "Windows 11 x64", 6, 2, 9200, "", true, kImageFileMachineAmd64, 10, 0, true,
     false},
    {"win11-arm64", "Windows 11 ARM64", 6, 2, 9200, "", true, kImageFileMachineArm64, 10, 0, true,
     true},
};

const char* const kDefaultSystems[6] = {"xp-x86",    "xp-x64",       "vista-x86",
                                        "vista-x64", "win7-sp1-x64", "win11-x64"};
const char kArm64System[] = "win11-arm64";

std::vector<uint16_t> MachinesOf(const SystemSpec& system) {
    std::vector<uint16_t> machines = {kImageFileMachineI386};
    if (system.bRunsX64)
        machines.push_back(kImageFileMachineAmd64);
    if (system.bRunsArm64)
        machines.push_back(kImageFileMachineArm64);
    return machines;
}

const SystemSpec* FindSystem(const std::string& id) {
    for (const SystemSpec& system : kSystems) {
        if (id == system.pszId)
            return &system;
    }
    return nullptr;
}

RunEvent PlanEvent::View() const {
    RunEvent event{kind, text ? text->c_str() : nullptr, detail ? detail->c_str() : nullptr};
    event.nA = nA;
    event.nB = nB;
    event.nC = nC;
    event.reason = reason;
    return event;
}

bool PlanEvent::operator==(const PlanEvent& o) const {
    return kind == o.kind && text == o.text && detail == o.detail && nA == o.nA && nB == o.nB &&
           nC == o.nC && reason == o.reason;
}

namespace {
class CEventRecorder : public IRunLogSink {
  public:
    explicit CEventRecorder(std::vector<PlanEvent>& events) : m_events(events) {}
    void OnRunEvent(const RunEvent& e) override {
        PlanEvent copy{e.kind, std::nullopt, std::nullopt, e.nA, e.nB, e.nC, e.reason};
        if (e.pszText != nullptr)
            copy.text = e.pszText;
        if (e.pszDetail != nullptr)
            copy.detail = e.pszDetail;
        m_events.push_back(std::move(copy));
    }

  private:
    std::vector<PlanEvent>& m_events;
};

bool GivesFinishInstall(const std::vector<RegChange>& changes) {
    for (const RegChange& change : changes) {
        bool bValue =
            change.kind == RegChange::Kind::SetValue || change.kind == RegChange::Kind::DeleteValue;
        if (bValue && Lower(change.name) == Lower(kFinishInstallValue) &&
            (Lower(change.key) == Lower(FinishInstallKey(false)) ||
             Lower(change.key) == Lower(FinishInstallKey(true))))
            return true;
    }
    return false;
}

// The check's own values, the author's registry over them, and what the
// author told on the command line over both.
void ApplyMachineRegistry(SimMachine& sim, const SystemSpec& system, const CheckOptions& options) {
    // Every system has the key, whatever its values.
    sim.registry.CreateKey(FinishInstallKey(system.bX64));
    bool bFileGives = GivesFinishInstall(options.registry);
    if (!options.bFinishInstallGiven && !bFileGives)
        sim.registry.SetDword(FinishInstallKey(system.bX64), kFinishInstallValue, 1);
    for (const RegChange& change : options.registry) {
        switch (change.kind) {
        case RegChange::Kind::SetValue:
            sim.registry.SetBinary(change.key, change.name, change.data);
            break;
        case RegChange::Kind::DeleteValue:
            sim.registry.DeleteValue(change.key, change.name);
            break;
        case RegChange::Kind::DeleteKey:
            sim.registry.DeleteKey(change.key);
            break;
        case RegChange::Kind::CreateKey:
            sim.registry.CreateKey(change.key);
            break;
        }
    }
    if (options.bFinishInstallGiven) {
        // Where the launcher reads it: a 32-bit setup program's write.
        sim.registry.DeleteValue(FinishInstallKey(system.bX64), kFinishInstallValue);
        if (options.nFinishInstall != kFinishInstallNone)
            sim.registry.SetDword(FinishInstallKey(system.bX64), kFinishInstallValue,
                                  static_cast<uint32_t>(options.nFinishInstall));
    }
}
} // namespace

SystemPlan PlanSystem(const PackageFolder& package, const SystemSpec& system,
                      const CheckOptions& options) {
    SimMachine sim;
    sim.version.info = {system.nMajor, system.nMinor, system.nBuild, kPlatformWin32Nt, ""};
    CopyText(sim.version.info.szCSDVersion, sizeof(sim.version.info.szCSDVersion),
             system.pszServicePack);
    if (system.bX64)
        sim.SetX64();
    // Systems before 10 tell the machine to no one, but have one.
    sim.version.bHasIsWow64Process2 = system.nMachine != 0;
    if (system.nMachine != 0)
        sim.version.nNativeMachine = system.nMachine;
    ApplyMachineRegistry(sim, system, options);

    sim.files.codePage = options.nCodePage;
    sim.files.modulePath = options.root + "\\Setup.exe";
    // The package's own Setup.exe tells the launcher's version resource;
    // without one the launcher as it ships stands in for it.
    auto own = package.versionResources.find("setup.exe");
    if (own != package.versionResources.end())
        sim.files.versionResource = own->second;
    for (const auto& file : package.files) {
        // The package's 64-bit build is judged as a real run judges it: by
        // its version resource against the launcher's, and by its machine.
        std::string path = options.root + "\\" + file.first;
        sim.files.Write(path, file.second);
        if (TextEqualsNoCase(file.first.c_str(), kRemovalHelperName)) {
            auto helper = package.versionResources.find("setup64.exe");
            sim.files.SetVersionResource(
                path, helper != package.versionResources.end() ? helper->second : std::string());
            sim.AddSetup64(path);
        }
    }
    if (package.bSettingsFound)
        sim.files.Write(options.root + "\\" + package.settingsName, package.settings);

    // Only program images start; the driver setup program ends with the
    // code the author expects of it; a question is declined, as a careful
    // user would.
    sim.processes.bImagesOnly = true;
    if (options.bAnyMachine) {
        sim.processes.machines = {kImageFileMachineI386, kImageFileMachineAmd64,
                                  kImageFileMachineArm64};
        sim.processes.nSystemMajor = 0xFFFF;
    } else {
        sim.processes.machines = MachinesOf(system);
        sim.processes.nSystemMajor = system.nLoaderMajor;
        sim.processes.nSystemMinor = system.nLoaderMinor;
    }
    // XP has no installer for .msu packages; Vista has.
    sim.shell.bMsuInstaller = system.nMajor >= 6;
    // Vista and later have the Windows Update standalone installer, which
    // opens .msu packages; XP has neither. A 64-bit system has its 32-bit
    // build in SysWOW64 beside it.
    if (system.nMajor >= 6) {
        uint16_t nNative = system.nMachine != 0 ? system.nMachine
                           : system.bX64        ? kImageFileMachineAmd64
                                                : kImageFileMachineI386;
        sim.files.Write(sim.files.systemDirectory + "\\wusa.exe",
                        MinimalProgramImage(nNative, system.nLoaderMajor, system.nLoaderMinor));
        if (system.bX64)
            sim.files.Write(sim.files.windowsDirectory + "\\SysWOW64\\wusa.exe",
                            MinimalProgramImage(kImageFileMachineI386, system.nLoaderMajor,
                                                system.nLoaderMinor));
    }
    sim.processes.nFirstExitCode = options.nSetupExit;
    sim.messages.bDeclineQuestions = true;
    if (options.eeprom) {
        SimI2CBus& bus = sim.AttachCaptureDevice(options.deviceName.empty() ? kAssumedDeviceName
                                                                            : options.deviceName);
        for (const auto& cell : *options.eeprom)
            sim.Eeprom(bus).bytes[static_cast<size_t>(cell.first) & 0xFF] =
                static_cast<uint8_t>(cell.second);
    }
    for (const std::string& id : options.devices)
        sim.devices.Add({id});
    // A hotfix installer finishes by the first tick of the hidden wait.
    sim.dialogs.beforeTick = [&sim](int) {
        for (const auto& opened : sim.shell.opened)
            sim.shell.EndProcessOf(opened.file);
    };
    sim.dialogs.nMaxTicks = 100;

    // The capture channel's result variables outlive a run in this process.
    ResetDeviceChannelResults();

    SystemPlan plan;
    plan.pSpec = &system;
    CEventRecorder recorder(plan.events);
    CLauncherApp app;
    app.m_log.SetSink(&recorder);
    std::vector<const char*> argv = {sim.files.modulePath.c_str()};
    if (options.bSilence)
        argv.push_back("silence");
    app.Attach(sim.platform(), static_cast<int>(argv.size()), argv.data());
    app.InitInstance();
    app.m_log.SetSink(nullptr);

    plan.nExitStatus = app.ExitCode();
    plan.settings = app.m_settings;
    plan.folder = options.root;
    for (const PlanEvent& e : plan.events) {
        if (e.kind == RunEventKind::Variant && e.text)
            plan.variant = *e.text;
    }
    return plan;
}
