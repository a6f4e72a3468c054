#include "platform/sim/SimPath.h"

#include <cctype>
#include <vector>

namespace {
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The file system matches names without regard to letter case, beyond ASCII
// too: the letters of the ANSI code page (1252 here, as the check reads
// package names) fold as their Unicode characters do.
unsigned char FoldLetterCase(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A: // S with caron
    case 0x8C: // OE
    case 0x8E: // Z with caron
        return static_cast<unsigned char>(c + 0x10);
    case 0x9F: // Y with diaeresis
        return 0xFF;
    default:
        return c;
    }
}
} // namespace

std::optional<std::string> ResolvePath(std::string_view path, size_t nLimit) {
    if (nLimit != 0 && path.size() > nLimit)
        return std::nullopt;
    std::string root;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        root = path.substr(0, 2);
        path.remove_prefix(2);
    }
    std::vector<std::string> names;
    size_t nStart = 0;
    while (nStart <= path.size()) {
        size_t nEnd = nStart;
        while (nEnd < path.size() && !IsSeparator(path[nEnd]))
            ++nEnd;
        std::string name(path.substr(nStart, nEnd - nStart));
        bool bLast = nEnd == path.size();
        nStart = nEnd + 1;
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        if (name.empty() || name == ".")
            continue;
        if (!bLast) {
            if (name.back() == '.')
                name.pop_back();
        } else {
            while (!name.empty() && (name.back() == '.' || name.back() == ' '))
                name.pop_back();
        }
        if (name.find_first_of("*?\"<>|") != std::string::npos)
            return std::nullopt;
        if (!name.empty())
            names.push_back(name);
    }
    std::string resolved = root;
    for (const std::string& name : names) {
        if (!resolved.empty())
            resolved += '\\';
        resolved += name;
    }
    for (char& c : resolved)
        c = static_cast<char>(FoldLetterCase(static_cast<unsigned char>(c)));
    return resolved;
}

std::string_view LastName(std::string_view resolved) {
    size_t n = resolved.rfind('\\');
    return n == std::string_view::npos ? resolved : resolved.substr(n + 1);
}

std::string_view FolderOf(std::string_view resolved) {
    size_t n = resolved.rfind('\\');
    return n == std::string_view::npos ? std::string_view() : resolved.substr(0, n);
}
