/*
 * Reads initialization text in three stages. IniDecode turns the file's bytes into code-page text,
 * IniScan cuts that text into lines and hands each one, classified, to a callback, and CIniIndex
 * keeps the outcome in a map for lookups. IniScan also reports lines the system's reader ignores,
 * marked as such, and it is the index that drops them. Find serves both Lookup and CopyValue, so
 * they agree on which keys are missing.
 */
#include "platform/sim/IniFile.h"

#include "platform/sim/SimCodePage.h"
#include "platform/sim/SimText.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A line feed cannot occur inside a scanned name, because IniScan splits lines there, so two
// different pairs of scanned names never share a key.
std::string IndexKey(std::string_view section, std::string_view key) {
    return Lower(section) + '\n' + Lower(key);
}
} // namespace

// substr clamps to the length, so content shorter than two bytes compares unequal instead of
// throwing.
bool IniIsUnicode(std::string_view content) {
    return content.substr(0, 2) == "\xFF\xFE";
}

std::string IniDecode(std::string_view content, uint32_t nCodePage) {
    if (!IniIsUnicode(content))
        return std::string(content);
    // A character the code page lacks (a surrogate among them: none of
    // these code pages has a character beyond the first plane) stands as
    // the default character.
    std::string text;
    // Starts behind the byte-order mark; an odd byte at the end is dropped.
    for (size_t i = 2; i + 1 < content.size(); i += 2) {
        char32_t nChar = static_cast<unsigned char>(content[i]) |
                         static_cast<char32_t>(static_cast<unsigned char>(content[i + 1])) << 8;
        if ((nChar >= 0xD800 && nChar < 0xE000) || !BytesOf(nCodePage, nChar, text))
            text.push_back('?');
    }
    return text;
}

void IniScan(std::string_view content, const std::function<void(const IniLine&)>& visit) {
    std::string_view section;
    bool bRepeated = false;
    std::set<std::string> sections;
    // Text that ends in a line break yields no extra blank line after it.
    for (size_t nLine = 1; !content.empty(); ++nLine) {
        size_t nEnd = content.find_first_of("\r\n");
        std::string_view line = Trim(content.substr(0, nEnd));
        if (nEnd == std::string_view::npos)
            nEnd = content.size();
        else if (content[nEnd] == '\r' && nEnd + 1 < content.size() && content[nEnd + 1] == '\n')
            nEnd += 2;
        else
            ++nEnd;
        content.remove_prefix(nEnd);
        // Starts as a line without "=", its whole text as the key; the branches below change what
        // differs.
        IniLine entry{IniLine::Kind::Other, nLine, section, line, {}, false, bRepeated};
        if (line.empty()) {
            entry.kind = IniLine::Kind::Blank;
        } else if (line.front() == ';') {
            entry.kind = IniLine::Kind::Comment;
        } else if (line.front() == '[') {
            // A name without its "]" ends at the line end.
            size_t nClose = line.find(']');
            section = Trim(line.substr(1, nClose == std::string_view::npos ? std::string_view::npos
                                                                           : nClose - 1));
            // insert reports false for a name already in the set: after [A] and [b], [a] counts as
            // repeated.
            bRepeated = !sections.insert(Lower(section)).second;
            entry = {IniLine::Kind::Section, nLine, section, {}, {}, false, bRepeated};
        } else if (size_t nEq = line.find('='); nEq != std::string_view::npos) {
            entry.kind = IniLine::Kind::Key;
            entry.key = Trim(line.substr(0, nEq));
            std::string_view value = Trim(line.substr(nEq + 1));
            // Blanks inside the quotes survive, as trimming came first; a lone quote mark stays
            // part of the value.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
                entry.bQuoted = true;
            }
            entry.value = value;
        }
        visit(entry);
    }
}

std::optional<std::string> IniLookup(std::string_view content, std::string_view section,
                                     std::string_view key, uint32_t nCodePage) {
    // Indexes the whole content on each call; for repeated lookups keep a CIniIndex.
    return CIniIndex(content, nCodePage).Lookup(section, key);
}

CIniIndex::CIniIndex(std::string_view content, uint32_t nCodePage) {
    std::string text = IniDecode(content, nCodePage);
    // The views point into the local text, so the map stores copies. emplace leaves an existing
    // entry alone, which is how the first line of a key wins, even one without "=".
    IniScan(text, [this](const IniLine& line) {
        if (line.bRepeatedSection)
            return;
        if (line.kind == IniLine::Kind::Key)
            m_values.emplace(IndexKey(line.section, line.key),
                             Entry{true, line.bQuoted, std::string(line.value)});
        else if (line.kind == IniLine::Kind::Other)
            m_values.emplace(IndexKey(line.section, line.key), Entry{false, false, {}});
    });
}

// The result points into the map and must not outlive the index.
const CIniIndex::Entry* CIniIndex::Find(std::string_view section, std::string_view key) const {
    auto found = m_values.find(IndexKey(Trim(section), Trim(key)));
    if (found == m_values.end() || !found->second.bHasValue)
        return nullptr;
    return &found->second;
}

std::optional<std::string> CIniIndex::Lookup(std::string_view section, std::string_view key) const {
    const Entry* pEntry = Find(section, key);
    if (pEntry == nullptr)
        return std::nullopt;
    return pEntry->value;
}

bool CIniIndex::CopyValue(std::string_view section, std::string_view key, char* pDest,
                          uint32_t nCapacity, uint32_t* pnCopied) const {
    const Entry* pEntry = Find(section, key);
    if (pEntry == nullptr)
        return false;
    // The value is a zero-terminated text: a NUL byte ends it.
    std::string_view value(pEntry->value.c_str());
    // One byte is reserved for the terminator, hence the minimum capacity of 1.
    size_t nCopied = std::min<size_t>(value.size(), nCapacity - 1);
    // The reader cuts the value with its closing quote still on: when that
    // quote is the character cut away, the last character kept goes in its
    // place.
    if (pEntry->bQuoted && value.size() == pEntry->value.size() && nCapacity == value.size() + 1 &&
        nCopied > 0)
        --nCopied;
    std::memcpy(pDest, value.data(), nCopied);
    pDest[nCopied] = '\0';
    *pnCopied = static_cast<uint32_t>(nCopied);
    return true;
}
