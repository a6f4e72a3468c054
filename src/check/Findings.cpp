#include "check/Findings.h"

#include "device/RemovalHelper.h"

#include "app/LauncherApp.h"
#include "app/OsVariant.h"
#include "app/ProgramText.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/PeImage.h"
#include "platform/sim/SimMachine.h"
#include "platform/sim/SimPath.h"
#include "settings/SettingKeys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace {
const std::vector<FindingKind> kKinds = {
    {"not-plain-text", Severity::Error,
     "Setting.ini holds NUL or control bytes, or is big-endian UTF-16: not text the system's "
     "reader reads"},
    {"not-in-code-page", Severity::Error,
     "the --root path, or the name of a program or hotfix package, has characters that code "
     "page 1252 lacks: the launcher sees each as '?', so it finds nothing under that name"},
    {"settings-path-too-long", Severity::Error,
     "Setting.ini's path at the --root path is longer than the 260 characters the system's "
     "reader takes: no key is read"},
    {"missing-program", Severity::Error,
     "a program or hotfix package named for a system is not in the package folder"},
    {"not-a-program", Severity::Error, "a program text names a file that is not a program image"},
    {"wrong-machine", Severity::Error,
     "a program built for a machine the system does not run: x64 or ARM64 on a 32-bit system, "
     "ARM64 on x64, x64 on Windows 10 on ARM; it fails to start there"},
    {"needs-newer-windows", Severity::Error,
     "a program whose header asks for a later Windows version (its subsystem version) than the "
     "system's: it fails to start there"},
    {"folder-as-package", Severity::Error, "a hotfix package entry names a folder"},
    {"unreadable-program", Severity::Error,
     "a program or hotfix package named for a system lies in a folder or file the check could "
     "not read: whether it is there, and a program, is not known"},
    {"too-long", Severity::Error,
     "a path or command line does not fit 511 characters at the --root path: refused at run "
     "time"},
    {"path-too-long", Severity::Error,
     "a program's path at the --root path is longer than the 260 characters the system's calls "
     "take: the file is in the package, but the launcher cannot start or open it"},
    {"utf8-mark", Severity::Warning,
     "Setting.ini starts with a UTF-8 byte-order mark, which no system understands: its bytes "
     "belong to line 1"},
    {"unreadable", Severity::Warning,
     "a folder or file of the package that the check could not read (permission denied, for "
     "one): its files or its content were not looked at"},
    {"repeated-section", Severity::Warning,
     "a section that came before: the system reads only the first section of a name"},
    {"non-ascii", Severity::Warning,
     "bytes outside ASCII, read in the code page of each user's system"},
    {"no-const-section", Severity::Warning,
     "no [Const] section: the launcher reads only [Const], so every key takes its default"},
    {"other-section", Severity::Warning, "a key outside [Const], which the launcher never reads"},
    {"unknown-key", Severity::Warning,
     "a key the launcher does not read (with the closest known key)"},
    {"duplicate-key", Severity::Warning, "a key set twice: the first value counts"},
    {"unreadable-line", Severity::Warning,
     "a line of [Const] that is neither key=value nor a ';' comment"},
    {"text-cut", Severity::Warning, "a text over 255 characters, cut to its first 255"},
    {"not-a-number", Severity::Warning,
     "a number key whose value is not a plain whole number, with what the launcher reads"},
    {"count-too-large", Severity::Warning,
     "DeviceIDNum above 10 or AnotherAPNum above 5: the excess is ignored"},
    {"empty-prefix", Severity::Warning,
     "DeviceIDNum names an empty or missing DevDrvID prefix, which matches no device"},
    {"empty-entry", Severity::Warning,
     "AnotherAPNum names an index that no system has an entry for"},
    {"entry-beyond-count", Severity::Warning,
     "an indexed key beyond its count or its table: never read"},
    {"removal-without-prefixes", Severity::Warning,
     "DelAudioRegKey with no DevDrvID prefix: nothing is removed"},
    {"removal-needs-64-bit", Severity::Warning,
     "the package asks for device removal and has no Setup64.exe: 64-bit Windows refuses the "
     "removal to the 32-bit Setup.exe, so it is skipped there"},
    {"program-text-split", Severity::Warning,
     "a program text that names no file as a whole: read as a program with arguments, or "
     "completed with .exe"},
    {"outside-package", Severity::Error,
     "a program key whose path leads out of the package folder ('..' above it, a rooted path, a "
     "drive, a server, a device or a stream): it is never started"},
    {"timer-without-hotfix", Severity::Warning,
     "EnableTimer with no hotfix package in any system's list: the timer never runs"},
    {"gate-without-effect", Severity::Warning,
     "CheckFinishInstall with nothing behind the gate (no MustRePlugin, no companion entries)"},
    {"replug-twice", Severity::Warning,
     "MustRePlugin where the device check can already have asked for a re-plug"},
    {"msu-on-xp", Severity::Warning,
     "a .msu hotfix package listed for XP, which has no installer for such packages"},
    {"no-settings-file", Severity::Note, "no Setting.ini: every key takes its default"},
    {"unicode-text", Severity::Note,
     "Setting.ini is UTF-16 LE text with its byte-order mark: every system reads it, in its "
     "ANSI code page"},
    {"no-setup-program", Severity::Note,
     "a system without a driver setup program: the NoSetupPath message is shown"},
    {"hotfix-skipped-on-vista-sp1", Severity::Note, "a hotfix package, skipped on Vista SP1"},
    {"hotfix-skipped-on-7-sp1", Severity::Note,
     "a hotfix package of a Vista list, skipped on Windows 7 SP1, which reports \"Service Pack "
     "1\" on 6.1"},
    {"arm64-runs-x64-setup", Severity::Note,
     "no ARM64 driver setup program: ARM64 systems take the x64 one, which Windows 11 runs "
     "(its kernel drivers do not load unless it installs ARM64 ones) and Windows 10 does not "
     "start"},
    {"wait-timer-minimum", Severity::Note, "WaitTimer below 10: the timer ticks every 10 ms"},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A key of Setting.ini as the launcher may read it.
struct KnownKey {
    std::string name;
    bool bNumber = false;
    // For an entry of a table: its stem, index and the table's room.
    std::string stem;
    int nIndex = -1;
    int nRoom = 0;
};

std::vector<KnownKey> AllKeys() {
    std::vector<KnownKey> keys;
    auto number = [&](const char* psz) { keys.push_back({psz, true, "", -1, 0}); };
    auto text = [&](const char* psz) { keys.push_back({psz, false, "", -1, 0}); };
    auto table = [&](const char* pszStem, int nRoom) {
        for (int i = 0; i < nRoom; ++i)
            keys.push_back({pszStem + std::to_string(i), false, pszStem, i, nRoom});
    };
    number(kDeviceIDNumKey);
    table(kDevDrvIDStem, kDevDrvIDCount);
    for (const TextKey& key : kSetupTextKeys)
        text(key.pszName);
    number(kSilenceModeKey);
    for (const IntKey& key : kSwitchKeys)
        number(key.pszName);
    for (const TableKey& key : kCompanionKeys)
        table(key.pszStem, kAnotherAPCount);
    for (const TextKey& key : kMessageTextKeys)
        text(key.pszName);
    for (const IntKey& key : kLateSwitchKeys)
        number(key.pszName);
    return keys;
}

// How often each letter, digit and other byte occurs in a lower-case name.
using Letters = std::array<uint16_t, 37>;
Letters CountLetters(const std::string& name) {
    Letters counts = {};
    for (char c : name) {
        size_t n = c >= 'a' && c <= 'z'   ? static_cast<size_t>(c - 'a')
                   : c >= '0' && c <= '9' ? 26 + static_cast<size_t>(c - '0')
                                          : 36;
        if (counts[n] < UINT16_MAX)
            ++counts[n];
    }
    return counts;
}

// No fewer edits than this turn one name into the other: each letter one
// has more of must be deleted or changed, each it has fewer of inserted or
// changed.
size_t LetterGap(const Letters& a, const Letters& b) {
    size_t nMore = 0, nFewer = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] > b[i])
            nMore += a[i] - b[i];
        else
            nFewer += b[i] - a[i];
    }
    return std::max(nMore, nFewer);
}

