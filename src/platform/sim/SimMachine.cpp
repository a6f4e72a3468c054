/*
 * Joins the simulated parts into one Platform and offers the common set-ups of system version,
 * 64-bit folders and programs. The redirection of the files and the WOW64 state of the registry
 * and the devices are asked of version at the time of use, so a set-up made after construction
 * still takes effect.
 */
#include "platform/sim/SimMachine.h"

#include "app/RegistryLocations.h"
#include "device/DevicePropertyChannel.h"
#include "platform/sim/PeImage.h"

#include <cstring>

// m_platform is the last member of the class, so the parts it is given are constructed before it.
// SimFiles stands behind three ports and is passed three times.
SimMachine::SimMachine()
    : m_platform{version, registry, files,   files, files,   processes, messages, clock,   devices,
                 memory,  capture,  capture, shell, windows, windows,   dialogs,  security} {
    devices.callerInWow64 = [this] { return version.InWow64(); };
    registry.callerInWow64 = [this] { return version.InWow64(); };
    files.redirection = [this] {
        if (!version.InWow64())
            return SimFiles::Redirection::Off;
        // Major and minor in one number, so that versions compare in order: 5.1 gives 0x501 (Xp),
        // 6.0 gives 0x600 (Vista), 6.1 gives 0x601 (Seven).
        uint32_t nVersion = version.info.dwMajorVersion << 8 | version.info.dwMinorVersion;
        return nVersion < 0x600   ? SimFiles::Redirection::Xp
               : nVersion < 0x601 ? SimFiles::Redirection::Vista
                                  : SimFiles::Redirection::Seven;
    };
}

SimI2CBus& SimMachine::AttachCaptureDevice(const std::string& friendlyName) {
    return *capture.AddFilter(kVideoInputDeviceCategory, friendlyName).bus;
}

void SimMachine::SetXp() {
    version.info = {5, 1, 2600, kPlatformWin32Nt, "Service Pack 3"};
    security.bElevationClass = false;
}

void SimMachine::SetVista(const char* pszServicePack) {
    version.info = {6, 0, 6002, kPlatformWin32Nt, ""};
    security.bElevationClass = true;
    // The assignment above zeroed the whole array; a longer text is cut and its last byte stays
    // the terminator.
    std::strncpy(version.info.szCSDVersion, pszServicePack, sizeof(version.info.szCSDVersion) - 1);
}

void SimMachine::SetX64() {
    if (version.nNativeMachine == kImageFileMachineI386)
        version.nNativeMachine = kImageFileMachineAmd64;
    // Both views hold the value; the 32-bit launcher reads its own.
    for (const std::string& key :
         {std::string(kCurrentVersionKey), SimRegistry::In32BitView(kCurrentVersionKey)})
        registry.SetString(key, "ProgramFilesDir (x86)", "C:\\Program Files (x86)");
    // Redirected calls for System32 land here, so the folder has to exist even while no file lies
    // in it.
    files.MakeFolder(files.windowsDirectory + "\\SysWOW64");
}

void SimMachine::AddProgram(const std::string& path, uint32_t exitCode) {
    // The file has to be there for StartError to let the program start; its exit code is kept
    // apart, by path.
    files.Write(path, MinimalProgramImage(kImageFileMachineI386, 5, 1));
    processes.exitCodes[path] = exitCode;
}
