/*
 * Turns a package folder on the host into a PackageFolder: LoadPackage walks the folders from a
 * stack, keeps the heads of the files under their code-page names, and then loads the settings
 * file found at the top. Listing and reading go through an IPackageReader, of which CHostReader is
 * the one for the real file system. Whether the folder exists and how large the settings file is
 * are asked of std::filesystem directly, so another reader still needs a real folder behind it.
 * Below the top folder a failed listing or head read is noted in package.unreadable and the walk
 * goes on.
 */
#include "check/Package.h"

#include "platform/sim/SimText.h"

#include "check/Utf8.h"
#include "platform/sim/PeImage.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsSettingsName(const std::string& name) {
    static const char kName[] = "setting.ini";
    if (name.size() != sizeof(kName) - 1)
        return false;
    // The sizes are equal here, so the index stays inside both names; only the folder's spelling
    // is lowered, as kName is lower case already.
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i])
            return false;
    }
    return true;
}

bool IsMsuName(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".msu";
}

class CHostReader : public IPackageReader {
  public:
    bool List(const std::string& path, std::vector<Entry>& entries, std::string& reason) override {
        entries.clear();
        std::error_code ec;
        fs::directory_iterator it(fs::u8path(path), ec);
        // The iterator reports through ec instead of throwing: an error midway ends the loop and
        // returns false, with the entries read until then still in the vector.
        for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            // Kept apart from ec, so that one entry whose type cannot be read, or a link whose
            // target is gone, is left out without ending the listing.
            std::error_code typeError;
            fs::file_status status = it->symlink_status(typeError);
            if (fs::is_symlink(status)) {
                // A link to a file is the file; a link to a folder is not
                // followed.
                status = it->status(typeError);
                if (fs::is_directory(status))
                    continue;
            }
            if (fs::is_directory(status) || fs::is_regular_file(status))
                entries.push_back({it->path().filename().u8string(), fs::is_directory(status)});
        }
        if (ec)
            reason = ec.message();
        return !ec;
    }

    bool Read(const std::string& path, size_t nMax, std::string& content,
              std::string& reason) override {
        std::ifstream in(fs::u8path(path), std::ios::binary);
        if (!in) {
            reason = std::strerror(errno);
            return false;
        }
        content.clear();
        char buffer[65536];
        // Reads in blocks of at most 64 KiB until nMax or the file's end: for nMax 100000 that is
        // 65536 bytes, then 34464.
        while (in && content.size() < nMax) {
            in.read(buffer,
                    static_cast<std::streamsize>(std::min(sizeof(buffer), nMax - content.size())));
            content.append(buffer, static_cast<size_t>(in.gcount()));
        }
        // Running into the file's end sets the stream's eof and fail bits too, so only bad() tells
        // a failed read from a short file.
        if (in.bad())
            reason = "a read failed";
        return !in.bad();
    }

    bool ReadAt(const std::string& path, uint64_t nOffset, size_t nMax, std::string& content,
                std::string& reason) override {
        std::ifstream in(fs::u8path(path), std::ios::binary | std::ios::ate);
        if (!in) {
            reason = std::strerror(errno);
            return false;
        }
        content.clear();
        std::streamoff nSize = in.tellg();
        // An offset at or past the end is a success with no bytes, not an error.
        if (nSize < 0 || static_cast<uint64_t>(nSize) <= nOffset)
            return nSize >= 0;
        in.seekg(static_cast<std::streamoff>(nOffset));
        // Never asks for more than the file has: at offset 900 of a 1000-byte file, nMax 248 gives
        // 100 bytes. The second resize drops what a short read left unfilled.
        content.resize(std::min<uint64_t>(nMax, static_cast<uint64_t>(nSize) - nOffset));
        in.read(&content[0], static_cast<std::streamsize>(content.size()));
        content.resize(static_cast<size_t>(in.gcount()));
        if (in.bad())
            reason = "a read failed";
        return !in.bad();
    }
};

// What the check keeps of a file: enough to tell a program image, and of
// one, its header.
bool ReadHead(IPackageReader& reader, const std::string& path, std::string& head,
              std::string& reason) {
    if (!reader.Read(path, kPeProbeBytes, head, reason))
        return false;
    uint64_t nAt = 0;
    std::string atHeader;
    if (!PeHeaderOffset(head, nAt)) {
        head = CompactPeHeader(head, "");
        return true;
    }
    // The header may lie beyond the probed bytes, so it is fetched by a read of its own at the
    // offset the probe gave.
    if (!reader.ReadAt(path, nAt, kPeHeaderBytes, atHeader, reason))
        return false;
    head = CompactPeHeader(head, atHeader);
    return true;
}
} // namespace

