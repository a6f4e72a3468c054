/*
 * Examines Setting.ini as text and builds the index of [Const] keys that the other checks query.
 * CheckFile has to run first: it decodes the file into m_text, scans its bytes, then walks its
 * lines into m_lines, from which m_first keeps each key's first appearance under its lower-case
 * name. CheckUnknownKeys and the lookups work on m_first, so before CheckFile, or after it has
 * stopped early, they behave as if the file had no keys. Whatever is found goes to the shared
 * finding list.
 */
#include "check/FindingsText.h"

#include "check/Utf8.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/SimPath.h"
#include "settings/SettingKeys.h"

CSettingsText::CSettingsText(const PackageFolder& package, const CheckOptions& options,
                             CFindingList& list)
    : m_package(package), m_options(options), m_list(list) {}

void CSettingsText::CheckFile() {
    if (!m_package.bSettingsFound) {
        m_list.Add("no-settings-file", "", 0,
                   "The package has no Setting.ini: every key takes its "
                   "default.");
        return;
    }
    if (m_package.bSettingsUnreadable)
        return; // said by its unreadable finding
    // This call also fills m_text, so it must come before anything that looks at the text. It
    // stops the check for big-endian text alone; its other findings let the scan go on.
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
        // Tabs and carriage returns are ordinary in a text file. The first offending line is
        // enough for the finding.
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
        m_list.Add("not-plain-text", "", nControlLine,
                   "Setting.ini is not plain text: line " + std::to_string(nControlLine) +
                       " holds a NUL or control byte, where the system's reader may stop or read "
                       "other keys than you wrote.");
    // With the mark present, letters beyond ASCII are reported below as non-ascii and not as
    // utf8-text, since that finding speaks of a file without a mark.
    if (bBom)
        CheckUtf8Mark(text);
    // Text that is well-formed UTF-8 with bytes beyond ASCII is UTF-8, not
    // text of a code page that happens to decode (which is rare past a word).
    if (nNonAsciiLines != 0 && !bBom && DecodeUtf8(text))
        AddUtf8Text(text, nNonAsciiLine, nNonAsciiLines);
    else if (nNonAsciiLines != 0)
        m_list.Add("non-ascii", "", nNonAsciiLine,
                   std::to_string(nNonAsciiLines) +
                       " line(s) hold bytes outside ASCII, which each system reads in its own "
                       "code page; the first is line " +
                       std::to_string(nNonAsciiLine) + ".");

    bool bConst = false;
    std::map<std::string, size_t> sections;
    IniScan(text, [&](const IniLine& line) {
        bool bInConst = Lower(line.section) == "const";
        // emplace leaves an existing entry alone, so the map holds the line of a section's first
        // header, which AddRepeatedSection needs when the name comes again.
        if (line.kind == IniLine::Kind::Section)
            sections.emplace(Lower(line.section), line.nLine);
        // Keys below a repeated header are left out of m_lines; otherwise a second [Const] would
        // yield values and duplicates that the system never reads. One finding at the header
        // speaks for them all.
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
                m_list.Add("other-section", std::string(line.key), line.nLine,
                           std::string(line.key) + " is in " +
                               (line.section.empty() && !m_sawSection
                                    ? std::string("no section")
                                    : "section [" + std::string(line.section) + "]") +
                               "; the launcher reads only [Const].");
            break;
        case IniLine::Kind::Other:
            if (bInConst)
                m_list.Add("unreadable-line", "", line.nLine,
                           "Line " + std::to_string(line.nLine) +
                               " of [Const] is neither key=value nor a ';' comment; the launcher "
                               "ignores it.");
            break;
        default:
            break;
        }
        // Once a header has been seen, a key whose section name is empty is reported as being in
        // section [], no longer as being in no section.
        if (line.kind == IniLine::Kind::Section)
            m_sawSection = true;
    });
    if (!bConst)
        m_list.Add("no-const-section", "", 0,
                   "Setting.ini has no [Const] section; the launcher reads only [Const], so every "
                   "key takes its default.");

    for (const KeyLine& line : m_lines) {
        auto inserted = m_first.emplace(Lower(line.name), line);
        if (!inserted.second) {
            m_list.Add("duplicate-key", line.name, line.nLine,
                       line.name + " is set again on line " + std::to_string(line.nLine) +
                           "; the launcher uses the first value, on line " +
                           std::to_string(inserted.first->second.nLine) + ".");
        }
    }
}

