/*
 * Checks what the values of the known keys amount to. CheckSettings first goes through the keys as
 * written in the file, then hands the settings of the first plan to a series of checks that hold
 * them against the package's files, its folder and the recorded runs. Without a plan just the pass
 * over the text is made. Findings are placed by the key's spelling and line in m_file, so that
 * file must have been read beforehand.
 */
#include "check/FindingsValues.h"

#include "app/LauncherApp.h"
#include "app/OsVariant.h"
#include "app/ProgramText.h"
#include "check/FindingsRuns.h"
#include "device/RemovalHelper.h"
#include "platform/sim/PeImage.h"
#include "settings/SettingKeys.h"
#include "ui/LauncherDlg.h"

CValueFindings::CValueFindings(const PackageFolder& package, const std::vector<SystemPlan>& plans,
                               const CheckOptions& options, const CSettingsText& file,
                               CFilesBeyondLimits& beyond, CFindingList& list)
    : m_package(package), m_plans(plans), m_options(options), m_file(file), m_beyond(beyond),
      m_list(list) {}

void CValueFindings::CheckSettings() {
    const LauncherSettings* pSettings = m_plans.empty() ? nullptr : &m_plans.front().settings;
    for (const auto& entry : m_file.Keys()) {
        const KeyLine& line = entry.second;
        const KnownKey* pKey = m_file.Known(line.name);
        if (pKey == nullptr)
            continue; // unknown: a finding of the file's text
        // 255 characters still fit, so a value is reported from 256 on.
        if (line.value.size() >= 256)
            m_list.Add("text-cut", line.name, line.nLine,
                       "The value of " + line.name + " has " + std::to_string(line.value.size()) +
                           " characters; the launcher keeps only the first 255.");
        if (pKey->bNumber && !IsPlainNumber(line.value)) {
            // The number is computed from the text the launcher keeps, so the finding tells what
            // it really works with. The message shows 40 characters at most, to stay readable.
            std::string cut = line.value.substr(0, 255);
            m_list.Add("not-a-number", line.name, line.nLine,
                       line.name + "=" + cut.substr(0, 40) + (cut.size() > 40 ? "..." : "") +
                           " is not a plain whole number; the launcher reads it as " +
                           std::to_string(TextToInt(cut.c_str())) + ".");
        }
        // Indexed keys belong either to the device prefixes or to the companion entries, and each
        // group has its own count.
        if (pKey->nIndex >= 0 && pSettings != nullptr) {
            int32_t nCount =
                pKey->stem == kDevDrvIDStem ? pSettings->DeviceIDNum : pSettings->AnotherAPNum;
            const char* pszCountKey =
                pKey->stem == kDevDrvIDStem ? kDeviceIDNumKey : kAnotherAPNumKey;
            // Indexes start at 0, so with DeviceIDNum=3 the key DevDrvID3 is already past the end.
            // A negative count is shown as 0, since it lets no entry through.
            if (pKey->nIndex >= nCount)
                m_list.Add("entry-beyond-count", line.name, line.nLine,
                           line.name + " is never read: " + pszCountKey + " is " +
                               std::to_string(nCount < 0 ? 0 : nCount) + ".");
        }
    }
    if (pSettings == nullptr)
        return;
    const LauncherSettings& s = *pSettings;
    CheckCounts(s);
    CheckSwitches(s);
    CheckOutside(s);
    CheckArm64(s);
    CheckRemovalHelper(s);
}

