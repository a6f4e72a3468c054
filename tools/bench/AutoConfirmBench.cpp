// The cost of one auto-confirm tick (both passes) over a desktop of 1,000
// top-level windows in the simulated machine: time per tick and the window
// calls it makes, which on the system are calls into the window manager.
#include "app/LauncherApp.h"
#include "platform/sim/SimMachine.h"
#include "ui/LauncherDlg.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {
// range(0): how many of the 1,000 windows are dialogs shaped like message
// boxes (a text and two buttons); the rest are windows of other classes.
void AutoConfirmTick(benchmark::State& state) {
    const int nDialogs = static_cast<int>(state.range(0));
    SimMachine sim;
    for (int i = 0; i < 1000 - nDialogs; ++i)
        sim.windows.CreateTopLevel("Frame" + std::to_string(i % 7));
    for (int i = 0; i < nDialogs; ++i) {
        WindowHandle h = sim.windows.CreateTopLevel("#32770");
        sim.windows.Create(h, "Static", 0xFFFF);
        sim.windows.Create(h, "Button", 1);
        sim.windows.Create(h, "Button", 2);
    }
    CLauncherApp app;
    const char* argv[] = {"C:\\Pkg\\Setup.exe"};
    app.Attach(sim.platform(), 1, argv);
    CLauncherDlg dlg(app, nullptr);

    sim.windows.nCalls = 0;
    for (auto _ : state)
        dlg.AutoConfirm();
    state.counters["window_calls"] = benchmark::Counter(static_cast<double>(sim.windows.nCalls),
                                                        benchmark::Counter::kAvgIterations);
    state.counters["clicks"] = static_cast<double>(sim.windows.posted.size());
}
} // namespace

BENCHMARK(AutoConfirmTick)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