// The edit distance of a and b when it is at most nLimit, nLimit + 1 when it
// is more: only the band of cells within nLimit of the diagonal counts, and
// a row with no cell within nLimit ends the count.
size_t EditDistanceWithin(const std::string& a, const std::string& b, size_t nLimit,
                          std::vector<size_t>& row) {
    const size_t nFar = nLimit + 1;
    size_t nGap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (nGap > nLimit)
        return nFar;
    row.resize(b.size() + 2);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = std::min(j, nFar);
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t nFrom = i > nLimit ? i - nLimit : 1;
        size_t nTo = std::min(b.size(), i + nLimit);
        size_t diagonal = row[nFrom - 1];
        row[nFrom - 1] = nFrom == 1 ? std::min(i, nFar) : nFar;
        size_t nRowLeast = row[nFrom - 1];
        for (size_t j = nFrom; j <= nTo; ++j) {
            size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1]), nFar});
            diagonal = above;
            nRowLeast = std::min(nRowLeast, row[j]);
        }
        row[nTo + 1] = nFar;
        if (nRowLeast > nLimit)
            return nFar;
    }
    return row[b.size()];
}

// How many edits away a misspelling of the key may be to suggest it.
size_t SuggestionReach(const std::string& key) {
    return std::max<size_t>(2, key.size() / 4);
}

bool IsPlainNumber(std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size() || s.size() - i > 10)
        return false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// The package's files as the system's calls would see them without the
// 260-character limit of the ANSI calls, and with every folder or file the
// check could not read taken as holding whatever is looked for there: what
// the launcher might have found, had the limit or the author's permissions
// not stood in the way.
class CFilesBeyondLimits : public SimFiles {
  public:
    CFilesBeyondLimits(const PackageFolder& package, const std::string& root) {
        for (const auto& file : package.files)
            Write(root + "\\" + file.first, file.second);
        for (const UnreadableEntry& entry : package.unreadable) {
            if (std::optional<std::string> key = ResolvePath(root + "\\" + entry.name, 0))
                m_unreadable.push_back(*key);
        }
    }
    uint32_t GetFileAttributesA(const char* pszPath) override {
        if (IsUnreadable(pszPath))
            return kFileAttributeNormal;
        return AttributesOf(Look(pszPath, false));
    }
    // The path is, or lies in, a folder or file the check could not read.
    bool IsUnreadable(const std::string& path) const {
        std::optional<std::string> key = ResolvePath(path, 0);
        for (const std::string& unreadable : m_unreadable) {
            if (key && key->compare(0, unreadable.size(), unreadable) == 0 &&
                (key->size() == unreadable.size() || (*key)[unreadable.size()] == '\\'))
                return true;
        }
        return false;
    }

  private:
    std::vector<std::string> m_unreadable; // resolved paths
};

struct KeyLine {
    std::string name; // as written
    std::string value;
    size_t nLine;
};

class CFindings {
  public:
    CFindings(const PackageFolder& package, const std::vector<SystemPlan>& plans,
              const CheckOptions& options)
        : m_package(package), m_plans(plans), m_options(options), m_keys(AllKeys()),
          m_beyond(package, options.root) {
        for (const KnownKey& key : m_keys) {
            m_lowerKeys.push_back(Lower(key.name));
            m_keyLetters.push_back(CountLetters(m_lowerKeys.back()));
            m_known.emplace(m_lowerKeys.back(), &key);
        }
    }

    std::vector<Finding> Find() {
        for (const UnreadableEntry& entry : m_package.unreadable)
            Add("unreadable", "", 0,
                entry.name + (entry.bFolder ? " is a folder that" : "") + " could not be read (" +
                    entry.reason + "): the check did not look at " +
                    (entry.bFolder ? "the files in it."
                     : m_package.bSettingsUnreadable && entry.name == m_package.settingsName
                         ? "its content, and took every key at its default, as the launcher "
                           "does with a file it cannot read."
                         : "its content."));
        CheckCodePage();
        CheckFile();
        CheckPrograms();
        CheckSettings();
        std::stable_sort(m_found.begin(), m_found.end(), [](const Finding& a, const Finding& b) {
            if (a.severity != b.severity)
                return a.severity < b.severity;
            return a.nLine < b.nLine;
        });
        return m_found;
    }