// On 64-bit Windows only the launcher's 64-bit build can remove devices,
// and only when the package ships it beside Setup.exe.
void CValueFindings::CheckRemovalHelper(const LauncherSettings& s) {
    bool bPrefix = false;
    // Stops at the count and at the table's room, whichever comes first. Without a filled prefix
    // no device can match, so no removal needs help.
    for (int i = 0; i < s.DeviceIDNum && i < kDevDrvIDCount; ++i)
        bPrefix = bPrefix || s.DevDrvID[i][0] != '\0';
    if (!bPrefix || (s.DelAudioRegKey == 0 && s.EnableXPAudioClass == 0))
        return;
    // With both switches on, the finding is placed at DelAudioRegKey alone.
    std::string key = s.DelAudioRegKey != 0 ? "DelAudioRegKey" : "EnableXPAudioClass";
    for (const auto& file : m_package.files) {
        if (Lower(file.first) == Lower(kRemovalHelperName)) {
            // A helper that is present settles the question of absence; what remains is whether
            // the launcher would accept it.
            CheckRemovalHelperBuild(key, file.first, file.second);
            return;
        }
    }
    // Built once, as the same text goes to each 64-bit system that reaches the removal.
    std::string message =
        m_file.Spelt(key) + " asks for device entries to be removed, and the package has no " +
        kRemovalHelperName +
        ": 64-bit Windows refuses the removal to the 32-bit Setup.exe, so where the capture "
        "device is attached it is skipped and the run ends with 1627. Ship the 64-bit build of "
        "this Setup.exe beside it as " +
        kRemovalHelperName + ".";
    bool bX64Checked = false;
    for (const SystemPlan& plan : m_plans) {
        if (!plan.pSpec->bX64)
            continue;
        // Set before it is known whether the run reaches the device check: if 64-bit systems were
        // checked and none gets that far, the general finding below must stay away.
        bX64Checked = true;
        // Only a run that checks the device removes its entries: the Vista
        // family checks it only with EnableAudioClass.
        bool bReached = false;
        for (const PlanEvent& e : plan.events)
            bReached = bReached || (e.kind == RunEventKind::DeviceCheck &&
                                    e.reason != RunReason::DeviceCheckNoAudioClass);
        if (bReached)
            m_list.Add("removal-needs-64-bit", m_file.Spelt(key), m_file.LineOf(key), message,
                       &plan);
    }
    // No 64-bit system was checked, but the package will meet one.
    if (!bX64Checked)
        m_list.Add("removal-needs-64-bit", m_file.Spelt(key), m_file.LineOf(key), message);
}

// The launcher hands the removal only to its own build: the same version
// resource as its own, and a 64-bit program (a 32-bit one runs under WOW64
// too, and is refused the removal in its turn).
void CValueFindings::CheckRemovalHelperBuild(const std::string& key, const std::string& name,
                                             const std::string& head) {
    auto helper = m_package.versionResources.find("setup64.exe");
    auto own = m_package.versionResources.find("setup.exe");
    // The helper needs a version resource of its own that is not empty. It is compared with that
    // of Setup.exe when the package has one on record; otherwise the comparison is dropped and the
    // helper passes this test.
    bool bSameBuild = helper != m_package.versionResources.end() && !helper->second.empty() &&
                      (own == m_package.versionResources.end() || own->second == helper->second);
    PeHeader header = ReadPeHeader(head);
    std::string why;
    // The build is judged before the machine type, so a foreign 32-bit program is reported for
    // being foreign: the launcher would not get as far as starting it.
    if (!bSameBuild)
        why = "is not the same build as Setup.exe (its version resource differs, or it has "
              "none): the launcher does not start it";
    else if (header.kind == PeHeader::Kind::Pe && header.nMachine == kImageFileMachineI386)
        why = "is a 32-bit program (a copy of Setup.exe?): under WOW64 it is refused the removal "
              "as Setup.exe is";
    // A helper of the same build that is not recognised as a 32-bit x86 program gives no finding.
    if (why.empty())
        return;
    for (const SystemPlan& plan : m_plans) {
        if (plan.pSpec->bX64)
            m_list.Add("removal-helper-refused", m_file.Spelt(key), m_file.LineOf(key),
                       name + " " + why +
                           ", so on 64-bit Windows no device entry is removed and the run ends "
                           "with 1627 where the capture device is attached. Ship the 64-bit "
                           "build of this very Setup.exe as " +
                           kRemovalHelperName + ".",
                       &plan);
    }
}

