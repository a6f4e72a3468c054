#pragma once
#include "app/InstallLock.h"
#include "app/LauncherApp.h"
#include "device/DeviceChannel.h"
#include "platform/sim/SimMachine.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// The install lock's mutex as the simulated machine names it: in the private
// namespace where the machine has one (its default), else in Global\.
inline std::string InstallLockName(bool bPrivate = true) {
    return bPrivate ? std::string(kInstallLockNamespace) + "\\" + kInstallLockName
                    : std::string(kInstallMutexName);
}

// The lines of a text, without their ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The transcript's lines as /log writes them, each event as it comes.
struct TranscriptLines : IRunLogSink {
    void OnRunEvent(const RunEvent& event) override {
        char sz[2048];
        CTextBuilder line(sz, sizeof(sz));
        FormatRunEvent(event, line);
        lines.push_back(sz);
    }
    std::vector<std::string> lines;
};

// Runs the launcher on the machine as C:\Pkg\Setup.exe with the arguments.
inline void RunLauncher(CLauncherApp& app, SimMachine& machine,
                        const std::vector<std::string>& args = {}) {
    std::vector<const char*> argv = {"C:\\Pkg\\Setup.exe"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    app.Attach(machine.platform(), static_cast<int>(argv.size()), argv.data());
    app.InitInstance();
}

// A package at C:\Pkg on a simulated XP x86 machine with every variant's
// default setup program present.
class LauncherFixture : public ::testing::Test {
  protected:
    LauncherFixture() {
        // The channel's result variables live as long as the process, which
        // here runs many launchers; each run starts them at zero.
        ResetDeviceChannelResults();
        for (const char* variant : {"Vista_x64", "Vista_x86", "XP_x64", "XP_x86"})
            sim.AddProgram(std::string("C:\\Pkg\\") + variant + "\\SetupDrv.exe");
    }

    // Whatever a test did, the launcher leaves no memory, device set, COM
    // reference, open channel or COM initialisation behind.
    void TearDown() override {
        EXPECT_EQ(sim.memory.Live(), 0u);
        EXPECT_EQ(sim.devices.OpenSets(), 0u);
        EXPECT_EQ(sim.capture.LiveReferences(), 0);
        EXPECT_EQ(sim.capture.LiveObjects(), 0);
        EXPECT_EQ(sim.capture.nCoInitialize, sim.capture.nCoUninitialize);
        EXPECT_TRUE(sim.capture.problems.empty()) << sim.capture.problems.front();
        EXPECT_EQ(g_pDeviceChannel, nullptr);
    }

    void WriteIni(const std::string& body) { sim.files.Write("C:\\Pkg\\Setting.ini", body); }

    // Attaches the launcher with the given arguments (argv[0] added).
    CLauncherApp& Attach(std::vector<std::string> args = {}) {
        m_args = {"C:\\Pkg\\Setup.exe"};
        m_args.insert(m_args.end(), args.begin(), args.end());
        m_argv.clear();
        for (const auto& a : m_args)
            m_argv.push_back(a.c_str());
        app.Attach(sim.platform(), static_cast<int>(m_argv.size()), m_argv.data());
        return app;
    }

    int Run(std::vector<std::string> args = {}) { return Attach(std::move(args)).InitInstance(); }

    SimMachine sim;
    CLauncherApp app;

  private:
    std::vector<std::string> m_args;
    std::vector<const char*> m_argv;
};
