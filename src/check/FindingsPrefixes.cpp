/*
 * Warns of each DevDrvID prefix too short for the 64-bit removal, when the settings ask for device
 * removal at all. The first plan's settings stand for all.
 */
#include "check/FindingsPrefixes.h"

#include "device/RemovalHelper.h"

#include <string>

void CheckRemovalPrefixes(const std::vector<SystemPlan>& plans, const CSettingsText& file,
                          CFindingList& list) {
    if (plans.empty())
        return;
    const LauncherSettings& s = plans.front().settings;
    if (s.DelAudioRegKey == 0 && s.EnableXPAudioClass == 0)
        return;
    // The count comes from the settings and may exceed the table, so both limits are needed.
    for (int i = 0; i < s.DeviceIDNum && i < kDevDrvIDCount; ++i) {
        const char* pszPrefix = s.DevDrvID[i];
        // An empty prefix is left to the empty-prefix finding.
        if (pszPrefix[0] == '\0' || NamesBusAndVendor(pszPrefix))
            continue;
        std::string key = "DevDrvID" + std::to_string(i);
        list.Add("removal-prefix-too-short", file.Spelt(key), file.LineOf(key),
                 key + "=" + pszPrefix +
                     " ends before a hardware ID's bus and vendor part (USB\\VID_xxxx, "
                     "PCI\\VEN_xxxx): it names every device of a bus, so on 64-bit Windows the "
                     "launcher does not hand its removal to Setup64.exe, and the run ends with "
                     "1627 where the capture device is attached. Give the vendor at least.");
    }
}