// The launcher's own decision: the text, taken from the package folder,
// names no program of the package, and a part of it leads out.
bool CValueFindings::LeavesPackageFolder(const std::string& text) {
    PackageProgram program = {};
    // Other outcomes, such as a program that is just not there, do not count here. The program
    // that the lookup fills in is of no interest.
    return FindPackageProgram(m_beyond, m_options.root.c_str(), text.c_str(), program) ==
           ProgramLookup::OutsidePackage;
}

void CValueFindings::AddOutside(const std::string& key, const std::string& text) {
    m_list.Add("outside-package", m_file.Spelt(key), m_file.LineOf(key),
               m_file.Spelt(key) + "=" + text + ": " + RunReasonText(RunReason::OutsidePackage) +
                   ", so it is never started.");
}

void CValueFindings::CheckArm64(const LauncherSettings& s) {
    // A key left empty keeps the x64 program's text.
    VariantSetup x64 = GetVariantSetup(s, OsVariant::Vista_x64);
    // The folder and the program fall back separately: with an empty SetupVistaARM64Path, an x64
    // folder of Driver and a SetupVistaARM64Exe of a64.exe, the text tested is Driver\a64.exe.
    std::string path = s.SetupVistaARM64Path[0] != '\0' ? s.SetupVistaARM64Path : x64.pszPath;
    std::string exe = s.SetupVistaARM64Exe[0] != '\0' ? s.SetupVistaARM64Exe : x64.pszExe;
    // A folder borrowed from the x64 keys is not reported here, as CheckOutside looks at it under
    // its own key.
    bool bPath = s.SetupVistaARM64Path[0] != '\0' && LeavesPackage(path.c_str());
    if (bPath)
        AddOutside(kArm64PathKey, s.SetupVistaARM64Path);
    // Once the folder leads out, the joined text does so too; the test on bPath keeps one mistake
    // from being reported at two keys.
    if (s.SetupVistaARM64Exe[0] != '\0' && !bPath && LeavesPackageFolder(path + "\\" + exe))
        AddOutside(kArm64ExeKey, s.SetupVistaARM64Exe);
}

// Every program key, as the launcher read it, whose text leads out of
// the package folder.
void CValueFindings::CheckOutside(const LauncherSettings& s) {
    auto add = [&](const std::string& key, const std::string& text) { AddOutside(key, text); };
    for (OsVariant v :
         {OsVariant::XP_x86, OsVariant::XP_x64, OsVariant::Vista_x86, OsVariant::Vista_x64}) {
        VariantKeys keys = GetVariantKeys(v);
        VariantSetup setup = GetVariantSetup(s, v);
        // An empty folder or program key drops the variant's setup
        // program: neither text is ever used.
        bool bSetup = setup.pszPath[0] != '\0' && setup.pszExe[0] != '\0';
        bool bPath = bSetup && LeavesPackage(setup.pszPath);
        if (bPath)
            add(keys.path.pszName, setup.pszPath);
        if (bSetup && !bPath &&
            LeavesPackageFolder(std::string(setup.pszPath) + "\\" + setup.pszExe))
            add(keys.exe.pszName, setup.pszExe);
        for (int i = 0; i < kAnotherAPCount; ++i) {
            // A hotfix package is a file name, not a command line.
            const char* pszEntry = setup.companions[i];
            bool bPackage = HasExtension(pszEntry, '.', ".msu") != 0;
            // The stem and the index make up the key's name again, so the finding can be placed at
            // the entry's own line.
            if (bPackage ? LeavesPackage(pszEntry) : LeavesPackageFolder(pszEntry))
                add(keys.companions.pszStem + std::to_string(i), pszEntry);
        }
    }
}

