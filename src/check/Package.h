#pragma once
// A package folder as the check sees it: every file below it, named as the
// launcher would name it relative to the folder, and its Setting.ini.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A folder or file below the package that could not be read.
struct UnreadableEntry {
    std::string name; // relative, with '\' separators, as the launcher names it
    bool bFolder = false;
    std::string reason;
};

struct PackageFolder {
    std::string dir;
    // Relative path with '\' separators -> the file's first bytes, or for a
    // program image the few bytes that give its header (CompactPeHeader).
    std::map<std::string, std::string> files;
    bool bSettingsFound = false;
    std::string settingsName;         // as spelt in the folder
    std::string settings;             // the whole file
    bool bSettingsUnreadable = false; // found, but it could not be read
    std::vector<UnreadableEntry> unreadable;
    // Programs and hotfix packages whose names have characters the system's
    // code page lacks (each a '?' in the name): no text can name them.
    std::vector<std::string> notInCodePage;
    size_t nFoldersListed = 0;
    // The version resources of the launcher and its 64-bit build beside it
    // (by the name's lower case, "setup.exe", "setup64.exe"; empty: none),
    // which the launcher compares before it hands the removal over.
    std::map<std::string, std::string> versionResources;
};

// The most of a launcher's image the check reads for its version resource.
constexpr size_t kMaxLauncherBytes = 16u * 1024u * 1024u;

// Largest Setting.ini the check reads; a bigger one is no settings file.
constexpr size_t kMaxSettingsBytes = 64u * 1024u * 1024u;
// No text of Setting.ini names a file further below the package folder than
// this: the launcher's paths hold 511 characters, root included.
constexpr size_t kMaxPackageName = 511;

// What the walk reads of the host's file system. A test puts in its own to
// make a read fail, as permissions do (which the superuser never meets).
class IPackageReader {
  public:
    struct Entry {
        std::string name;
        bool bFolder = false;
    };
    virtual ~IPackageReader() = default;
    // The files and folders of a folder (links to folders count as neither);
    // false with the reason when it cannot be listed.
    virtual bool List(const std::string& path, std::vector<Entry>& entries,
                      std::string& reason) = 0;
    // Up to nMax first bytes of a file; false with the reason when it cannot
    // be read.
    virtual bool Read(const std::string& path, size_t nMax, std::string& content,
                      std::string& reason) = 0;
    // Up to nMax bytes from the offset on (none past the file's end).
    virtual bool ReadAt(const std::string& path, uint64_t nOffset, size_t nMax,
                        std::string& content, std::string& reason) {
        if (nOffset > SIZE_MAX - nMax ||
            !Read(path, static_cast<size_t>(nOffset) + nMax, content, reason))
            return false;
        content.erase(0, std::min(content.size(), static_cast<size_t>(nOffset)));
        return true;
    }
};
IPackageReader& HostReader();

// False, with a message, when the folder cannot be read at all. Links to
// folders are not followed, so a link loop cannot hold the walk; no folder is
// listed whose files the launcher could not name.
// Names are read as the system of the code page names them.
bool LoadPackage(const std::string& dir, uint32_t nCodePage, PackageFolder& package,
                 std::string& error, IPackageReader& reader = HostReader());
