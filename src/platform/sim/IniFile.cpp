#include "platform/sim/IniFile.h"

#include <cctype>

namespace {
std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string IndexKey(std::string_view section, std::string_view key) {
    std::string k;
    k.reserve(section.size() + key.size() + 1);
    for (char c : section)
        k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    k.push_back('\n');
    for (char c : key)
        k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return k;
}
} // namespace

void IniScan(std::string_view content, const std::function<void(const IniLine&)>& visit) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    std::string_view section;
    for (size_t nLine = 1; !content.empty(); ++nLine) {
        size_t nEnd = content.find('\n');
        std::string_view line = Trim(content.substr(0, nEnd));
        content.remove_prefix(nEnd == std::string_view::npos ? content.size() : nEnd + 1);
        IniLine entry{IniLine::Kind::Other, nLine, section, {}, {}};
        if (line.empty()) {
            entry.kind = IniLine::Kind::Blank;
        } else if (line.front() == ';') {
            entry.kind = IniLine::Kind::Comment;
        } else if (line.front() == '[') {
            size_t nClose = line.find(']');
            section = Trim(line.substr(1, nClose == std::string_view::npos ? std::string_view::npos
                                                                           : nClose - 1));
            entry.kind = IniLine::Kind::Section;
            entry.section = section;
        } else if (size_t nEq = line.find('='); nEq != std::string_view::npos) {
            entry.kind = IniLine::Kind::Key;
            entry.key = Trim(line.substr(0, nEq));
            std::string_view value = Trim(line.substr(nEq + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            entry.value = value;
        }
        visit(entry);
    }
}

std::optional<std::string> IniLookup(std::string_view content, std::string_view section,
                                     std::string_view key) {
    return CIniIndex(content).Lookup(section, key);
}

CIniIndex::CIniIndex(std::string_view content) {
    IniScan(content, [this](const IniLine& line) {
        if (line.kind == IniLine::Kind::Key)
            m_values.emplace(IndexKey(line.section, line.key), std::string(line.value));
    });
}

std::optional<std::string> CIniIndex::Lookup(std::string_view section, std::string_view key) const {
    auto found = m_values.find(IndexKey(section, key));
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}