void CValueFindings::CheckCounts(const LauncherSettings& s) {
    // The count is taken from the file's text, so that the finding shows the number as the user
    // wrote it. It is cut to 255 characters first, as the launcher does; 10 passes and 11 is
    // reported.
    std::optional<std::string> deviceCount = m_file.ValueOf(kDeviceIDNumKey);
    if (deviceCount && TextToInt(deviceCount->substr(0, 255).c_str()) > kDevDrvIDCount)
        m_list.Add("count-too-large", m_file.Spelt(kDeviceIDNumKey), m_file.LineOf(kDeviceIDNumKey),
                   m_file.Spelt(kDeviceIDNumKey) + "=" + *deviceCount +
                       " names more than the 10 DevDrvID entries there is room for; the launcher "
                       "reads DevDrvID0 to DevDrvID9.");
    std::optional<std::string> apCount = m_file.ValueOf(kAnotherAPNumKey);
    if (apCount && TextToInt(apCount->substr(0, 255).c_str()) > kAnotherAPCount)
        m_list.Add("count-too-large", m_file.Spelt(kAnotherAPNumKey),
                   m_file.LineOf(kAnotherAPNumKey),
                   m_file.Spelt(kAnotherAPNumKey) + "=" + *apCount +
                       " names more than the 5 entries per system there is room for; the launcher "
                       "handles entries 0 to 4.");
    // Each empty prefix at its line; the missing ones together.
    std::string missing;
    // The loop goes by DeviceIDNum alone and so relies on it being no larger than the table. With
    // a count of 3, DevDrvID0 filled, DevDrvID1 written but empty and DevDrvID2 absent, DevDrvID1
    // gets its own finding and DevDrvID2 joins the missing ones.
    for (int i = 0; i < s.DeviceIDNum; ++i) {
        if (s.DevDrvID[i][0] != '\0')
            continue;
        std::string key = std::string(kDevDrvIDStem) + std::to_string(i);
        if (m_file.ValueOf(key))
            m_list.Add("empty-prefix", m_file.Spelt(key), m_file.LineOf(key),
                       key + " is empty; an empty prefix matches no device.");
        else
            missing += (missing.empty() ? "" : ", ") + key;
    }
    // Missing keys have no line to point to, so their common finding sits at the count that calls
    // for them.
    if (!missing.empty())
        m_list.Add("empty-prefix", m_file.Spelt(kDeviceIDNumKey), m_file.LineOf(kDeviceIDNumKey),
                   std::string(kDeviceIDNumKey) + " names " + std::to_string(s.DeviceIDNum) +
                       " prefixes, but there is no " + missing +
                       "; an empty prefix matches no device.");
    // An entry counts as empty when none of the systems has it. A gap for some of them is
    // ordinary, since the systems share one count but need not have the same companions.
    for (int i = 0; i < s.AnotherAPNum; ++i) {
        bool bAny = false;
        for (const TableKey& key : kCompanionKeys)
            bAny = bAny || (s.*key.table)[i][0] != '\0';
        if (!bAny)
            m_list.Add("empty-entry", kAnotherAPNumKey, m_file.LineOf(kAnotherAPNumKey),
                       std::string(kAnotherAPNumKey) + " is " + std::to_string(s.AnotherAPNum) +
                           ", but no system has an entry " + std::to_string(i) +
                           " (AnotherAP...Exe" + std::to_string(i) + ").");
    }
    // Negative counts are included, since they name no prefix either.
    if (s.DelAudioRegKey != 0 && s.DeviceIDNum <= 0)
        m_list.Add("removal-without-prefixes", "DelAudioRegKey", m_file.LineOf("DelAudioRegKey"),
                   "DelAudioRegKey asks for stale device entries to be removed, but DeviceIDNum "
                   "names no DevDrvID prefix: nothing is ever removed.");
}

