// Creates device entries in the system's device list and lists what remains,
// for the stale-device scenarios. Never shipped.
//   DeviceTool add <hardware ID>...   one entry whose property holds the IDs
//   DeviceTool list                   the first hardware ID of every entry
#include <windows.h>

#include <cstdio>
#include <setupapi.h>
#include <string>
#include <vector>

namespace {
// {4d36e96c-e325-11ce-bfc1-08002be10318}, the media class.
const GUID kMediaClass = {
    0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Packs the arguments after the command into one multi-string, sets it on a new entry and
// registers that entry. Returns 2 when no device set could be made and 3 when a later step failed.
int Add(int argc, char** argv) {
    std::string ids;
    for (int i = 2; i < argc; ++i) {
        ids += argv[i];
        ids.push_back('\0');
    }
    // The property is a REG_MULTI_SZ, so an empty string ends the list: "add A BC" gives A, NUL,
    // B, C, NUL, NUL, and size() passes all 6 bytes.
    ids.push_back('\0');
    HDEVINFO set = SetupDiCreateDeviceInfoList(&kMediaClass, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return 2;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    // The property goes in before registration, which is what makes the entry outlast the set; a
    // failed step stops the chain, and destroying the set drops the unregistered entry.
    bool ok = SetupDiCreateDeviceInfoA(set, "SaldrinTest", &kMediaClass, nullptr, nullptr,
                                       DICD_GENERATE_ID, &device) &&
              SetupDiSetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID,
                                                reinterpret_cast<const BYTE*>(ids.data()),
                                                static_cast<DWORD>(ids.size())) &&
              SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr);
    SetupDiDestroyDeviceInfoList(set);
    return ok ? 0 : 3;
}

int List() {
    // Without DIGCF_PRESENT the set also holds entries whose device is absent.
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE)
        return 2;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        // A fresh zeroed buffer, its last byte withheld from the call, keeps the text terminated;
        // %s stops at the first NUL, hence at the first ID.
        std::vector<char> data(4096, 0);
        if (SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, nullptr,
                                              reinterpret_cast<BYTE*>(data.data()),
                                              static_cast<DWORD>(data.size() - 1), nullptr))
            std::printf("%s\n", data.data());
    }
    SetupDiDestroyDeviceInfoList(set);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    // An "add" without IDs falls through to the usage text and status 1.
    if (command == "add" && argc > 2)
        return Add(argc, argv);
    if (command == "list")
        return List();
    std::fprintf(stderr, "usage: DeviceTool add <hardware ID>... | list\n");
    return 1;
}
