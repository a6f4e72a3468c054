#include "device/DeviceChannel.h"

namespace {
const char kFilterNameKey[] = "Software\\DADI310\\BDA";
const uint32_t kNameValueSize = 256;

RegResult ReadName(IRegistryPort& registry, const char* pszValue, char (&name)[kNameValueSize]) {
    for (char& c : name)
        c = '\0';
    uint32_t cbName = sizeof(name);
    RegResult result =
        registry.RegQueryValueExA(kFilterNameKey, RegAccess::Read, pszValue, name, &cbName);
    // A value that fills the buffer without a terminator keeps its first 255
    // characters; shorter data ends at the zero the buffer already holds.
    name[kNameValueSize - 1] = '\0';
    return result;
}
} // namespace

int GetDeviceFilterName(IRegistryPort& registry, char* pszName) {
    char szValue[kNameValueSize];
    RegResult result = ReadName(registry, "RealDSName", szValue);
    if (result == RegResult::KeyNotOpened)
        return 0;
    if (result != RegResult::Ok && ReadName(registry, "DSName", szValue) != RegResult::Ok)
        return 0;
    CopyText(pszName, kFilterNameSize, szValue);
    return 1;
}
