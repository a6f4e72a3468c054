#pragma once
// A package folder as the check sees it: every file below it, named as the
// launcher would name it relative to the folder, and its Setting.ini.
#include <map>
#include <string>
#include <vector>

struct PackageFolder {
    std::string dir;
    // Relative path with '\' separators -> the file's first bytes (enough to
    // tell a program image).
    std::map<std::string, std::string> files;
    bool bSettingsFound = false;
    std::string settingsName; // as spelt in the folder
    std::string settings;     // the whole file
    // Entries that could not be looked at, for the report.
    std::vector<std::string> skipped;
};

// Largest Setting.ini the check reads; a bigger one is no settings file.
constexpr size_t kMaxSettingsBytes = 64u * 1024u * 1024u;

// False, with a message, when the folder cannot be read at all. Links to
// folders are not followed, so a link loop cannot hold the walk.
bool LoadPackage(const std::string& dir, PackageFolder& package, std::string& error);
