/*
 * Judges how the driver setup program's exit code will be read. A SetupExitCodes that is set is
 * tested for being readable, and the check ends there. When it is empty, each system's recorded
 * run is walked to the first program started before the device check, and FrontEndOf guesses from
 * its name, its script or its neighbours whether it wraps a known driver installer. The mapping is
 * read from the first plan, standing for them all.
 */
#include "check/FindingsSetupCodes.h"

#include "platform/sim/SimText.h"
#include "settings/SetupExitCodes.h"

#include <algorithm>

namespace {
constexpr const char kKey[] = "SetupExitCodes";

// The front end the driver setup program at path (relative to the package)
// looks built on, or null: DPInst or pnputil by its name, DPInst by the
// dpinst.xml beside it, either named by a batch file.
const char* FrontEndOf(const PackageFolder& package, const std::string& path) {
    // The folder keeps its trailing backslash so that a file name can be appended to it:
    // "Driver\DPInst.exe" gives the name "dpinst.exe" and the folder "driver\". A program in the
    // package root gives an empty folder.
    std::string lower = Lower(path);
    size_t nSlash = lower.rfind('\\');
    std::string name = lower.substr(nSlash == std::string::npos ? 0 : nSlash + 1);
    std::string folder = nSlash == std::string::npos ? "" : lower.substr(0, nSlash + 1);
    if (name == "dpinst.exe" || name == "dpinst32.exe" || name == "dpinst64.exe")
        return "DPInst";
    if (name == "pnputil.exe")
        return "pnputil";
    // The file's own spelling is kept because the batch file is opened below by its real name,
    // which matters where the host's file system tells case apart.
    const std::string* pSpelt = nullptr;
    bool bManifest = false;
    for (const auto& file : package.files) {
        std::string other = Lower(file.first);
        bManifest = bManifest || other == folder + "dpinst.xml";
        if (other == lower)
            pSpelt = &file.first;
    }
    // The length test keeps size() - 4 from wrapping round on a shorter name.
    bool bBatch = name.size() > 4 && (name.compare(name.size() - 4, 4, ".bat") == 0 ||
                                      name.compare(name.size() - 4, 4, ".cmd") == 0);
    // The package keeps only a file's head; a batch file is read here, as
    // far as a setup script goes.
    std::string script, reason;
    if (bBatch && pSpelt != nullptr) {
        std::string host = *pSpelt;
        std::replace(host.begin(), host.end(), '\\', '/');
        HostReader().Read(package.dir + "/" + host, 65536, script, reason);
        script = Lower(script);
        // A script that names both tools counts as DPInst, as that is looked for first.
        if (script.find("dpinst") != std::string::npos)
            return "DPInst";
        if (script.find("pnputil") != std::string::npos)
            return "pnputil";
    }
    // The manifest is the weakest sign and comes last: a batch file that calls pnputil beside a
    // dpinst.xml is still pnputil.
    return bManifest ? "DPInst" : nullptr;
}
} // namespace

void CheckSetupExitCodes(const PackageFolder& package, const std::vector<SystemPlan>& plans,
                         const CSettingsText& file, CFindingList& list) {
    if (plans.empty())
        return;
    const char* pszMapping = plans.front().settings.SetupExitCodes;
    if (pszMapping[0] != '\0') {
        bool bMalformed = false;
        // The code 0 is a dummy: the call is made for the malformed flag, and its result is
        // dropped.
        ReadSetupExitCode(pszMapping, 0, &bMalformed);
        if (bMalformed)
            list.Add("setup-codes-malformed", file.Spelt(kKey), file.LineOf(kKey),
                     std::string(kKey) + "=" + pszMapping +
                         " is neither dpinst, pnputil nor a list of CODE or CODE=STATUS in "
                         "decimal, separated by commas without blanks: the launcher reads none of "
                         "it, and the driver setup program's code is the status as it is.");
        return;
    }
    for (const SystemPlan& plan : plans) {
        for (const PlanEvent& e : plan.events) {
            if (e.kind == RunEventKind::DeviceCheck)
                break;
            if (e.kind != RunEventKind::Start || !e.text)
                continue;
            // The program is the quoted path at the command line's start.
            size_t nEnd = e.text->find('"', 1);
            std::string path = e.text->substr(1, nEnd == std::string::npos ? 0 : nEnd - 1);
            // Drops the package folder and its backslash: with the folder C:\pkg, seven characters
            // go from C:\pkg\a.exe and a.exe is left. The min keeps the offset in range, so a
            // shorter path becomes empty.
            path = path.substr(std::min(path.size(), plan.folder.size() + 1));
            const char* pszFrontEnd = FrontEndOf(package, path);
            // Just the first start is judged, so an unrecognised program ends the search for this
            // system too.
            if (pszFrontEnd == nullptr)
                break;
            std::string mapping = pszFrontEnd[0] == 'D' ? "dpinst" : "pnputil";
            list.Add("setup-codes-unmapped", "", 0,
                     path + " looks built on " + pszFrontEnd +
                         ", whose codes of success read as failures to a distribution system "
                         "(" +
                         (mapping == "dpinst" ? "0x40000001, installed and a restart needed, "
                                                "is status 1073741825"
                                              : "259, no device updated, is status 259") +
                         "), and Setting.ini has no SetupExitCodes: add SetupExitCodes=" + mapping +
                         ".",
                     &plan, path);
            break;
        }
    }
}
