/*
 * Turns the recorded events of each system's run into findings about the programs and hotfix
 * packages named in Setting.ini. CheckPrograms walks every plan's events in order, and for a
 * failed or unusual event finds the keys that hold the program text and adds a finding at each.
 * Where the launcher missed or could not start a file, the wider file view in m_beyond is asked
 * for a better cause: unreadable, past the path limit, or a header the system refuses. Equal
 * findings of several systems merge in the list, and a last pass clears the systems of those that
 * concern all.
 */
#include "check/FindingsRuns.h"

#include "app/LauncherApp.h"
#include "app/OsVariant.h"
#include "app/ProgramText.h"
#include "platform/sim/PeImage.h"
#include "platform/sim/SimPath.h"
#include "settings/SettingKeys.h"

#include <algorithm>
#include <set>

namespace {
// What the launcher shows for a program it does not start.
std::string Shown(const char* pszBefore = "") {
    // The text before the message is put in by the caller, so one helper serves both the middle
    // and the start of a sentence.
    return std::string(pszBefore) + "\"" + kCreateProcessFailed + "\" is shown";
}
} // namespace

namespace {
// A path or command line the launcher's buffers do not hold at the root.
bool IsTooLong(RunReason reason) {
    // An unknown folder counts as too long as well, and so ends up under the same code as a path
    // or command line that does not fit.
    return reason == RunReason::PathTooLong || reason == RunReason::CommandLineTooLong ||
           reason == RunReason::FolderUnknown;
}

// How the launcher read a program text that names no file as a whole.
// The program it started is the folder and a left part of the text,
// perhaps with ".exe" added.
std::string SplitMessage(const SystemPlan& plan, const std::string& commandLine,
                         const std::string& text) {
    // The command line starts with the quoted program path. With the folder C:\Pkg and the command
    // line "C:\Pkg\Setup.exe" /s, the part between the quotes is C:\Pkg\Setup.exe, and dropping
    // the folder and its backslash leaves Setup.exe. The min keeps substr from throwing when the
    // path is shorter than the folder.
    size_t nEnd = commandLine.find('"', 1);
    std::string program = commandLine.substr(1, nEnd == std::string::npos ? 0 : nEnd - 1);
    program = program.substr(std::min(program.size(), plan.folder.size() + 1));
    size_t nLeft = program.size();
    // When the text does not begin with the program's name, the launcher added .exe, so the four
    // characters are taken off again. For the text "Setup /s" and the program Setup.exe, nLeft
    // goes from 9 to 5, and the arguments start at 6, after the space. For "Setup.exe /s" it stays
    // 9.
    if (text.compare(0, nLeft, program) != 0 && nLeft >= 4)
        nLeft -= 4;
    std::string message = text +
                          " names no file of the package as a whole; the launcher "
                          "starts " +
                          program;
    // With nothing left of the text there are no arguments to name: "Setup" completed to Setup.exe
    // ends here.
    if (nLeft < text.size())
        message += " with the arguments " + text.substr(nLeft + 1);
    return message + ".";
}

// The plan holds its variant as a name, so it is turned back by comparing it with the name of each
// value. A name that matches none is taken as XP_x86, so a new variant must be added to this list,
// or its findings would point at the XP keys.
OsVariant VariantOf(const SystemPlan& plan) {
    for (OsVariant v :
         {OsVariant::Vista_x64, OsVariant::Vista_x86, OsVariant::XP_x64, OsVariant::XP_x86}) {
        if (plan.variant == OsVariantName(v))
            return v;
    }
    return OsVariant::XP_x86;
}
} // namespace

CRunFindings::CRunFindings(const std::vector<SystemPlan>& plans, const CheckOptions& options,
                           const CSettingsText& file, CFilesBeyondLimits& beyond,
                           CFindingList& list)
    : m_plans(plans), m_options(options), m_file(file), m_beyond(beyond), m_list(list) {}