IPackageReader& HostReader() {
    static CHostReader reader;
    return reader;
}

bool LoadPackage(const std::string& given, uint32_t nCodePage, PackageFolder& package,
                 std::string& error, IPackageReader& reader) {
    // Every path of the walk is UTF-8, whatever the machine spells names in
    // (Windows hands the folder in its ANSI code page): names beyond that
    // code page are read too.
    const std::string dir = fs::path(given).u8string();
    package = PackageFolder();
    package.dir = dir;
    std::error_code ec;
    if (!fs::is_directory(fs::u8path(dir), ec)) {
        error = "no package folder at " + dir;
        return false;
    }
    // Depth first, each folder by its host path and its name for the
    // launcher; a folder is listed only while a file in it can still have a
    // name the launcher's paths hold.
    struct Folder {
        std::string path;
        std::string name; // empty for the package folder
        bool bNotInCodePage = false;
    };
    std::vector<Folder> folders = {{dir, ""}};
    std::vector<IPackageReader::Entry> entries;
    while (!folders.empty()) {
        // Taken out of the vector before the pop, because the push_back below may move the
        // vector's elements while this folder is still in use.
        Folder folder = std::move(folders.back());
        folders.pop_back();
        std::string reason;
        ++package.nFoldersListed;
        if (!reader.List(folder.path, entries, reason)) {
            if (folder.name.empty()) {
                error = "cannot read the package folder " + dir + ": " + reason;
                return false;
            }
            package.unreadable.push_back({folder.name, true, reason});
            continue;
        }
        for (const IPackageReader::Entry& entry : entries) {
            size_t nLost = 0;
            std::string name = (folder.name.empty() ? "" : folder.name + "\\") +
                               Utf8AsAnsi(entry.name, nCodePage, &nLost);
            // Inherited from the folder: a file with a plain name cannot be named either when a
            // folder above it has lost a character.
            bool bNotInCodePage = folder.bNotInCodePage || nLost != 0;
            // With the limit at 511, a folder name of 509 bytes is still walked, as '\' and one
            // letter make 511; one of 510 is dropped.
            std::string path = folder.path + "/" + entry.name;
            // A file needs a name of at least one byte below a folder.
            if (name.size() + (entry.bFolder ? 2 : 0) > kMaxPackageName)
                continue;
            if (entry.bFolder) {
                folders.push_back({path, name, bNotInCodePage});
                continue;
            }
            std::string head;
            if (!ReadHead(reader, path, head, reason)) {
                package.unreadable.push_back({name, false, reason});
                // The file still goes into package.files, with an empty head: it is there, but
                // nothing tells whether it is a program.
                head.clear();
            }
            if (bNotInCodePage && (head.compare(0, 2, "MZ") == 0 || IsMsuName(name)))
                package.notInCodePage.push_back(name);
            package.files[name] = head;
            // The name includes its folders, so only the two files directly in the package folder
            // match.
            std::string lower = Lower(name);
            std::string image;
            if ((lower == "setup.exe" || lower == "setup64.exe") &&
                reader.Read(path, kMaxLauncherBytes, image, reason))
                package.versionResources[lower] = ReadVersionResource(image);
        }
    }

    // A '\' in the name means a file in a subfolder, which does not count as the package's
    // settings.
    for (const auto& entry : package.files) {
        if (entry.first.find('\\') != std::string::npos || !IsSettingsName(entry.first))
            continue;
        package.bSettingsFound = true;
        package.settingsName = entry.first;
        // The host path can be built from the code-page name because a name that matches
        // setting.ini has no characters to lose.
        fs::path path = fs::u8path(dir) / entry.first;
        if (fs::file_size(path, ec) > kMaxSettingsBytes) {
            error = entry.first + " is larger than 64 MiB: not a settings file";
            return false;
        }
        std::string reason;
        if (!reader.Read(path.u8string(), kMaxSettingsBytes, package.settings, reason)) {
            // Checked as the launcher reads a file it cannot open: every key
            // at its default.
            package.settings.clear();
            package.bSettingsUnreadable = true;
            // The walk may have noted the same file already when its head could not be read; it is
            // listed once.
            if (std::none_of(package.unreadable.begin(), package.unreadable.end(),
                             [&](const UnreadableEntry& e) { return e.name == entry.first; }))
                package.unreadable.push_back({entry.first, false, reason});
        }
    }
    return true;
}
