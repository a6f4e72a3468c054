// The file system redirector of WOW64, as the simulated machine's file calls
// apply it to a 32-bit caller on a 64-bit system.
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimPath.h"

namespace {
bool Below(const std::string& path, const std::string& folder, std::string* pRest) {
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    if (path.size() == folder.size()) {
        pRest->clear();
        return true;
    }
    if (path[folder.size()] != '\\')
        return false;
    *pRest = path.substr(folder.size());
    return true;
}

// The folders below System32 that a 32-bit process reaches as they are;
// the driver store only from Windows 7 on.
bool Exempt(const std::string& rest, SimFiles::Redirection redirection) {
    static const char* const kExempt[] = {"\\catroot", "\\catroot2", "\\drivers\\etc", "\\logfiles",
                                          "\\spool"};
    std::string ignored;
    for (const char* folder : kExempt) {
        if (Below(rest, folder, &ignored))
            return true;
    }
    return redirection == SimFiles::Redirection::Seven && Below(rest, "\\driverstore", &ignored);
}
} // namespace

std::string SimFiles::Redirected(const std::string& resolved) const {
    Redirection how = redirection ? redirection() : Redirection::Off;
    if (how == Redirection::Off)
        return resolved;
    std::optional<std::string> windows = ResolvePath(windowsDirectory, 0, codePage);
    if (!windows)
        return resolved;
    std::string rest;
    if (Below(resolved, *windows + "\\system32", &rest))
        return Exempt(rest, how) ? resolved : *windows + "\\syswow64" + rest;
    if (how != Redirection::Xp && Below(resolved, *windows + "\\sysnative", &rest))
        return *windows + "\\system32" + rest;
    return resolved;
}
