#pragma once
// What the fuzz targets share: a simulated machine drawn from the input, one
// whole run of the launcher over it (InitInstance to the end of the
// completion dialog), and the invariants every run keeps. A broken invariant
// aborts with its text, so libFuzzer keeps the input like a crash.
#include "app/LauncherApp.h"
#include "platform/sim/SimMachine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

[[noreturn]] void FuzzBroken(const char* pszInvariant, const std::string& detail);
#define FUZZ_CHECK(condition, detail) ((condition) ? (void)0 : FuzzBroken(#condition, (detail)))

// A count up to nMax that is nDefault once the input has run out, so that
// short inputs already make a machine with something on it.
size_t FuzzCount(FuzzedDataProvider& in, size_t nDefault, size_t nMax);

// Text helpers of the checks, kept apart from the core's own.
bool FuzzStartsWithNoCase(const std::string& text, const std::string& prefix);
bool FuzzEqualsNoCase(const std::string& a, const std::string& b);

class FuzzRun {
  public:
    FuzzRun();
    FuzzRun(const FuzzRun&) = delete;
    FuzzRun& operator=(const FuzzRun&) = delete;

    // The launcher's own path, and with it the package folder.
    void DrawModulePath(FuzzedDataProvider& in);
    void DrawArguments(FuzzedDataProvider& in);
    // Version, the 64-bit probe's value and the finish-install values.
    void DrawSystem(FuzzedDataProvider& in);
    // Devices whose hardware IDs are built from the seeds (prefixes that may
    // match) or drawn whole; read errors, missing properties, absent devices.
    void DrawDevices(FuzzedDataProvider& in, const std::vector<std::string>& seeds,
                     size_t nMaxDevices);
    // Capture filters in both categories and elsewhere, their failures, the
    // registered filter name, the buses and their EEPROMs.
    void DrawCapture(FuzzedDataProvider& in);
    // Failing allocations of local memory.
    void DrawMemory(FuzzedDataProvider& in);
    // Setting.ini in the package folder (when there is one).
    void WriteSettings(const std::string& content);
    // The files of the programs and packages the settings name (and of the
    // left parts of those texts), their exit codes, installers that hand back
    // no process or fail to open. Call after WriteSettings.
    void DrawPackageFiles(FuzzedDataProvider& in);
    // Answers of the message boxes, a refused process token, and the tick
    // from which every installer has ended and the time bound of the
    // untracked ones has passed.
    void DrawEnd(FuzzedDataProvider& in);

    // The whole start-up sequence.
    void Run();
    // Every invariant below; each target adds its own.
    void CheckCommon();
    void CheckStarts();
    void CheckOpens();
    void CheckRemovals();
    void CheckEeproms();
    void CheckNothingLeft();
    // The completion dialog ended within its few ticks: every wait ended,
    // installers that never end and programs left running included.
    void CheckEnd();
    // No box under a quiet switch, and every package opened quiet.
    void CheckQuiet();
    // A failure of the driver setup program first, then one of the other
    // parts, then the restart codes.
    // Whether the first program started was the driver setup program; its
    // exit code goes to *pExitCode.
    bool SetupRan(uint32_t* pExitCode);
    void CheckExitStatus();
    // After the driver setup program's 1641 nothing more is done.
    void CheckNothingAfterSetupRestart();

    // The package folder as the harness sees it from the module path; empty
    // when the launcher cannot have one.
    std::string Folder() const;
    // A value of Setting.ini as the simulated reader gives it to anyone.
    std::string Setting(const std::string& key, const std::string& defaultValue);

    // Runs before each tick after the harness's own doings.
    std::function<void(int)> onTick;

    SimMachine sim;
    CLauncherApp app;

  private:
    std::string IniPath() const;
    // Every package-relative text of a program of the variants the machine
    // may be; of packages when bPackages.
    std::vector<std::string> ConfiguredTexts(bool bPackages);
    std::vector<int> Families() const;

    std::vector<std::string> m_args;
    bool m_bFolderKnown = true;
    bool m_bVista = false;
    bool m_bX64Known = true;
    bool m_bX64 = false;
    int m_nEndTick = 1;
    bool m_bLeftRunning = false;
    uint32_t m_nInstallerExit = 0;
    // What the arguments drawn ask for, where the harness knows it.
    bool m_bQuiet = false;
    bool m_bForceRestart = false;
    // The window station is one no one sees: the run must be quiet.
    bool m_bUnseenStation = false;

    struct BusRecord {
        std::shared_ptr<SimI2CBus> bus;
        std::map<int, SimI2CDevice> before;
    };
    std::vector<BusRecord> m_buses;
    std::vector<SimDevice> m_devicesBefore;
};