  private:
    // Adds the finding. A finding of a system's run adds its system to the
    // same finding of another system (by code, key, line and the program
    // text concerned, never by its words): each system once, in the order of
    // the plans.
    void Add(const char* pszCode, const std::string& key, size_t nLine, std::string message,
             const SystemPlan* pPlan = nullptr, const std::string& subject = std::string()) {
        std::string identity =
            std::string(pszCode) + '\n' + key + '\n' + std::to_string(nLine) + '\n' + subject;
        auto found = pPlan != nullptr ? m_index.find(identity) : m_index.end();
        if (found != m_index.end()) {
            Finding& f = m_found[found->second];
            if (pPlan != nullptr && !f.systems.empty() &&
                std::find(f.systems.begin(), f.systems.end(), pPlan->pSpec->pszId) ==
                    f.systems.end())
                f.systems.push_back(pPlan->pSpec->pszId);
            return;
        }
        Severity severity = Severity::Error;
        for (const FindingKind& kind : kKinds) {
            if (std::strcmp(kind.pszCode, pszCode) == 0)
                severity = kind.severity;
        }
        Finding f{pszCode, severity, key, nLine, {}, std::move(message)};
        if (pPlan != nullptr)
            f.systems.push_back(pPlan->pSpec->pszId);
        if (pPlan != nullptr)
            m_index.emplace(std::move(identity), m_found.size());
        m_found.push_back(std::move(f));
    }

    // The line of a key's first appearance in [Const], 0 when absent.
    size_t LineOf(const std::string& key) const {
        auto found = m_first.find(Lower(key));
        return found == m_first.end() ? 0 : found->second.nLine;
    }
    std::optional<std::string> ValueOf(const std::string& key) const {
        auto found = m_first.find(Lower(key));
        if (found == m_first.end())
            return std::nullopt;
        return found->second.value;
    }
    // The key's spelling in the file, or its own.
    std::string Spelt(const std::string& key) const {
        auto found = m_first.find(Lower(key));
        return found == m_first.end() ? key : found->second.name;
    }

    const KnownKey* Known(const std::string& name) const {
        auto found = m_known.find(Lower(name));
        return found == m_known.end() ? nullptr : found->second;
    }

    // Names the system's ANSI calls cannot spell: the launcher is told them
    // with '?' in place of each character the code page lacks.
    void CheckCodePage() {
        if (m_options.nRootNotInCodePage != 0)
            Add("not-in-code-page", "", 0,
                "The --root path has " + std::to_string(m_options.nRootNotInCodePage) +
                    " character(s) that code page 1252 lacks: the launcher is told its folder "
                    "is " +
                    m_options.root +
                    " ('?', or a look-alike letter, for each), which names no folder, so it "
                    "reads no Setting.ini and starts no program there.");
        for (const std::string& name : m_package.notInCodePage)
            Add("not-in-code-page", "", 0,
                name + " has characters that code page 1252 lacks (shown as '?'): no "
                       "Setting.ini text can name it, so the launcher never starts or opens it.");
    }

    void CheckFile() {
        if (!m_package.bSettingsFound) {
            Add("no-settings-file", "", 0,
                "The package has no Setting.ini: every key takes its "
                "default.");
            return;
        }
        if (m_package.bSettingsUnreadable)
            return; // said by its unreadable finding
        if (CheckEncoding())
            return;
        const std::string& text = m_text;
        // Line by line, the byte-order mark aside.
        bool bBom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
        size_t nLine = 1;
        size_t nControlLine = 0, nNonAsciiLine = 0, nNonAsciiLines = 0, nLastNonAscii = 0;
        for (size_t i = bBom ? 3 : 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                ++nLine;
                continue;
            }
            if (c < 0x20 && c != '\t' && c != '\r' && nControlLine == 0)
                nControlLine = nLine;
            if (c >= 0x80 && nLastNonAscii != nLine) {
                nLastNonAscii = nLine;
                ++nNonAsciiLines;
                if (nNonAsciiLine == 0)
                    nNonAsciiLine = nLine;
            }
        }
        if (nControlLine != 0)
            Add("not-plain-text", "", nControlLine,
                "Setting.ini is not plain text: line " + std::to_string(nControlLine) +
                    " holds a NUL or control byte, where the system's reader may stop or read "
                    "other keys than you wrote.");
        if (bBom)
            CheckUtf8Mark(text);
        if (nNonAsciiLines != 0)
            Add("non-ascii", "", nNonAsciiLine,
                std::to_string(nNonAsciiLines) +
                    " line(s) hold bytes outside ASCII, which each system reads in its own "
                    "code page; the first is line " +
                    std::to_string(nNonAsciiLine) + ".");

        bool bConst = false;
        std::map<std::string, size_t> sections;
        IniScan(text, [&](const IniLine& line) {
            bool bInConst = Lower(line.section) == "const";
            if (line.kind == IniLine::Kind::Section)
                sections.emplace(Lower(line.section), line.nLine);
            if (line.bRepeatedSection) {
                if (line.kind == IniLine::Kind::Section)
                    AddRepeatedSection(line, sections[Lower(line.section)]);
                m_sawSection = true;
                return;
            }
            switch (line.kind) {
            case IniLine::Kind::Section:
                bConst = bConst || bInConst;
                break;
            case IniLine::Kind::Key:
                if (bInConst)
                    m_lines.push_back({std::string(line.key), std::string(line.value), line.nLine});
                else
                    Add("other-section", std::string(line.key), line.nLine,
                        std::string(line.key) + " is in " +
                            (line.section.empty() && !m_sawSection
                                 ? std::string("no section")
                                 : "section [" + std::string(line.section) + "]") +
                            "; the launcher reads only [Const].");
                break;
            case IniLine::Kind::Other:
                if (bInConst)
                    Add("unreadable-line", "", line.nLine,
                        "Line " + std::to_string(line.nLine) +
                            " of [Const] is neither key=value nor a ';' comment; the launcher "
                            "ignores it.");
                break;
            default:
                break;
            }
            if (line.kind == IniLine::Kind::Section)
                m_sawSection = true;
        });
        if (!bConst)
            Add("no-const-section", "", 0,
                "Setting.ini has no [Const] section; the launcher reads only [Const], so every "
                "key takes its default.");