// A program text the launcher let through that the system reads as a path
// outside the package folder: in a double-byte code page the launcher's own
// test takes a trail byte 0x5C for a separator, the system does not.
void CRunFindings::CheckLeavesPackage(const SystemPlan& plan, const std::vector<KeyAt>& keys,
                                      const std::string& text) {
    // Example in code page 932, where 0x95 0x5C is one letter: in the text 0x95 0x5C x\..\..\a.exe
    // the launcher counts two folders down and two up, which stays inside. The system sees one
    // folder whose name is that letter and x, then two steps up, and ends above the package.
    uint32_t nCodePage = m_options.nCodePage;
    std::optional<std::string> folder = ResolvePath(plan.folder, 0, nCodePage);
    std::optional<std::string> path = ResolvePath(plan.folder + "\\" + text, 0, nCodePage);
    // The path is inside only if it starts with the folder and a backslash follows. The backslash
    // matters: C:\Pkg2\a.exe starts with C:\Pkg but lies elsewhere. If either path cannot be
    // resolved, there is no finding.
    if (!folder || !path ||
        (path->compare(0, folder->size(), *folder) == 0 && path->size() > folder->size() &&
         (*path)[folder->size()] == '\\'))
        return;
    AddAtKeys("leaves-package", keys,
              text + ": on a system of code page " + std::to_string(nCodePage) +
                  " the launcher's test of the path takes a byte for a separator that the "
                  "system reads as half a letter, so the text passes it, and the system opens " +
                  *path +
                  ", outside the package folder: whatever program is there is started (here "
                  "there is none).",
              plan, text);
}

