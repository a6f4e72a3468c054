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

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}
} // namespace

std::optional<std::string> IniLookup(std::string_view content, std::string_view section,
                                     std::string_view key) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    bool bInSection = false;
    while (!content.empty()) {
        size_t nEnd = content.find('\n');
        std::string_view line = Trim(content.substr(0, nEnd));
        content.remove_prefix(nEnd == std::string_view::npos ? content.size() : nEnd + 1);
        if (!line.empty() && line.front() == '[') {
            size_t nClose = line.find(']');
            std::string_view name = line.substr(
                1, nClose == std::string_view::npos ? std::string_view::npos : nClose - 1);
            bInSection = EqualNoCase(Trim(name), section);
            continue;
        }
        if (!bInSection)
            continue;
        size_t nEq = line.find('=');
        if (nEq == std::string_view::npos || !EqualNoCase(Trim(line.substr(0, nEq)), key))
            continue;
        std::string_view value = Trim(line.substr(nEq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}