        for (const KeyLine& line : m_lines) {
            auto inserted = m_first.emplace(Lower(line.name), line);
            if (!inserted.second) {
                Add("duplicate-key", line.name, line.nLine,
                    line.name + " is set again on line " + std::to_string(line.nLine) +
                        "; the launcher uses the first value, on line " +
                        std::to_string(inserted.first->second.nLine) + ".");
            }
        }
    }

    // How the systems read the file's encoding; true when they read no text
    // of it. m_text is the file as the system's reader sees it.
    bool CheckEncoding() {
        const std::string& raw = m_package.settings;
        m_text = IniDecode(raw);
        if (raw.compare(0, 2, "\xFE\xFF") == 0) {
            Add("not-plain-text", "", 1,
                "Setting.ini is big-endian UTF-16 text, which no system reads: every key takes "
                "its default. Save it as ANSI text, or as Unicode (UTF-16 LE).");
            return true;
        }
        if (IniIsUnicode(raw))
            Add("unicode-text", "", 1,
                "Setting.ini is Unicode (UTF-16 LE with its byte-order mark): every system, XP "
                "and Vista alike, reads it and converts the values to the user's ANSI code page, "
                "where a character the code page lacks becomes '?'.");
        // Whether the system's reader takes the path at all.
        std::string path = m_options.root + "\\" + m_package.settingsName;
        // A root the code page cannot spell fails too, for its '?': that has
        // a finding of its own.
        if (!ResolvePath(path, kAnsiPathLimit) && path.size() >= kAnsiPathLimit) {
            Add("settings-path-too-long", "", 0,
                "At " + m_options.root + " the path of Setting.ini has " +
                    std::to_string(path.size()) +
                    " characters, more than the 260 the system's reader takes: no system reads "
                    "it, and every key takes its default.");
        }
        return false;
    }

    void CheckUtf8Mark(const std::string& text) {
        size_t nEnd = text.find_first_of("\r\n");
        std::string first =
            text.substr(3, nEnd == std::string::npos ? std::string::npos : nEnd - 3);
        size_t nStart = first.find_first_not_of(" \t");
        bool bSection = nStart != std::string::npos && first[nStart] == '[';
        Add("utf8-mark", "", 1,
            std::string("Setting.ini starts with a UTF-8 byte-order mark, which no system "
                        "understands: on XP and Vista alike its bytes belong to line 1") +
                (bSection ? ", so line 1 is no section header and the keys below it are read as "
                            "keys of no section"
                          : "") +
                ". Save the file as ANSI text (Wine skips the mark: a run under Wine differs).");
    }

    void AddRepeatedSection(const IniLine& line, size_t nFirst) {
        Add("repeated-section", "", line.nLine,
            "[" + std::string(line.section) + "] on line " + std::to_string(line.nLine) +
                " repeats the section of line " + std::to_string(nFirst) +
                "; the system reads only the first, so every key below line " +
                std::to_string(line.nLine) + " up to the next section is never read.");
    }

    void CheckSettings() {
        const LauncherSettings* pSettings = m_plans.empty() ? nullptr : &m_plans.front().settings;
        for (const auto& entry : m_first) {
            const KeyLine& line = entry.second;
            const KnownKey* pKey = Known(line.name);
            if (pKey == nullptr) {
                CheckUnknown(line);
                continue;
            }
            if (line.value.size() >= 256)
                Add("text-cut", line.name, line.nLine,
                    "The value of " + line.name + " has " + std::to_string(line.value.size()) +
                        " characters; the launcher keeps only the first 255.");
            if (pKey->bNumber && !IsPlainNumber(line.value)) {
                std::string cut = line.value.substr(0, 255);
                Add("not-a-number", line.name, line.nLine,
                    line.name + "=" + cut.substr(0, 40) + (cut.size() > 40 ? "..." : "") +
                        " is not a plain whole number; the launcher reads it as " +
                        std::to_string(TextToInt(cut.c_str())) + ".");
            }
            if (pKey->nIndex >= 0 && pSettings != nullptr) {
                int32_t nCount =
                    pKey->stem == kDevDrvIDStem ? pSettings->DeviceIDNum : pSettings->AnotherAPNum;
                const char* pszCountKey =
                    pKey->stem == kDevDrvIDStem ? kDeviceIDNumKey : kAnotherAPNumKey;
                if (pKey->nIndex >= nCount)
                    Add("entry-beyond-count", line.name, line.nLine,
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
    void CheckRemovalHelper(const LauncherSettings& s) {
        bool bPrefix = false;
        for (int i = 0; i < s.DeviceIDNum && i < kDevDrvIDCount; ++i)
            bPrefix = bPrefix || s.DevDrvID[i][0] != '\0';
        if (!bPrefix || (s.DelAudioRegKey == 0 && s.EnableXPAudioClass == 0))
            return;
        for (const auto& file : m_package.files) {
            if (Lower(file.first) == Lower(kRemovalHelperName))
                return;
        }
        std::string key = s.DelAudioRegKey != 0 ? "DelAudioRegKey" : "EnableXPAudioClass";
        std::string message =
            Spelt(key) + " asks for device entries to be removed, and the package has no " +
            kRemovalHelperName +
            ": 64-bit Windows refuses the removal to the 32-bit Setup.exe, so there it is "
            "skipped and the run ends with 1627. Ship the 64-bit build of this Setup.exe "
            "beside it as " +
            kRemovalHelperName + ".";
        bool bAdded = false;
        for (const SystemPlan& plan : m_plans) {
            if (plan.pSpec->bX64) {
                Add("removal-needs-64-bit", Spelt(key), LineOf(key), message, &plan);
                bAdded = true;
            }
        }
        // No 64-bit system was checked, but the package will meet one.
        if (!bAdded)
            Add("removal-needs-64-bit", Spelt(key), LineOf(key), message);
    }

    // The launcher's own decision: the text, taken from the package folder,
    // names no program of the package, and a part of it leads out.
    bool LeavesPackageFolder(const std::string& text) {
        PackageProgram program = {};
        return FindPackageProgram(m_beyond, m_options.root.c_str(), text.c_str(), program) ==
               ProgramLookup::OutsidePackage;
    }

    void AddOutside(const std::string& key, const std::string& text) {
        Add("outside-package", Spelt(key), LineOf(key),
            Spelt(key) + "=" + text + ": " + RunReasonText(RunReason::OutsidePackage) +
                ", so it is never started.");
    }

    void CheckArm64(const LauncherSettings& s) {
        // A key left empty keeps the x64 program's text.
        VariantSetup x64 = GetVariantSetup(s, OsVariant::Vista_x64);
        std::string path = s.SetupVistaARM64Path[0] != '\0' ? s.SetupVistaARM64Path : x64.pszPath;
        std::string exe = s.SetupVistaARM64Exe[0] != '\0' ? s.SetupVistaARM64Exe : x64.pszExe;
        bool bPath = s.SetupVistaARM64Path[0] != '\0' && LeavesPackage(path.c_str());
        if (bPath)
            AddOutside(kArm64PathKey, s.SetupVistaARM64Path);
        if (s.SetupVistaARM64Exe[0] != '\0' && !bPath && LeavesPackageFolder(path + "\\" + exe))
            AddOutside(kArm64ExeKey, s.SetupVistaARM64Exe);
    }

    // Every program key, as the launcher read it, whose text leads out of
    // the package folder.
    void CheckOutside(const LauncherSettings& s) {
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
                if (bPackage ? LeavesPackage(pszEntry) : LeavesPackageFolder(pszEntry))
                    add(keys.companions.pszStem + std::to_string(i), pszEntry);
            }
        }
    }

    void CheckUnknown(const KeyLine& line) {
        // An index past a table's room: a key of the file, but never read.
        for (const char* pszStem :
             {kDevDrvIDStem, kCompanionKeys[0].pszStem, kCompanionKeys[1].pszStem,
              kCompanionKeys[2].pszStem, kCompanionKeys[3].pszStem}) {
            std::string stem = Lower(pszStem);
            std::string name = Lower(line.name);
            if (name.compare(0, stem.size(), stem) == 0 && name.size() > stem.size() &&
                IsPlainNumber(name.substr(stem.size())) && name[stem.size()] != '+' &&
                name[stem.size()] != '-' && name[stem.size()] != '0') {
                int nRoom = stem == Lower(kDevDrvIDStem) ? kDevDrvIDCount : kAnotherAPCount;
                Add("entry-beyond-count", line.name, line.nLine,
                    line.name + " is never read: the launcher has room for " +
                        std::to_string(nRoom) + " " + pszStem + " entries, 0 to " +
                        std::to_string(nRoom - 1) + ".");
                return;
            }
        }
        // The closest known key within its own reach: a count that leaves
        // the reach stops, so long names cost no more than short ones.
        std::string lower = Lower(line.name);
        Letters letters = CountLetters(lower);
        const KnownKey* pBest = nullptr;
        size_t nBest = SIZE_MAX;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            const std::string& known = m_lowerKeys[i];
            size_t nReach = SuggestionReach(known);
            size_t nLengthGap = lower.size() > known.size() ? lower.size() - known.size()
                                                            : known.size() - lower.size();
            if (nLengthGap > nReach || LetterGap(letters, m_keyLetters[i]) > nReach)
                continue;
            size_t n = EditDistanceWithin(lower, known, nReach, m_row);
            if (n <= nReach && n < nBest) {
                nBest = n;
                pBest = &m_keys[i];
            }
        }
        std::string message = line.name + " is not a key the launcher reads";
        if (!line.name.empty() && (line.name[0] == '#' || line.name.compare(0, 2, "//") == 0))
            message += "; the system's reader knows only ';' comments.";
        else if (pBest != nullptr)
            message += "; did you mean " + pBest->name + "?";
        else
            message += ".";
        Add("unknown-key", line.name, line.nLine, message);
    }

    void CheckCounts(const LauncherSettings& s) {
        std::optional<std::string> deviceCount = ValueOf(kDeviceIDNumKey);
        if (deviceCount && TextToInt(deviceCount->substr(0, 255).c_str()) > kDevDrvIDCount)
            Add("count-too-large", Spelt(kDeviceIDNumKey), LineOf(kDeviceIDNumKey),
                Spelt(kDeviceIDNumKey) + "=" + *deviceCount +
                    " names more than the 10 DevDrvID entries there is room for; the launcher "
                    "reads DevDrvID0 to DevDrvID9.");
        std::optional<std::string> apCount = ValueOf(kAnotherAPNumKey);
        if (apCount && TextToInt(apCount->substr(0, 255).c_str()) > kAnotherAPCount)
            Add("count-too-large", Spelt(kAnotherAPNumKey), LineOf(kAnotherAPNumKey),
                Spelt(kAnotherAPNumKey) + "=" + *apCount +
                    " names more than the 5 entries per system there is room for; the launcher "
                    "handles entries 0 to 4.");
        // Each empty prefix at its line; the missing ones together.
        std::string missing;
        for (int i = 0; i < s.DeviceIDNum; ++i) {
            if (s.DevDrvID[i][0] != '\0')
                continue;
            std::string key = std::string(kDevDrvIDStem) + std::to_string(i);
            if (ValueOf(key))
                Add("empty-prefix", Spelt(key), LineOf(key),
                    key + " is empty; an empty prefix matches no device.");
            else
                missing += (missing.empty() ? "" : ", ") + key;
        }
        if (!missing.empty())
            Add("empty-prefix", Spelt(kDeviceIDNumKey), LineOf(kDeviceIDNumKey),
                std::string(kDeviceIDNumKey) + " names " + std::to_string(s.DeviceIDNum) +
                    " prefixes, but there is no " + missing +
                    "; an empty prefix matches no device.");
        for (int i = 0; i < s.AnotherAPNum; ++i) {
            bool bAny = false;
            for (const TableKey& key : kCompanionKeys)
                bAny = bAny || (s.*key.table)[i][0] != '\0';
            if (!bAny)
                Add("empty-entry", kAnotherAPNumKey, LineOf(kAnotherAPNumKey),
                    std::string(kAnotherAPNumKey) + " is " + std::to_string(s.AnotherAPNum) +
                        ", but no system has an entry " + std::to_string(i) + " (AnotherAP...Exe" +
                        std::to_string(i) + ").");
        }
        if (s.DelAudioRegKey != 0 && s.DeviceIDNum <= 0)
            Add("removal-without-prefixes", "DelAudioRegKey", LineOf("DelAudioRegKey"),
                "DelAudioRegKey asks for stale device entries to be removed, but DeviceIDNum "
                "names no DevDrvID prefix: nothing is ever removed.");
    }

    void CheckSwitches(const LauncherSettings& s) {
        bool bHotfix = false;
        bool bEntries = false;
        for (int i = 0; i < s.AnotherAPNum; ++i) {
            for (size_t v = 0; v < CountOf(kCompanionKeys); ++v) {
                const char* pszEntry = (s.*kCompanionKeys[v].table)[i];
                if (pszEntry[0] == '\0')
                    continue;
                bEntries = true;
                if (!HasExtension(pszEntry, '.', ".msu"))
                    continue;
                bHotfix = true;
                std::string key = kCompanionKeys[v].pszStem + std::to_string(i);
                bool bXp = static_cast<OsVariant>(v) == OsVariant::XP_x64 ||
                           static_cast<OsVariant>(v) == OsVariant::XP_x86;
                if (bXp)
                    Add("msu-on-xp", Spelt(key), LineOf(key),
                        std::string(pszEntry) +
                            " is a .msu hotfix package for an XP system: XP has no installer "
                            "for .msu packages, so opening it fails there.");
                else
                    Add("hotfix-skipped-on-vista-sp1", Spelt(key), LineOf(key),
                        std::string(pszEntry) +
                            (OpenedOnSomeSystem(pszEntry)
                                 ? " is a hotfix package: it is opened on Vista, but skipped on "
                                   "Vista SP1."
                                 : " is a hotfix package: Vista SP1 skips it, and no system "
                                   "checked opens it (the other findings at this key say why)."));
                if (!bXp)
                    Add("hotfix-skipped-on-7-sp1", Spelt(key), LineOf(key),
                        std::string(pszEntry) +
                            " is a hotfix package: Windows 7 SP1 skips it, since it reports "
                            "\"Service Pack 1\" on version 6.1, as Vista SP1 does.");
            }
        }
        if (s.EnableTimer != 0 && !bHotfix)
            Add("timer-without-hotfix", "EnableTimer", LineOf("EnableTimer"),
                "EnableTimer is on, but no system lists a .msu hotfix package within "
                "AnotherAPNum: the completion dialog's timer never runs.");
        if (s.EnableTimer != 0 && bHotfix && s.WaitTimer < 10)
            Add("wait-timer-minimum", "WaitTimer", LineOf("WaitTimer"),
                "WaitTimer is " + std::to_string(s.WaitTimer) +
                    ": the completion dialog ticks every 10 ms, the shortest period there is.");
        if (s.CheckFinishInstall != 0 && s.MustRePlugin == 0 && !bEntries)
            Add("gate-without-effect", "CheckFinishInstall", LineOf("CheckFinishInstall"),
                "CheckFinishInstall is on, but nothing waits behind the gate: no MustRePlugin "
                "and no companion entries.");
        if (s.MustRePlugin != 0)
            Add("replug-twice", "MustRePlugin", LineOf("MustRePlugin"),
                std::string("MustRePlugin shows RePlugin after the device check, which may "
                            "already have asked for a re-plug: on XP") +
                    (s.EnableAudioClass != 0 ? " and Vista" : "") +
                    " the user may be asked twice.");
    }

    // Whether a run of the check opened the hotfix package entry.
    bool OpenedOnSomeSystem(const std::string& entry) const {
        for (const SystemPlan& plan : m_plans) {
            std::string path = plan.folder + "\\" + entry;
            for (const PlanEvent& e : plan.events) {
                if (e.kind == RunEventKind::Hotfix && e.nA != 0 && e.text && *e.text == path)
                    return true;
            }
        }
        return false;
    }

    struct KeyAt {
        std::string key; // as spelt in the file, or empty
        size_t nLine;
    };

    // The keys that hold a program text of the run's system: the setup
    // program's folder and program keys that the file sets (the program key
    // when it sets neither), or each companion entry with that text.
    std::vector<KeyAt> KeysOfProgram(const SystemPlan& plan, const std::string& text,
                                     bool bSetup) const {
        VariantKeys keys = GetVariantKeys(VariantOf(plan));
        VariantSetup setup = GetVariantSetup(plan.settings, VariantOf(plan));
        std::vector<std::string> names;
        if (bSetup) {
            // An ARM64 system's own keys stand in for the variant's it sets.
            bool bArm64 = plan.pSpec->nMachine == kImageFileMachineArm64;
            const char* pszPath = bArm64 && plan.settings.SetupVistaARM64Path[0] != '\0'
                                      ? kArm64PathKey
                                      : keys.path.pszName;
            const char* pszExe = bArm64 && plan.settings.SetupVistaARM64Exe[0] != '\0'
                                     ? kArm64ExeKey
                                     : keys.exe.pszName;
            for (const char* pszKey : {pszPath, pszExe}) {
                if (LineOf(pszKey) != 0)
                    names.push_back(pszKey);
            }
            if (names.empty())
                names.push_back(pszExe);
        } else {
            for (int i = 0; i < kAnotherAPCount; ++i) {
                if (text == setup.companions[i])
                    names.push_back(keys.companions.pszStem + std::to_string(i));
            }
        }
        std::vector<KeyAt> found;
        for (const std::string& name : names)
            found.push_back({Spelt(name), LineOf(name)});
        if (found.empty())
            found.push_back({"", 0});
        return found;
    }

    // The finding at each key concerned.
    void AddAtKeys(const char* pszCode, const std::vector<KeyAt>& keys, const std::string& message,
                   const SystemPlan& plan, const std::string& subject) {
        for (const KeyAt& at : keys)
            Add(pszCode, at.key, at.nLine, message, &plan, subject);
    }

    // A program the launcher did not find or could not start, looked for
    // again beyond the system's limits: why it may be there after all.
    enum class Unseen { No, PastAnsiLimit, Unreadable };
    Unseen WhyUnseen(const std::string& path) {
        if (m_beyond.IsUnreadable(path))
            return Unseen::Unreadable;
        if (path.size() > kAnsiPathLimit &&
            m_beyond.GetFileAttributesA(path.c_str()) == SimFiles::kFileAttributeNormal)
            return Unseen::PastAnsiLimit;
        return Unseen::No;
    }

    // The finding of a program the launcher did not find, could not start
    // or open: the cause where the check knows a better one.
    void AddUnseen(Unseen why, const char* pszCode, const std::vector<KeyAt>& keys,
                   const std::string& name, const std::string& path, bool bHotfix,
                   const std::string& message, const SystemPlan& plan) {
        if (why == Unseen::Unreadable)
            AddAtKeys("unreadable-program", keys,
                      name + " lies in a folder or file the check could not read: whether it "
                             "is there, and a program, is not known.",
                      plan, name);
        else if (why == Unseen::PastAnsiLimit)
            AddAtKeys(
                "path-too-long", keys,
                name + " is in the package, but at " + m_options.root + " its path has " +
                    std::to_string(path.size()) +
                    " characters, more than the 260 the system's calls take: " +
                    (bHotfix ? "it is not opened." : "\"CreateProcess failed.\" is shown instead."),
                plan, name);
        else
            AddAtKeys(pszCode, keys, message, plan, name);
    }

    void CheckPrograms() {
        for (const SystemPlan& plan : m_plans) {
            // The driver setup program comes before the device check, the
            // companions after it.
            bool bSetup = true;
            for (const PlanEvent& e : plan.events) {
                if (e.kind == RunEventKind::DeviceCheck)
                    bSetup = false;
                if (e.kind == RunEventKind::NotStarted && e.text) {
                    if (e.reason == RunReason::NoSetupProgram) {
                        VariantKeys keys = GetVariantKeys(VariantOf(plan));
                        for (const TextKey* pKey : {&keys.path, &keys.exe}) {
                            if ((plan.settings.*pKey->field)[0] != '\0')
                                continue;
                            Add("no-setup-program", Spelt(pKey->pszName), LineOf(pKey->pszName),
                                plan.variant + " has no driver setup program (" + pKey->pszName +
                                    " is empty): the NoSetupPath message is shown instead.",
                                &plan);
                        }
                        continue;
                    }
                    std::vector<KeyAt> keys = KeysOfProgram(plan, *e.text, bSetup);
                    if (e.reason == RunReason::ProgramNotFound ||
                        e.reason == RunReason::StartRefused) {
                        bool bMissing = e.reason == RunReason::ProgramNotFound;
                        PackageProgram program = {};
                        bool bFound =
                            FindPackageProgram(m_beyond, plan.folder.c_str(), e.text->c_str(),
                                               program) == ProgramLookup::Found;
                        Unseen why = bFound ? WhyUnseen(program.szPath) : Unseen::No;
                        if (!bMissing && why == Unseen::PastAnsiLimit)
                            why = Unseen::No;
                        if (!bMissing && bFound && why == Unseen::No) {
                            AddRefused(plan, keys, *e.text, program.szPath);
                            continue;
                        }
                        AddUnseen(why, bMissing ? "missing-program" : "not-a-program", keys,
                                  *e.text, program.szPath, false,
                                  *e.text +
                                      (bMissing ? " is not in the package folder"
                                                : " is not a program image") +
                                      ": \"CreateProcess failed.\" is shown instead.",
                                  plan);
                    } else if (e.reason == RunReason::OutsidePackage) {
                        // Found at its keys by the launcher's own test
                        // (outside-package).
                        continue;
                    } else if (IsTooLong(e.reason)) {
                        AddAtKeys("too-long", keys,
                                  *e.text + ": " + RunReasonText(e.reason) + " at " +
                                      m_options.root +
                                      ", so it is refused and \"CreateProcess failed.\" is shown.",
                                  plan, *e.text);
                    } else {
                        AddAtKeys("not-a-program", keys,
                                  *e.text + " is not a program image: \"CreateProcess failed.\" "
                                            "is shown instead.",
                                  plan, *e.text);
                    }
                } else if (e.kind == RunEventKind::Start && e.text && e.detail) {
                    std::string whole = "\"" + plan.folder + "\\" + *e.detail + "\"";
                    if (e.text->compare(0, whole.size(), whole) == 0)
                        continue;
                    AddAtKeys("program-text-split", KeysOfProgram(plan, *e.detail, bSetup),
                              SplitMessage(plan, *e.text, *e.detail), plan, *e.detail);
                } else if (e.kind == RunEventKind::Arm64Setup &&
                           e.reason == RunReason::X64SetupOnArm64) {
                    Add("arm64-runs-x64-setup", Spelt(kArm64PathKey), LineOf(kArm64PathKey),
                        std::string("The package has no ARM64 driver setup program (") +
                            kArm64PathKey + ", " + kArm64ExeKey + "): ARM64 systems take the " +
                            plan.variant +
                            " one. Windows 11 on ARM runs an x64 program, but its kernel "
                            "drivers do not load unless it installs ARM64 ones; Windows 10 on "
                            "ARM does not start an x64 program at all.",
                        &plan);
                } else if (e.kind == RunEventKind::Hotfix && e.nA == 0 && e.text) {
                    std::string entry =
                        e.text->substr(std::min(e.text->size(), plan.folder.size() + 1));
                    AddUnseen(WhyUnseen(*e.text), "missing-program",
                              KeysOfProgram(plan, entry, false), entry, *e.text, true,
                              "The hotfix package " + entry + " is not in the package folder.",
                              plan);
                } else if (e.kind == RunEventKind::Skipped && e.text &&
                           e.reason == RunReason::HotfixIsAFolder) {
                    AddAtKeys("folder-as-package", KeysOfProgram(plan, *e.text, false),
                              *e.text + " names a folder, not a hotfix package: it is not opened.",
                              plan, *e.text);
                } else if (e.kind == RunEventKind::Skipped && e.text && IsTooLong(e.reason)) {
                    AddAtKeys("too-long", KeysOfProgram(plan, *e.text, false),
                              *e.text + ": " + RunReasonText(e.reason) + " at " + m_options.root +
                                  ".",
                              plan, *e.text);
                }
            }
        }
        // A finding of every system is no system's own.
        std::set<std::string> all;
        for (const SystemPlan& plan : m_plans)
            all.insert(plan.pSpec->pszId);
        for (Finding& f : m_found) {
            if (all.size() > 1 && std::set<std::string>(f.systems.begin(), f.systems.end()) == all)
                f.systems.clear();
        }
    }

    // A program file the system refused to start: why, from its header.
    void AddRefused(const SystemPlan& plan, const std::vector<KeyAt>& keys, const std::string& name,
                    const std::string& path) {
        std::string content;
        m_beyond.Look(path.c_str(), false, &content);
        PeHeader header = ReadPeHeader(content);
        const char* pszShown = "\"CreateProcess failed.\" is shown instead.";
        const SystemSpec& system = *plan.pSpec;
        switch (header.kind) {
        case PeHeader::Kind::NotImage:
            AddAtKeys("not-a-program", keys, name + " is not a program image: " + pszShown, plan,
                      name);
            return;
        case PeHeader::Kind::Truncated:
            AddAtKeys("not-a-program", keys,
                      name +
                          " is cut short: its program header lies past the end of the "
                          "file, so no system starts it (a copy that did not finish?): " +
                          pszShown,
                      plan, name);
            return;
        case PeHeader::Kind::NotPe:
            AddAtKeys("not-a-program", keys,
                      name +
                          " begins as a program does but has no Windows program header "
                          "(a DOS program, or a damaged file): " +
                          pszShown,
                      plan, name);
            return;
        case PeHeader::Kind::Pe:
            break;
        }
        std::vector<uint16_t> machines = MachinesOf(system);
        if (std::find(machines.begin(), machines.end(), header.nMachine) == machines.end()) {
            std::string machine = MachineName(header.nMachine);
            std::string why;
            if (header.nMachine != kImageFileMachineAmd64 &&
                header.nMachine != kImageFileMachineArm64)
                why = "a program for " + machine + ", which no system checked starts";
            else if (!system.bX64)
                why = "an " + machine + " program, which 32-bit systems do not start";
            else if (header.nMachine == kImageFileMachineArm64)
                why = "an ARM64 program, which x64 systems do not start";
            else
                why = "an x64 program, which Windows 10 on ARM does not start (x64 programs "
                      "run on ARM64 from Windows 11 on)";
            AddAtKeys("wrong-machine", keys,
                      name + " is " + why +
                          ": the system answers \"not a valid Win32 "
                          "application\", and " +
                          pszShown,
                      plan, name + '\n' + why);
            return;
        }
        std::string version =
            std::to_string(header.nSubsystemMajor) + "." + std::to_string(header.nSubsystemMinor);
        AddAtKeys("needs-newer-windows", keys,
                  name + " asks for Windows " + version +
                      " or later (the subsystem version in its header): older systems answer "
                      "\"not a valid Win32 application\", and " +
                      pszShown,
                  plan, name);
    }

    // A path or command line the launcher's buffers do not hold at the root.
    static bool IsTooLong(RunReason reason) {
        return reason == RunReason::PathTooLong || reason == RunReason::CommandLineTooLong ||
               reason == RunReason::FolderUnknown;
    }

    // How the launcher read a program text that names no file as a whole.
    // The program it started is the folder and a left part of the text,
    // perhaps with ".exe" added.
    static std::string SplitMessage(const SystemPlan& plan, const std::string& commandLine,
                                    const std::string& text) {
        size_t nEnd = commandLine.find('"', 1);
        std::string program = commandLine.substr(1, nEnd == std::string::npos ? 0 : nEnd - 1);
        program = program.substr(std::min(program.size(), plan.folder.size() + 1));
        size_t nLeft = program.size();
        if (text.compare(0, nLeft, program) != 0 && nLeft >= 4)
            nLeft -= 4;
        std::string message = text +
                              " names no file of the package as a whole; the launcher "
                              "starts " +
                              program;
        if (nLeft < text.size())
            message += " with the arguments " + text.substr(nLeft + 1);
        return message + ".";
    }

    static OsVariant VariantOf(const SystemPlan& plan) {
        for (OsVariant v :
             {OsVariant::Vista_x64, OsVariant::Vista_x86, OsVariant::XP_x64, OsVariant::XP_x86}) {
            if (plan.variant == OsVariantName(v))
                return v;
        }
        return OsVariant::XP_x86;
    }

    const PackageFolder& m_package;
    const std::vector<SystemPlan>& m_plans;
    const CheckOptions& m_options;
    std::vector<KnownKey> m_keys;
    std::vector<size_t> m_row; // the edit distance's working row
    std::vector<std::string> m_lowerKeys;
    std::vector<Letters> m_keyLetters;              // m_keys' names in lower case
    std::map<std::string, const KnownKey*> m_known; // by lower-case name
    std::map<std::string, size_t> m_index; // findings of the runs by code, key, line, program
    CFilesBeyondLimits m_beyond;
    std::string m_text; // Setting.ini as the system's reader sees it
    std::vector<KeyLine> m_lines;
    std::map<std::string, KeyLine> m_first; // by lower-case name
    bool m_sawSection = false;
    std::vector<Finding> m_found;
};
} // namespace

const char* SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Note:
        break;
    }
    return "note";
}

const std::vector<FindingKind>& FindingKinds() {
    return kKinds;
}

std::vector<Finding> FindFindings(const PackageFolder& package,
                                  const std::vector<SystemPlan>& plans,
                                  const CheckOptions& options) {
    return CFindings(package, plans, options).Find();
}
