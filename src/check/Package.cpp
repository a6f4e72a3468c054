#include "check/Package.h"

#include "check/Utf8.h"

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

#ifndef _WIN32
// Code points of the bytes 0x80 to 0x9F in code page 1252; 0 where the code
// page has no character. From 0xA0 up the code page is Latin-1.
const char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool Cp1252Byte(char32_t c, char& byte) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<char>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == c) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}
#endif

// A name of the host's file system as the launcher's ANSI calls see it. Where
// the host spells names in UTF-8, the system shows the same name in its code
// page (1252 in the west), which is how Setting.ini names it; a name that is
// not UTF-8, or has a character the code page lacks, stays as it is.
std::string AnsiName(const std::string& name) {
#ifdef _WIN32
    return name;
#else
    std::u32string codes;
    if (!DecodeUtf8(name, &codes))
        return name;
    std::string ansi;
    for (char32_t c : codes) {
        char byte = 0;
        if (!Cp1252Byte(c, byte))
            return name;
        ansi += byte;
    }
    return ansi;
#endif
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
            name += AnsiName(part.string());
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