void CValueFindings::CheckSwitches(const LauncherSettings& s) {
    // Both flags are gathered over the entries of all systems before the switches below are
    // judged, because each switch applies to the package as a whole.
    bool bHotfix = false;
    bool bEntries = false;
    for (int i = 0; i < s.AnotherAPNum; ++i) {
        for (size_t v = 0; v < CountOf(kCompanionKeys); ++v) {
            const char* pszEntry = (s.*kCompanionKeys[v].table)[i];
            if (pszEntry[0] == '\0')
                continue;
            // Set before the test for .msu, so ordinary companion programs count as entries as
            // well.
            bEntries = true;
            if (!HasExtension(pszEntry, '.', ".msu"))
                continue;
            bHotfix = true;
            std::string key = kCompanionKeys[v].pszStem + std::to_string(i);
            // The table's position is used as the system variant, so kCompanionKeys must stay in
            // the order of OsVariant; otherwise hotfix packages would be reported for the wrong
            // systems.
            bool bXp = static_cast<OsVariant>(v) == OsVariant::XP_x64 ||
                       static_cast<OsVariant>(v) == OsVariant::XP_x86;
            if (bXp)
                m_list.Add("msu-on-xp", m_file.Spelt(key), m_file.LineOf(key),
                           std::string(pszEntry) +
                               " is a .msu hotfix package for an XP system: XP has no installer "
                               "for .msu packages, so opening it fails there.");
            else
                m_list.Add(
                    "hotfix-skipped-on-vista-sp1", m_file.Spelt(key), m_file.LineOf(key),
                    std::string(pszEntry) +
                        (OpenedOnSomeSystem(m_plans, pszEntry)
                             ? " is a hotfix package: it is opened on Vista, but skipped on "
                               "Vista SP1."
                             : " is a hotfix package: Vista SP1 skips it, and no system "
                               "checked opens it (the other findings at this key say why)."));
            // Comes in addition to the Vista SP1 finding: a .msu entry under a Vista key gets
            // both, as the two systems are skipped for the same service pack text.
            if (!bXp)
                m_list.Add("hotfix-skipped-on-7-sp1", m_file.Spelt(key), m_file.LineOf(key),
                           std::string(pszEntry) +
                               " is a hotfix package: Windows 7 SP1 skips it, since it reports "
                               "\"Service Pack 1\" on version 6.1, as Vista SP1 does.");
        }
    }
    // A hotfix under any system's key is enough to silence this, even one under an XP key.
    if (s.EnableTimer != 0 && !bHotfix)
        m_list.Add("timer-without-hotfix", "EnableTimer", m_file.LineOf("EnableTimer"),
                   "EnableTimer is on, but no system lists a .msu hotfix package within "
                   "AnotherAPNum: the completion dialog's timer never runs.");
    // Asked only when a hotfix is listed; without one the timer does not run and its period is of
    // no matter. A WaitTimer equal to the minimum is not reported.
    if (s.EnableTimer != 0 && bHotfix && s.WaitTimer < static_cast<int32_t>(kMinimumTimerPeriod))
        m_list.Add("wait-timer-minimum", "WaitTimer", m_file.LineOf("WaitTimer"),
                   "WaitTimer is " + std::to_string(s.WaitTimer) +
                       ": the completion dialog ticks every " +
                       std::to_string(kMinimumTimerPeriod) + " ms, the shortest period there is.");
    // A companion program or a hotfix on one system is enough to give the gate something to hold
    // back.
    if (s.CheckFinishInstall != 0 && s.MustRePlugin == 0 && !bEntries)
        m_list.Add("gate-without-effect", "CheckFinishInstall", m_file.LineOf("CheckFinishInstall"),
                   "CheckFinishInstall is on, but nothing waits behind the gate: no MustRePlugin "
                   "and no companion entries.");
    // Vista is named only with EnableAudioClass on, because without it the Vista family does not
    // check the device and so has no earlier request to repeat.
    if (s.MustRePlugin != 0)
        m_list.Add("replug-twice", "MustRePlugin", m_file.LineOf("MustRePlugin"),
                   std::string("MustRePlugin shows RePlugin after the device check, which may "
                               "already have asked for a re-plug: on XP") +
                       (s.EnableAudioClass != 0 ? " and Vista" : "") +
                       " the user may be asked twice.");
}
