#pragma once
// A simulated Windows machine behind the launcher's ports: version data,
// registry, files, programs, message boxes and a clock. Tests and the preview
// tool set it up, run the launcher against it and read what happened.
#include "platform/Ports.h"
#include "platform/sim/SimCapture.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimDevices.h"
#include "platform/sim/SimDialogHost.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimMessageBoxes.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimSecurity.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimVersion.h"
#include "platform/sim/SimWindows.h"

#include <cstdint>
#include <string>

class SimMachine {
  public:
    SimMachine();
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    Platform& platform() { return m_platform; }

    // Common set-ups.
    void SetXp();
    void SetVista(const char* pszServicePack = "Service Pack 2");
    // A 64-bit system: "ProgramFilesDir (x86)" is there, and the machine is
    // x64 unless a test has made it ARM64.
    void SetX64();
    void AddProgram(const std::string& path, uint32_t exitCode = 0);
    // The 64-bit build of the launcher at the path, with the launcher's own
    // version resource: started, it runs the launcher's core as a native
    // process on this machine.
    void AddSetup64(const std::string& path);
    // A capture device whose video-input filter has the name and the vendor
    // interface; its bus holds the configuration EEPROM at 0xA0.
    SimI2CBus& AttachCaptureDevice(const std::string& friendlyName = "USB R390 Device");
    SimI2CDevice& Eeprom(SimI2CBus& bus) { return bus.devices[0xA0]; }

    SimEventLog events;
    SimVersion version;
    SimRegistry registry;
    SimFiles files;
    SimClock clock{events};
    SimProcesses processes{events, files, clock};
    SimMessageBoxes messages{events};
    SimDeviceList devices{events};
    SimMemory memory;
    SimCapture capture{events};
    SimShell shell{events, files, processes};
    SimWindows windows;
    SimDialogHost dialogs{windows, clock, events};
    SimSecurity security{events};

  private:
    Platform m_platform;
};
