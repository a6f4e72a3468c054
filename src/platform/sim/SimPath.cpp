#include "platform/sim/SimPath.h"

#include "platform/sim/SimCodePage.h"

#include <cctype>
#include <vector>

namespace {
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The names of a path, split where a character is a separator: in a
// double-byte code page a trail byte 0x5C is half a character, not one.
std::vector<std::string_view> SplitNames(std::string_view path, uint32_t nCodePage) {
    std::vector<std::string_view> names;
    size_t nStart = 0;
    for (size_t i = 0; i < path.size();) {
        if (IsSeparator(path[i])) {
            names.push_back(path.substr(nStart, i - nStart));
            nStart = ++i;
            continue;
        }
        i += CharBytes(nCodePage, path.substr(i));
    }
    names.push_back(path.substr(nStart));
    return names;
}

// A character no name can hold, found a character at a time ('|' is also a
// trail byte).
bool HasWildcard(std::string_view name, uint32_t nCodePage) {
    while (!name.empty()) {
        size_t n = CharBytes(nCodePage, name);
        if (n == 1 && std::string_view("*?\"<>|").find(name[0]) != std::string_view::npos)
            return true;
        name.remove_prefix(n);
    }
    return false;
}

// Where the last separator of a resolved path is, a character at a time.
size_t LastSeparator(std::string_view resolved, uint32_t nCodePage) {
    size_t nLast = std::string_view::npos;
    for (size_t i = 0; i < resolved.size(); i += CharBytes(nCodePage, resolved.substr(i))) {
        if (resolved[i] == '\\')
            nLast = i;
    }
    return nLast;
}
} // namespace

std::optional<std::string> ResolvePath(std::string_view path, size_t nLimit, uint32_t nCodePage) {
    if (nLimit != 0 && path.size() > nLimit)
        return std::nullopt;
    std::string root;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        root = path.substr(0, 2);
        path.remove_prefix(2);
    }
    std::vector<std::string> names;
    std::vector<std::string_view> parts = SplitNames(path, nCodePage);
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name(parts[i]);
        bool bLast = i + 1 == parts.size();
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        if (name.empty() || name == ".")
            continue;
        // A trail byte is never a dot or a blank.
        if (!bLast) {
            if (name.back() == '.')
                name.pop_back();
        } else {
            while (!name.empty() && (name.back() == '.' || name.back() == ' '))
                name.pop_back();
        }
        if (HasWildcard(name, nCodePage))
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
    return FoldNameCase(nCodePage, resolved);
}

std::string_view LastName(std::string_view resolved, uint32_t nCodePage) {
    size_t n = LastSeparator(resolved, nCodePage);
    return n == std::string_view::npos ? resolved : resolved.substr(n + 1);
}

std::string_view FolderOf(std::string_view resolved, uint32_t nCodePage) {
    size_t n = LastSeparator(resolved, nCodePage);
    return n == std::string_view::npos ? std::string_view() : resolved.substr(0, n);
}
