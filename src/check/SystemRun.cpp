#include "check/SystemRun.h"

#include "app/LauncherApp.h"
#include "app/RegistryLocations.h"
#include "device/DeviceChannel.h"
#include "platform/sim/SimMachine.h"

const SystemSpec kSystems[6] = {
    {"xp-x86", "XP x86", false, false, "Service Pack 3"},
    {"xp-x64", "XP x64", false, true, "Service Pack 2"},
    {"vista-x86", "Vista x86", true, false, "Service Pack 2"},
    {"vista-x64", "Vista x64", true, true, "Service Pack 2"},
    {"vista-sp1-x86", "Vista SP1 x86", true, false, "Service Pack 1"},
    {"vista-sp1-x64", "Vista SP1 x64", true, true, "Service Pack 1"},
};

const char* const kDefaultSystems[5] = {"xp-x86", "xp-x64", "vista-x86", "vista-x64",
                                        "vista-sp1-x86"};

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
} // namespace

SystemPlan PlanSystem(const PackageFolder& package, const SystemSpec& system,
                      const CheckOptions& options) {
    SimMachine sim;
    if (system.bVista)
        sim.SetVista(system.pszServicePack);
    else
        sim.SetXp();
    if (system.bX64)
        sim.SetX64();
    sim.registry.SetDword(FinishInstallKey(system.bX64), kFinishInstallValue,
                          static_cast<uint32_t>(options.nFinishInstall));

    sim.files.modulePath = options.root + "\\Setup.exe";
    for (const auto& file : package.files)
        sim.files.Write(options.root + "\\" + file.first, file.second);
    if (package.bSettingsFound)
        sim.files.Write(options.root + "\\" + package.settingsName, package.settings);

    // Only program images start; the driver setup program ends with the
    // code the author expects of it; a question is declined, as a careful
    // user would.
    sim.processes.bImagesOnly = true;
    // XP has no installer for .msu packages; Vista has.
    sim.shell.bMsuInstaller = system.bVista;
    sim.processes.nFirstExitCode = options.nSetupExit;
    sim.messages.bDeclineQuestions = true;
    if (options.eeprom) {
        SimI2CBus& bus = sim.AttachCaptureDevice();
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
    g_nByteValue = g_nPairFirst = g_nPairSecond = 0;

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
