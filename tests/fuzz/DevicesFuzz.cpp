// The device check and both removal passes: the collection pass while the
// settings are read, the removal from the EEPROM check. Device lists,
// hardware-ID multi-strings, capture filters, their buses and EEPROMs and
// every failure on the way come from the input; the settings are written by
// the harness from it.
#include "FuzzRun.h"

namespace {
std::string DrawPrefix(FuzzedDataProvider& in) {
    const char* const known[] = {"USB\\VID_1D19", "usb\\vid_1d19&pid_0100", "USB\\", "", "PCI\\"};
    if (in.ConsumeBool())
        return in.ConsumeRandomLengthString(300);
    return in.PickValueInArray(known);
}

std::string Number(FuzzedDataProvider& in) {
    const char* const values[] = {"1", "0", "-1", "7", " 1x", "4294967297"};
    return in.PickValueInArray(values);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzRun run;
    run.DrawSystem(in);

    std::vector<std::string> prefixes;
    const int counts[] = {3, 1, 0, -1, 2, 10, 11, 12, 5};
    std::string ini = "[Const]\nDeviceIDNum=" + std::to_string(in.PickValueInArray(counts)) + "\n";
    for (int i = 0; i < kDevDrvIDCount + 1; ++i) {
        prefixes.push_back(DrawPrefix(in));
        // Quoted, so blanks at either end stay part of the prefix.
        ini += "DevDrvID" + std::to_string(i) + "=\"" + prefixes.back() + "\"\n";
    }
    for (const char* key : {"EnableAudioClass", "EnableXPAudioClass", "EnableAudioVol",
                            "DelAudioRegKey", "DelAudioRegKeyMessage", "MustRePlugin"})
        ini += std::string(key) + "=" + Number(in) + "\n";
    run.WriteSettings(ini);
    run.DrawPackageFiles(in);

    run.DrawDevices(in, prefixes, 48);
    run.DrawCapture(in);
    run.DrawMemory(in);
    run.DrawEnd(in);
    run.Run();
    run.CheckCommon();
    return 0;
}