// How the systems read the file's encoding; true when they read no text
// of it. m_text is the file as the system's reader sees it.
bool CSettingsText::CheckEncoding() {
    // The byte-order marks are looked for in the raw bytes, because m_text has already been
    // through the decoder.
    const std::string& raw = m_package.settings;
    m_text = IniDecode(raw, m_options.nCodePage);
    if (raw.compare(0, 2, "\xFE\xFF") == 0) {
        m_list.Add("not-plain-text", "", 1,
                   "Setting.ini is big-endian UTF-16 text, which no system reads: every key takes "
                   "its default. Save it as ANSI text, or as Unicode (UTF-16 LE).");
        // Nothing of such a file is read, so findings about its lines and keys would only mislead.
        return true;
    }
    if (IniIsUnicode(raw))
        m_list.Add(
            "unicode-text", "", 1,
            "Setting.ini is Unicode (UTF-16 LE with its byte-order mark): every system, XP "
            "and Vista alike, reads it and converts the values to the user's ANSI code page, "
            "where a character the code page lacks becomes '?'.");
    // Whether the system's reader takes the path at all.
    std::string path = m_options.root + "\\" + m_package.settingsName;
    // A root the code page cannot spell fails too, for its '?': that has
    // a finding of its own.
    if (!ResolvePath(path, kAnsiPathLimit, m_options.nCodePage) && path.size() >= kAnsiPathLimit) {
        m_list.Add("settings-path-too-long", "", 0,
                   "At " + m_options.root + " the path of Setting.ini has " +
                       std::to_string(path.size()) +
                       " characters, more than the 260 the system's reader takes: no system reads "
                       "it, and every key takes its default.");
    }
    // A path that is too long does not end the check: the text is still examined, as the same
    // package may lie under a shorter root elsewhere.
    return false;
}

void CSettingsText::CheckUtf8Mark(const std::string& text) {
    // The caller has made sure that the text starts with the three mark bytes, so the end found
    // here is at least 3 and the subtraction cannot wrap.
    size_t nEnd = text.find_first_of("\r\n");
    std::string first = text.substr(3, nEnd == std::string::npos ? std::string::npos : nEnd - 3);
    size_t nStart = first.find_first_not_of(" \t");
    // A first line such as "  [Const]" loses its meaning as a header and gets the graver code; a
    // comment or a blank first line gets the plain one.
    bool bSection = nStart != std::string::npos && first[nStart] == '[';
    m_list.Add(bSection ? "utf8-mark-loses-keys" : "utf8-mark", "", 1,
               std::string("Setting.ini starts with a UTF-8 byte-order mark, which no system "
                           "understands: on XP and Vista alike its bytes belong to line 1") +
                   (bSection ? ", so line 1 is no section header and the keys below it are read as "
                               "keys of no section"
                             : "") +
                   ". Save the file as ANSI text (Wine skips the mark: a run under Wine differs).");
}

void CSettingsText::AddUtf8Text(const std::string& text, size_t nLine, size_t nLines) {
    size_t nStart = 0;
    for (size_t i = 1; i < nLine; ++i)
        nStart = text.find('\n', nStart) + 1;
    // On a last line without a line end, npos serves as the length and takes the rest of the text.
    size_t nEnd = text.find_first_of("\r\n", nStart);
    std::string line = text.substr(nStart, nEnd == std::string::npos ? nEnd : nEnd - nStart);
    // The report shows the message's bytes as the system does, in its code
    // page: the line below is what the boxes show.
    m_list.Add("utf8-text", "", nLine,
               "Setting.ini is saved as UTF-8 without a byte-order mark, and " +
                   std::to_string(nLines) +
                   " line(s) hold letters beyond ASCII: the system reads each of their bytes "
                   "as a character of its code page, so line " +
                   std::to_string(nLine) + " reads \"" + line +
                   "\". Save it as ANSI text in the code page of the systems it is for, or as "
                   "UTF-16 LE with its byte-order mark.");
}

