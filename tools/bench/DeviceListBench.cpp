// Figures of the two passes over the device list: one collection pass and
// one removal pass over a simulated list of 10,000 and 100,000 devices with
// ten configured prefixes. One device in a hundred matches a prefix; a third
// of the devices are not plugged in.
#include "app/LauncherApp.h"
#include "platform/sim/SimMachine.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {
// Times collection and removal separately, each on its own freshly built device list, so that
// building the list stays outside the measured loop. The constructor attaches the launcher to the
// simulated machine, writes the prefixes straight into its settings and fills the list. Removal
// needs one collection first and has the machine reset between iterations.
struct Bench {
    explicit Bench(int nDevices) {
        sim.devices.bRecordReadSizes = false;
        sim.memory.bRecordSizes = false;
        const char* argv[] = {"C:\\Pkg\\Setup.exe"};
        app.Attach(sim.platform(), 1, argv);
        app.m_settings.DeviceIDNum = kDevDrvIDCount;
        for (int j = 0; j < kDevDrvIDCount; ++j) {
            std::string prefix = "USB\\VID_1D19&PID_61" + std::to_string(10 + j);
            CopyText(app.m_settings.DevDrvID[j], kSettingTextSize, prefix.c_str());
        }
        for (int i = 0; i < nDevices; ++i) {
            // Matching ids cycle through the endings 10 to 19: device 300 gets 10 + 300 / 100 % 10
            // = 13, hence PID_6113.
            std::string id = i % 100 == 0
                                 ? "USB\\VID_1D19&PID_61" + std::to_string(10 + i / 100 % 10) +
                                       "&MI_00\\" + std::to_string(i)
                                 : "PCI\\VEN_8086&DEV_" + std::to_string(1000 + i % 9000) +
                                       "&SUBSYS_00000000&REV_0" + std::to_string(i % 10);
            sim.devices.Add({id, "PCI\\VEN_8086&CC_0600"}, i % 3 != 0);
        }
    }

    // Resets only the simulated machine; what the launcher has collected is not touched here.
    void Restore() {
        for (auto& device : sim.devices.devices)
            device.bRemoved = false;
        sim.devices.removals.clear();
        sim.devices.setsRequested.clear();
        sim.events.clear();
    }

    // Declared before app, so it is destroyed after the launcher attached to its platform.
    SimMachine sim;
    CLauncherApp app;
};

void CollectionPass(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.app.CollectMatchedDevIDs());
    state.counters["recorded"] = bench.app.MatchedDevIDNum;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RemovalPass(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)));
    // Collected once, outside the timing, so the loop measures removal alone.
    bench.app.CollectMatchedDevIDs();
    size_t nRemoved = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.app.RemoveMatchedDevices());
        state.PauseTiming();
        // Must be read before Restore(), which clears the removals.
        nRemoved = bench.sim.devices.removals.size();
        bench.Restore();
        state.ResumeTiming();
    }
    state.counters["removed"] = static_cast<double>(nRemoved);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(CollectionPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RemovalPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
