// Setting.ini from the input, read by the simulated machine's reader and
// every key, then the whole start-up sequence on a machine whose launcher
// path, arguments, version, 64-bit probe value and finish-install values come
// from the input too.
#include "FuzzRun.h"

#include <algorithm>

namespace {
// A few devices to find, so that configured prefixes have something to match.
const std::vector<std::string> kHardwareIds = {"USB\\VID_1D19&PID_0100&REV_0001",
                                               "USB\\VID_1D19&PID_0200", "PCI\\VEN_8086&DEV_1234",
                                               "usb\\vid_eb1a&pid_2861", "ROOT\\SYSTEM"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last byte is the length of the machine's part just before it;
    // everything ahead of that is Setting.ini, so a settings file with a zero
    // byte appended is an input of its own.
    size_t nMachine = size == 0 ? 0 : std::min<size_t>(data[size - 1], size - 1);
    size_t nSettings = size == 0 ? 0 : size - 1 - nMachine;
    FuzzedDataProvider machine(data + nSettings, nMachine);

    FuzzRun run;
    run.DrawModulePath(machine);
    run.DrawArguments(machine);
    run.DrawSystem(machine);
    run.WriteSettings(std::string(data, data + nSettings));
    run.DrawPackageFiles(machine);
    run.DrawDevices(machine, kHardwareIds, 6);
    run.DrawCapture(machine);
    run.DrawEnd(machine);
    run.Run();
    run.CheckCommon();
    return 0;
}