void CRunFindings::CheckPrograms() {
    for (const SystemPlan& plan : m_plans) {
        // The driver setup program comes before the device check, the
        // companions after it.
        bool bSetup = true;
        for (const PlanEvent& e : plan.events) {
            // From here on the plan's programs are companions, whose keys KeysOfProgram looks up
            // in another way. The flag starts anew for each plan.
            if (e.kind == RunEventKind::DeviceCheck)
                bSetup = false;
            if (bSetup && e.kind == RunEventKind::Start && e.detail)
                CheckFinishInstallView(plan, *e.detail);
            if (e.kind == RunEventKind::NotStarted && e.text) {
                if (e.reason == RunReason::NoSetupProgram) {
                    VariantKeys keys = GetVariantKeys(VariantOf(plan));
                    // Either empty key is enough for the launcher to have no setup program, so
                    // each empty one gets its own note and a filled one is passed over.
                    for (const TextKey* pKey : {&keys.path, &keys.exe}) {
                        if ((plan.settings.*pKey->field)[0] != '\0')
                            continue;
                        m_list.Add("no-setup-program", m_file.Spelt(pKey->pszName),
                                   m_file.LineOf(pKey->pszName),
                                   plan.variant + " has no driver setup program (" + pKey->pszName +
                                       " is empty): the NoSetupPath message is shown instead.",
                                   &plan);
                    }
                    // There is no program text to look up in this case, so the event is done.
                    continue;
                }
                std::vector<KeyAt> keys = KeysOfProgram(plan, *e.text, bSetup);
                // This adds to the missing-program finding and does not replace it: the event goes
                // on to the branch below.
                if (e.reason == RunReason::ProgramNotFound)
                    CheckLeavesPackage(plan, keys, *e.text);
                if (e.reason == RunReason::ProgramNotFound || e.reason == RunReason::StartRefused) {
                    bool bMissing = e.reason == RunReason::ProgramNotFound;
                    PackageProgram program = {};
                    // The launcher's own lookup is repeated on the wider view. If it finds the
                    // program there, szPath is the path the launcher would have used, and
                    // WhyUnseen can tell what hid it. If not, the file is plainly absent and the
                    // general message stands.
                    bool bFound = FindPackageProgram(m_beyond, plan.folder.c_str(), e.text->c_str(),
                                                     program) == ProgramLookup::Found;
                    Unseen why = bFound ? WhyUnseen(program.szPath) : Unseen::No;
                    // A refused start means that the launcher did find the file, so the length of
                    // its path does not explain the failure. The cause is then sought in the
                    // header.
                    if (!bMissing && why == Unseen::PastAnsiLimit)
                        why = Unseen::No;
                    // The file can be read here, so AddRefused can say more than "not a program
                    // image".
                    if (!bMissing && bFound && why == Unseen::No) {
                        AddRefused(plan, keys, *e.text, program.szPath);
                        continue;
                    }
                    // What remains is a missing program, with the cause if one is known, or a
                    // refused one that could not be looked at.
                    AddUnseen(why, bMissing ? "missing-program" : "not-a-program", keys, *e.text,
                              program.szPath, false,
                              *e.text +
                                  (bMissing ? " is not in the package folder"
                                            : " is not a program image") +
                                  Shown(": ") + " instead.",
                              plan);
                } else if (e.reason == RunReason::OutsidePackage) {
                    // Found at its keys by the launcher's own test
                    // (outside-package).
                    continue;
                } else if (IsTooLong(e.reason)) {
                    AddAtKeys("too-long", keys,
                              *e.text + ": " + RunReasonText(e.reason) + " at " + m_options.root +
                                  Shown(", so it is refused and ") + ".",
                              plan, *e.text);
                } else {
                    AddAtKeys("not-a-program", keys,
                              *e.text + Shown(" is not a program image: ") + " instead.", plan,
                              *e.text);
                }
            } else if (e.kind == RunEventKind::Start && e.text && e.detail) {
                std::string whole = "\"" + plan.folder + "\\" + *e.detail + "\"";
                // A command line that begins with the whole text in quotes was not split. For the
                // folder C:\Pkg and the text App\My Tool.exe it starts with "C:\Pkg\App\My
                // Tool.exe". The closing quote is part of the comparison, so a text completed with
                // .exe does not pass.
                if (e.text->compare(0, whole.size(), whole) == 0)
                    continue;
                AddAtKeys("program-text-split", KeysOfProgram(plan, *e.detail, bSetup),
                          SplitMessage(plan, *e.text, *e.detail), plan, *e.detail);
            } else if (e.kind == RunEventKind::Arm64Setup &&
                       e.reason == RunReason::X64SetupOnArm64) {
                m_list.Add("arm64-runs-x64-setup", m_file.Spelt(kArm64PathKey),
                           m_file.LineOf(kArm64PathKey),
                           std::string("The package has no ARM64 driver setup program (") +
                               kArm64PathKey + ", " + kArm64ExeKey + "): ARM64 systems take the " +
                               plan.variant +
                               " one. Windows 11 on ARM runs an x64 program, but its kernel "
                               "drivers do not load unless it installs ARM64 ones; Windows 10 on "
                               "ARM does not start an x64 program at all.",
                           &plan);
            } else if (e.kind == RunEventKind::Hotfix && e.nA == 0 && e.text) {
                // A hotfix event gives the full path, while the keys hold the entry relative to
                // the package, so the folder and its backslash are cut off before the keys are
                // searched. nA is 0 for a package that was not opened.
                std::string entry =
                    e.text->substr(std::min(e.text->size(), plan.folder.size() + 1));
                // A package that is there and still not opened has a system
                // without its installer (msu-on-xp says so), not a missing file.
                Unseen why = WhyUnseen(*e.text);
                if (why == Unseen::No &&
                    m_beyond.GetFileAttributesA(e.text->c_str()) == SimFiles::kFileAttributeNormal)
                    continue;
                AddUnseen(why, "missing-program", KeysOfProgram(plan, entry, false), entry, *e.text,
                          true, "The hotfix package " + entry + " is not in the package folder.",
                          plan);
            } else if (e.kind == RunEventKind::Skipped && e.text &&
                       e.reason == RunReason::HotfixIsAFolder) {
                // Skipped events give the entry as the settings have it, not a full path, so it
                // goes to KeysOfProgram unchanged.
                AddAtKeys("folder-as-package", KeysOfProgram(plan, *e.text, false),
                          *e.text + " names a folder, not a hotfix package: it is not opened.",
                          plan, *e.text);
            } else if (e.kind == RunEventKind::Skipped && e.text && IsTooLong(e.reason)) {
                AddAtKeys("too-long", KeysOfProgram(plan, *e.text, false),
                          *e.text + ": " + RunReasonText(e.reason) + " at " + m_options.root + ".",
                          plan, *e.text);
            }
        }
    }
    // A finding of every system is no system's own.
    std::set<std::string> all;
    // This has to wait until all plans are done, since until then a finding may still gain
    // systems.
    for (const SystemPlan& plan : m_plans)
        all.insert(plan.pSpec->pszId);
    for (Finding& f : m_list.Found()) {
        // Empty systems stand for all, which reads better than a full list. A check of a single
        // system keeps its id, so that the finding is not taken as true of systems nobody checked.
        // Findings added without a plan are empty already and stay so.
        if (all.size() > 1 && std::set<std::string>(f.systems.begin(), f.systems.end()) == all)
            f.systems.clear();
    }
}