void CSettingsText::AddRepeatedSection(const IniLine& line, size_t nFirst) {
    m_list.Add("repeated-section", "", line.nLine,
               "[" + std::string(line.section) + "] on line " + std::to_string(line.nLine) +
                   " repeats the section of line " + std::to_string(nFirst) +
                   "; the system reads only the first, so every key below line " +
                   std::to_string(line.nLine) + " up to the next section is never read.");
}

void CSettingsText::CheckUnknownKeys() {
    // Going through m_first means that an unknown key written twice is reported here once, at its
    // first line.
    for (const auto& entry : m_first) {
        if (Known(entry.second.name) == nullptr)
            CheckUnknown(entry.second);
    }
}

void CSettingsText::CheckUnknown(const KeyLine& line) {
    // An index past a table's room: a key of the file, but never read.
    for (const char* pszStem : {kDevDrvIDStem, kCompanionKeys[0].pszStem, kCompanionKeys[1].pszStem,
                                kCompanionKeys[2].pszStem, kCompanionKeys[3].pszStem}) {
        std::string stem = Lower(pszStem);
        std::string name = Lower(line.name);
        // The rest of the name must be a bare index: DevDrvID12 qualifies, while DevDrvID+12 and
        // DevDrvID012 fall through to the unknown keys. The number itself is not compared with the
        // room, so this relies on the caller having passed over the names that Known finds.
        if (name.compare(0, stem.size(), stem) == 0 && name.size() > stem.size() &&
            IsPlainNumber(name.substr(stem.size())) && name[stem.size()] != '+' &&
            name[stem.size()] != '-' && name[stem.size()] != '0') {
            // The four companion tables share one size; the device prefixes have their own.
            int nRoom = stem == Lower(kDevDrvIDStem) ? kDevDrvIDCount : kAnotherAPCount;
            m_list.Add("entry-beyond-count", line.name, line.nLine,
                       line.name + " is never read: the launcher has room for " +
                           std::to_string(nRoom) + " " + pszStem + " entries, 0 to " +
                           std::to_string(nRoom - 1) + ".");
            return;
        }
    }
    // The closest known key within its own reach.
    const KnownKey* pBest = m_keys.Closest(Lower(line.name));
    // A name that begins like a comment gets the hint about ';' even if a known key is close: for
    // #WaitTimer that helps more than a suggestion of WaitTimer.
    std::string message = line.name + " is not a key the launcher reads";
    if (!line.name.empty() && (line.name[0] == '#' || line.name.compare(0, 2, "//") == 0))
        message += "; the system's reader knows only ';' comments.";
    else if (pBest != nullptr)
        message += "; did you mean " + pBest->name + "?";
    else
        message += ".";
    m_list.Add("unknown-key", line.name, line.nLine, message);
}

size_t CSettingsText::LineOf(const std::string& key) const {
    auto found = m_first.find(Lower(key));
    // 0 can stand for absence because lines are counted from 1.
    return found == m_first.end() ? 0 : found->second.nLine;
}

std::optional<std::string> CSettingsText::ValueOf(const std::string& key) const {
    auto found = m_first.find(Lower(key));
    // An absent key gives nullopt, while a key with nothing behind its '=' gives an empty string;
    // CheckCounts depends on the difference. The value is the file's full text, which callers cut
    // themselves where the launcher would.
    if (found == m_first.end())
        return std::nullopt;
    return found->second.value;
}

std::string CSettingsText::Spelt(const std::string& key) const {
    auto found = m_first.find(Lower(key));
    // Falling back to the name asked for lets a message mention a key that the file does not have.
    return found == m_first.end() ? key : found->second.name;
}
