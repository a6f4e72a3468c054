#include "platform/sim/SimPath.h"

#include <cctype>
#include <vector>

namespace {
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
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
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