// The keys that hold a program text of the run's system: the setup
// program's folder and program keys that the file sets (the program key
// when it sets neither), or each companion entry with that text.
std::vector<CRunFindings::KeyAt>
CRunFindings::KeysOfProgram(const SystemPlan& plan, const std::string& text, bool bSetup) const {
    VariantKeys keys = GetVariantKeys(VariantOf(plan));
    VariantSetup setup = GetVariantSetup(plan.settings, VariantOf(plan));
    std::vector<std::string> names;
    if (bSetup) {
        // An ARM64 system's own keys stand in for the variant's it sets.
        bool bArm64 = plan.pSpec->nMachine == kImageFileMachineArm64;
        // Path and program key are chosen separately: an ARM64 system that sets only its own
        // program key is reported at that key and at the variant's folder key.
        const char* pszPath = bArm64 && plan.settings.SetupVistaARM64Path[0] != '\0'
                                  ? kArm64PathKey
                                  : keys.path.pszName;
        const char* pszExe =
            bArm64 && plan.settings.SetupVistaARM64Exe[0] != '\0' ? kArm64ExeKey : keys.exe.pszName;
        for (const char* pszKey : {pszPath, pszExe}) {
            if (m_file.LineOf(pszKey) != 0)
                names.push_back(pszKey);
        }
        // With neither key in the file, the program key is named all the same, so the reader
        // learns which key to set.
        if (names.empty())
            names.push_back(pszExe);
    } else {
        // The same text may stand in several entries, and each of them is reported. The comparison
        // is exact, so the text must be the one from the settings.
        for (int i = 0; i < kAnotherAPCount; ++i) {
            if (text == setup.companions[i])
                names.push_back(keys.companions.pszStem + std::to_string(i));
        }
    }
    std::vector<KeyAt> found;
    for (const std::string& name : names)
        found.push_back({m_file.Spelt(name), m_file.LineOf(name)});
    if (found.empty())
        found.push_back({"", 0});
    return found;
}

// The finding at each key concerned.
void CRunFindings::AddAtKeys(const char* pszCode, const std::vector<KeyAt>& keys,
                             const std::string& message, const SystemPlan& plan,
                             const std::string& subject) {
    // Key and line are part of a finding's identity in the list, so two keys give two findings,
    // while the same key on two systems gives one with both systems.
    for (const KeyAt& at : keys)
        m_list.Add(pszCode, at.key, at.nLine, message, &plan, subject);
}

CRunFindings::Unseen CRunFindings::WhyUnseen(const std::string& path) {
    // This test must come first. The wider view takes an unreadable folder as holding whatever is
    // looked for, so for a long path below one the second test could claim that the file is in the
    // package, which nobody knows.
    if (m_beyond.IsUnreadable(path))
        return Unseen::Unreadable;
    // Both conditions are needed: a long path alone does not show that the file exists, and a file
    // on a short path was not hidden by the limit.
    if (path.size() > kAnsiPathLimit &&
        m_beyond.GetFileAttributesA(path.c_str()) == SimFiles::kFileAttributeNormal)
        return Unseen::PastAnsiLimit;
    return Unseen::No;
}

// The finding of a program the launcher did not find, could not start
// or open: the cause where the check knows a better one.
void CRunFindings::AddUnseen(Unseen why, const char* pszCode, const std::vector<KeyAt>& keys,
                             const std::string& name, const std::string& path, bool bHotfix,
                             const std::string& message, const SystemPlan& plan) {
    // The caller's code and message are used only when no better cause is known. A hotfix package
    // and a program differ in the ending alone: the first is skipped silently, the second brings
    // up a message.
    if (why == Unseen::Unreadable)
        AddAtKeys("unreadable-program", keys,
                  name + " lies in a folder or file the check could not read: whether it "
                         "is there, and a program, is not known.",
                  plan, name);
    else if (why == Unseen::PastAnsiLimit)
        AddAtKeys("path-too-long", keys,
                  name + " is in the package, but at " + m_options.root + " its path has " +
                      std::to_string(path.size()) +
                      " characters, more than the 260 the system's calls take: " +
                      (bHotfix ? std::string("it is not opened.") : Shown() + " instead."),
                  plan, name);
    else
        AddAtKeys(pszCode, keys, message, plan, name);
}

void CRunFindings::CheckFinishInstallView(const SystemPlan& plan, const std::string& program) {
    // A 32-bit system has a single view of the registry, and without CheckFinishInstall the
    // launcher does not wait for the value, so neither needs the note.
    if (!plan.pSpec->bX64 || plan.settings.CheckFinishInstall == 0)
        return;
    std::string content;
    m_beyond.Look((plan.folder + "\\" + program).c_str(), false, &content);
    PeHeader header = ReadPeHeader(content);
    // A 32-bit setup program writes to the same 32-bit view that Setup.exe reads, so it is left
    // out. For a file without a readable program header nothing can be said about the view.
    if (header.kind != PeHeader::Kind::Pe || header.nMachine == kImageFileMachineI386)
        return;
    m_list.Add("finish-install-view", m_file.Spelt("CheckFinishInstall"),
               m_file.LineOf("CheckFinishInstall"),
               program + " is an " + MachineName(header.nMachine) +
                   " program: its own write of FinishInstall lands in the 64-bit view of "
                   "HKLM\\SOFTWARE, while the 32-bit Setup.exe reads the 32-bit view "
                   "(SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion). It must write "
                   "there, or open the key with KEY_WOW64_32KEY; else the gate stays closed.",
               &plan, program);
}

