/*
 * Lays out the package's files below a root and remembers the unreadable entries apart, so that
 * attribute queries still find those.
 */
#include "check/FilesBeyondLimits.h"

#include "platform/sim/SimPath.h"

#include <optional>

CFilesBeyondLimits::CFilesBeyondLimits(const PackageFolder& package, const std::string& root,
                                       uint32_t nCodePage) {
    // Set first, since the paths below are resolved in it.
    codePage = nCodePage;
    for (const auto& file : package.files)
        Write(root + "\\" + file.first, file.second);
    for (const UnreadableEntry& entry : package.unreadable) {
        if (std::optional<std::string> key = ResolvePath(root + "\\" + entry.name, 0, codePage))
            m_unreadable.push_back(*key);
    }
}

uint32_t CFilesBeyondLimits::GetFileAttributesA(const char* pszPath) {
    if (IsUnreadable(pszPath))
        return kFileAttributeNormal;
    return AttributesOf(Look(pszPath, false));
}

// Matches an entry and what lies below it: "data" covers "data\x" but not "database", because a
// backslash must follow.
bool CFilesBeyondLimits::IsUnreadable(const std::string& path) const {
    std::optional<std::string> key = ResolvePath(path, 0, codePage);
    for (const std::string& unreadable : m_unreadable) {
        if (key && key->compare(0, unreadable.size(), unreadable) == 0 &&
            (key->size() == unreadable.size() || (*key)[unreadable.size()] == '\\'))
            return true;
    }
    return false;
}
