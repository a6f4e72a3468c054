#include "check/Package.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
const size_t kHeadBytes = 2;

bool IsSettingsName(const std::string& name) {
    static const char kName[] = "setting.ini";
    if (name.size() != sizeof(kName) - 1)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i])
            return false;
    }
    return true;
}

bool ReadFile(const fs::path& path, size_t nMax, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.clear();
    char buffer[65536];
    while (in && content.size() < nMax) {
        in.read(buffer,
                static_cast<std::streamsize>(std::min(sizeof(buffer), nMax - content.size())));
        content.append(buffer, static_cast<size_t>(in.gcount()));
    }
    return !in.bad();
}
} // namespace

bool LoadPackage(const std::string& dir, PackageFolder& package, std::string& error) {
    package = PackageFolder();
    package.dir = dir;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = "no package folder at " + dir;
        return false;
    }
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        error = "cannot read the package folder " + dir + ": " + ec.message();
        return false;
    }
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            package.skipped.push_back(ec.message());
            ec.clear();
            continue;
        }
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        fs::path relative = it->path().lexically_relative(dir);
        std::string name;
        for (const auto& part : relative) {
            if (!name.empty())
                name += '\\';
            name += part.string();
        }
        std::string head;
        if (!ReadFile(it->path(), kHeadBytes, head))
            package.skipped.push_back(name + ": cannot be read");
        package.files[name] = head;
    }

    for (const auto& entry : package.files) {
        if (entry.first.find('\\') != std::string::npos || !IsSettingsName(entry.first))
            continue;
        package.bSettingsFound = true;
        package.settingsName = entry.first;
        fs::path path = fs::path(dir) / entry.first;
        if (fs::file_size(path, ec) > kMaxSettingsBytes) {
            error = entry.first + " is larger than 64 MiB: not a settings file";
            return false;
        }
        if (!ReadFile(path, kMaxSettingsBytes, package.settings)) {
            error = "cannot read " + path.string();
            return false;
        }
    }
    return true;
}