// A program file the system refused to start: why, from its header.
void CRunFindings::AddRefused(const SystemPlan& plan, const std::vector<KeyAt>& keys,
                              const std::string& name, const std::string& path) {
    std::string content;
    m_beyond.Look(path.c_str(), false, &content);
    PeHeader header = ReadPeHeader(content);
    const std::string shown = Shown() + " instead.";
    const SystemSpec& system = *plan.pSpec;
    // The header is judged from the coarsest fault to the finest. The first three kinds have no
    // usable machine or version, so they return at once, and only a complete header reaches the
    // tests below.
    switch (header.kind) {
    case PeHeader::Kind::NotImage:
        AddAtKeys("not-a-program", keys, name + " is not a program image: " + shown, plan, name);
        return;
    case PeHeader::Kind::Truncated:
        AddAtKeys("not-a-program", keys,
                  name +
                      " is cut short: its program header lies past the end of the "
                      "file, so no system starts it (a copy that did not finish?): " +
                      shown,
                  plan, name);
        return;
    case PeHeader::Kind::NotPe:
        AddAtKeys("not-a-program", keys,
                  name +
                      " begins as a program does but has no Windows program header "
                      "(a DOS program, or a damaged file): " +
                      shown,
                  plan, name);
        return;
    case PeHeader::Kind::Pe:
        break;
    }
    // The machine is tested before the version: a program for the wrong machine does not start,
    // whatever version it asks for.
    std::vector<uint16_t> machines = MachinesOf(system);
    if (std::find(machines.begin(), machines.end(), header.nMachine) == machines.end()) {
        std::string machine = MachineName(header.nMachine);
        std::string why;
        // The order of the tests picks the reason. An ARM64 program on a 32-bit system is reported
        // for the 32-bit system, and on an x64 one for being ARM64. What is left for the last case
        // is an x64 program on a 64-bit system that does not list x64, which is Windows 10 on ARM.
        if (header.nMachine != kImageFileMachineAmd64 && header.nMachine != kImageFileMachineArm64)
            why = "a program for " + machine + ", which no system checked starts";
        else if (!system.bX64)
            why = "an " + machine + " program, which 32-bit systems do not start";
        else if (header.nMachine == kImageFileMachineArm64)
            why = "an ARM64 program, which x64 systems do not start";
        else
            why = "an x64 program, which Windows 10 on ARM does not start (x64 programs "
                  "run on ARM64 from Windows 11 on)";
        // The reason is part of the subject because the list merges equal subjects and keeps the
        // first message. With the name alone, an x64 program refused by 32-bit Windows and by
        // Windows 10 on ARM would give one finding with the first reason for both.
        AddAtKeys("wrong-machine", keys,
                  name + " is " + why +
                      ": the system answers \"not a valid Win32 "
                      "application\", and " +
                      shown,
                  plan, name + '\n' + why);
        return;
    }
    // The version is the cause by elimination, as the header is whole and the machine fits. Major
    // 6 and minor 1 read as "6.1".
    std::string version =
        std::to_string(header.nSubsystemMajor) + "." + std::to_string(header.nSubsystemMinor);
    AddAtKeys("needs-newer-windows", keys,
              name + " asks for Windows " + version +
                  " or later (the subsystem version in its header): older systems answer "
                  "\"not a valid Win32 application\", and " +
                  shown,
              plan, name);
}

bool OpenedOnSomeSystem(const std::vector<SystemPlan>& plans, const std::string& entry) {
    for (const SystemPlan& plan : plans) {
        std::string path = plan.folder + "\\" + entry;
        for (const PlanEvent& e : plan.events) {
            // An nA other than 0 means that the package was opened. One system is enough, and with
            // no plans the answer is false. The event holds the full path, so the entry is
            // compared with the folder in front, letter for letter.
            if (e.kind == RunEventKind::Hotfix && e.nA != 0 && e.text && *e.text == path)
                return true;
        }
    }
    return false;
}
