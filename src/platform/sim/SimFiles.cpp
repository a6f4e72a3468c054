/*
 * Simulates the file side of a Windows machine in memory, with switches for the failures a real
 * one can show. Opening turns a path into a key, and m_handles ties the new handle to it; reads
 * and writes then go from handle to key to content. Devices and pipes have a text beginning with
 * "device " or "pipe " in place of a key. Closing drops the handle from openFiles but keeps its
 * m_handles entry, so ReadFile and WriteFile check both. Profile reads use a cached index, which
 * Write, WriteFile and SetEndOfFile discard.
 */
#include "platform/sim/SimFiles.h"

#include "platform/sim/SimPath.h"
#include "platform/sim/SimText.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {
// Copies what fits and always terminates it, returning the length without the terminator: "abcdef"
// into 4 bytes gives "abc" and 3. With no capacity nothing is written, not even a terminator.
uint32_t CopyCut(char* pDest, uint32_t nCapacity, const std::string& text) {
    if (nCapacity == 0)
        return 0;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), nCapacity - 1));
    std::memcpy(pDest, text.data(), n);
    pDest[n] = '\0';
    return n;
}

// The key of a path the tests name; a text no call would accept keeps its
// own lower-case spelling.
std::string KeyOf(const std::string& path, const SimFiles& files) {
    std::optional<std::string> resolved = ResolvePath(path, 0, files.codePage);
    return resolved ? files.LongForm(*resolved) : Lower(path);
}
} // namespace

uint32_t SimFiles::GetModuleFileNameA(char* pBuffer, uint32_t nCapacity) {
    if (bModuleFails)
        return 0;
    // As the system does on XP: a path that does not fit is cut without a
    // terminator and reported with the buffer's full size.
    if (modulePath.size() >= nCapacity) {
        // A path exactly as long as the buffer lands here too, as its terminator has no room.
        std::memcpy(pBuffer, modulePath.data(), nCapacity);
        return nCapacity;
    }
    // The path is shorter than the buffer by now, so it is copied whole and the result stays below
    // nCapacity, which tells it from a cut path.
    return CopyCut(pBuffer, nCapacity, modulePath);
}

uint32_t SimFiles::GetModuleFileNameW(char* pBuffer, uint32_t nCapacity, bool* pbLossy) {
    // Setting modulePathNoBestFit does two things: it replaces the path reported and raises the
    // lossy flag, which is stored even when the call then fails.
    const std::string& path = modulePathNoBestFit.empty() ? modulePath : modulePathNoBestFit;
    *pbLossy = !modulePathNoBestFit.empty();
    if (bModuleFails || !CopyText(pBuffer, nCapacity, path.c_str()))
        return 0;
    return static_cast<uint32_t>(path.size());
}

bool SimFiles::FindResourceA(uint32_t nType, uint32_t nId, const void** ppData, uint32_t* pcbData) {
    // An empty versionResource means the module has no such resource. On success the caller gets a
    // pointer into that string itself, good only until the string changes.
    if (nType != kResourceTypeVersion || nId != kVersionResourceId || versionResource.empty())
        return false;
    *ppData = versionResource.data();
    *pcbData = static_cast<uint32_t>(versionResource.size());
    return true;
}

bool SimFiles::GetComputerNameA(char* pBuffer, uint32_t nCapacity) {
    return CopyText(pBuffer, nCapacity, computerName.c_str());
}

bool SimFiles::GetUserNameA(char* pBuffer, uint32_t nCapacity) {
    return CopyText(pBuffer, nCapacity, userName.c_str());
}

bool SimFiles::GetCurrentDirectoryA(char* pBuffer, uint32_t nCapacity) {
    return CopyText(pBuffer, nCapacity, currentDirectory.c_str());
}

bool SimFiles::GetComputerNameExA(char* pBuffer, uint32_t nCapacity) {
    return CopyText(pBuffer, nCapacity, dnsName.c_str());
}

bool SimFiles::GetAccountDomainA(char* pBuffer, uint32_t nCapacity) {
    return CopyText(pBuffer, nCapacity, accountDomain.c_str());
}

bool SimFiles::ProcessIdToSessionId(uint32_t* pSessionId) {
    if (bSessionFails)
        return false;
    *pSessionId = sessionId;
    return true;
}

uint32_t SimFiles::GetPrivateProfileStringA(const char* pszSection, const char* pszKey,
                                            const char* pszDefault, char* pDest, uint32_t nCapacity,
                                            const char* pszPath) {
    profileKeysRead.push_back(pszKey);
    if (nCapacity == 0)
        return 0;
    std::optional<std::string> key = ResolvePath(pszPath, kAnsiPathLimit, codePage);
    if (key)
        key = Redirected(*key);
    auto file = key ? m_files.find(*key) : m_files.end();
    // The profile reader cannot open a file another process holds without
    // sharing, and answers as for no file.
    if (file != m_files.end() && heldExclusively.count(LongForm(*key)) == 0) {
        // The file is parsed on its first profile read and the index kept under its key, so later
        // reads skip the parsing until a write erases the entry.
        auto index = m_indexes.find(*key);
        if (index == m_indexes.end())
            index = m_indexes.emplace(*key, CIniIndex(file->second, codePage)).first;
        uint32_t nCopied = 0;
        // When the index has no value to copy, control falls through to the default, just as for a
        // file that is not there.
        if (index->second.CopyValue(pszSection, pszKey, pDest, nCapacity, &nCopied))
            return nCopied;
    }
    // The default loses its trailing blanks.
    std::string value = pszDefault;
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return CopyCut(pDest, nCapacity, value);
}

uint32_t SimFiles::GetFileAttributesA(const char* pszPath) {
    return AttributesOf(Look(pszPath, true));
}

// Tries the device namespace first, then device names in ordinary paths, then files, which must
// pass a row of refusals before anything is created. The handle's value is taken from m_nNextFile
// at the start, but the counter moves on only when an opening succeeds, so a refusal uses up no
// value.
FileHandle SimFiles::CreateFileA(const char* pszPath, FileOpen how) {
    FileHandle h{m_nNextFile};
    std::string path(pszPath);
    if (path.compare(0, 4, "\\\\.\\") == 0) {
        // The device namespace: a pipe a server offers, or a device.
        std::optional<std::string> name = ResolvePath(path.substr(4), 0, codePage);
        // For \\.\pipe\x the name is pipe\x, and the x after the first five characters is looked
        // up in pipes.
        bool bPipe =
            name && name->compare(0, 5, "pipe\\") == 0 && pipes.count(name->substr(5)) != 0;
        if (!bPipe && (!name || devices.count(*name) == 0)) {
            lastError = 2; // ERROR_FILE_NOT_FOUND
            return {};
        }
        m_nNextFile += 4;
        // GetFileType and the calls that refuse devices recognise the kind by this prefix, so its
        // spelling must match theirs.
        m_handles[h] = (bPipe ? "pipe " : "device ") + *name;
        openFiles.insert(h);
        return h;
    }
    // The ANSI call's limit counts the text as given.
    path = path.size() > kAnsiPathLimit ? std::string() : FullPathOf(path);
    // A text over the limit was made empty above and counts as refused. The full path is looked up
    // without a limit, so a short relative name still opens below a long current directory.
    PathKind kind = path.empty() ? PathKind::Refused : Look(path.c_str(), false);
    if (kind == PathKind::Device) {
        m_nNextFile += 4;
        m_handles[h] = "device " + std::string(LastName(*ResolvePath(path, 0, codePage), codePage));
        openFiles.insert(h);
        return h;
    }
    // The folder must be there, and the name no folder's.
    lastError = kind == PathKind::NoFolder ? 3 : kind == PathKind::Refused ? 123 : 5;
    // The codes are path not found (3), invalid name (123) and access denied (5). The last is also
    // in place when a file or a free name goes on, and the read-only refusal below reports it.
    if (kind != PathKind::File && kind != PathKind::Missing)
        return {};
    std::string key = Redirected(LongForm(*ResolvePath(path, 0, codePage)));
    // The hold matters only while the file exists; a held name with no file goes on to the checks
    // below.
    if (heldExclusively.count(key) != 0 && kind == PathKind::File) {
        lastError = kErrorSharingViolation;
        return {};
    }
    if (readOnly.count(key) != 0 && how != FileOpen::Read)
        return {};
    // Only the launcher's own writers are open here, and they share reading.
    for (FileHandle hOpen : openFiles) {
        // A handle already open on the key, even one for reading, blocks a further opening for
        // writing. Opening for reading passes.
        if (how != FileOpen::Read && m_handles[hOpen] == key) {
            lastError = kErrorSharingViolation;
            return {};
        }
    }
    // OPEN_EXISTING wants the file there, CREATE_NEW wants it not there.
    bool bNew = how != FileOpen::Existing && how != FileOpen::Read;
    auto noDacl = noDaclFolders.find(std::string(FolderOf(key, codePage)));
    // Only a protected creation of a missing file meets the folder's error. A plain new file is
    // still created there, and an existing one is reported as such below.
    if (how == FileOpen::NewProtected && kind == PathKind::Missing &&
        noDacl != noDaclFolders.end()) {
        lastError = noDacl->second;
        return {};
    }
    // One comparison covers both failures: a new file whose name is taken, and an existing one
    // that is missing.
    if ((kind == PathKind::File) == bNew) {
        lastError = bNew ? kErrorFileExists : kErrorFileNotFound;
        return {};
    }
    m_nNextFile += 4;
    // The bare lookup creates an empty entry for a new file and leaves the content of an existing
    // one alone.
    m_files[key];
    m_handles[h] = key;
    m_positions[h] = 0;
    openFiles.insert(h);
    if (bNew) {
        // The value tells how the file was made: true for a protected creation. Membership in
        // m_newFiles is what later lets DeleteFileByHandle accept the handle.
        created[key] = how == FileOpen::NewProtected;
        m_newFiles.insert(h);
    }
    return h;
}

bool SimFiles::DeleteFileByHandle(FileHandle hFile) {
    // The handle needs DELETE access, which only files opened as new have.
    if (bNoDeleteByHandle || openFiles.count(hFile) == 0 || m_newFiles.count(hFile) == 0)
        return false;
    // Only a mark: the content stays readable and writable through the handle until CloseHandle
    // removes it.
    m_deleteOnClose.insert(hFile);
    return true;
}

uint32_t SimFiles::GetLongPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) {
    std::string full = FullPathOf(pszPath);
    PathKind kind = full.empty() ? PathKind::Refused : Look(full.c_str(), true);
    if (kind != PathKind::File && kind != PathKind::Folder && kind != PathKind::Device) {
        lastError = kErrorFileNotFound;
        return 0;
    }
    // The long form is built from the full path, so a relative path comes back with its drive and
    // folders.
    std::string longPath = LongForm(full);
    if (!CopyText(pBuffer, nCapacity, longPath.c_str()))
        return 0;
    return static_cast<uint32_t>(longPath.size());
}

uint32_t SimFiles::GetFileType(FileHandle hFile) {
    auto found = m_handles.find(hFile);
    if (found == m_handles.end())
        return 0;
    // FILE_TYPE_CHAR, FILE_TYPE_PIPE.
    if (found->second.compare(0, 5, "pipe ") == 0)
        return 3;
    // A text with neither prefix is a file's key. Zero is returned above for a handle that was not
    // issued.
    return found->second.compare(0, 7, "device ") == 0 ? 2 : kFileTypeDisk;
}

void SimFiles::SetForeignOwner(const std::string& path) {
    // Stored under the same form of key that CreateFileA puts in m_handles, or the ownership check
    // would not match it. The path must be one ResolvePath accepts, since the result is used
    // untested.
    foreignOwned.insert(Redirected(LongForm(*ResolvePath(path, 0, codePage))));
}

bool SimFiles::IsOwnedByTrustedAccount(FileHandle hFile) {
    auto found = m_handles.find(hFile);
    // Pipes, devices and unknown handles give false; a file gives true unless it was listed as
    // foreign.
    return found != m_handles.end() && GetFileType(hFile) == kFileTypeDisk &&
           foreignOwned.count(found->second) == 0;
}

bool SimFiles::GetFileInformationByHandle(FileHandle hFile, FileInformation* pInfo) {
    auto found = m_handles.find(hFile);
    if (found == m_handles.end() || openFiles.count(hFile) == 0 ||
        found->second.compare(0, 7, "device ") == 0)
        return false;
    auto nLinks = links.find(found->second);
    pInfo->nAttributes = reparsePoints.count(found->second) != 0
                             ? kFileAttributeNormal | kFileAttributeReparsePoint
                             : kFileAttributeNormal;
    // A file without an entry in links has the usual single link.
    pInfo->nLinks = nLinks != links.end() ? nLinks->second : 1;
    pInfo->nSize = m_files[found->second].size();
    return true;
}

uint32_t SimFiles::ReadFile(FileHandle hFile, void* pData, uint32_t nBytes) {
    auto found = m_handles.find(hFile);
    if (found == m_handles.end() || openFiles.count(hFile) == 0)
        return 0;
    const std::string& content = m_files[found->second];
    size_t& nPosition = m_positions[hFile];
    // Cut to what is left: with 10 bytes of content and the position at 8, a request for 5 reads
    // 2. At or past the end it reads none.
    size_t nRead =
        nPosition < content.size() ? std::min<size_t>(nBytes, content.size() - nPosition) : 0;
    auto bad = readFailsFrom.find(found->second);
    // A read reaching past the bad offset fails whole and leaves the position alone. With offset
    // 100 and position 90, reading 10 bytes works and 11 gives 0, the same answer as at the end of
    // the file.
    if (bad != readFailsFrom.end() && nPosition + nRead > bad->second)
        return 0;
    if (nRead != 0)
        std::memcpy(pData, content.data() + nPosition, nRead);
    nPosition += nRead;
    return static_cast<uint32_t>(nRead);
}

bool SimFiles::SetEndOfFile(FileHandle hFile, uint32_t nSize) {
    auto found = m_handles.find(hFile);
    if (found == m_handles.end() || openFiles.count(hFile) == 0 ||
        found->second.compare(0, 7, "device ") == 0)
        return false;
    // Shortens the content or extends it with zero bytes. The position then moves to the new end,
    // so the next write appends.
    m_files[found->second].resize(nSize);
    m_indexes.erase(found->second);
    m_positions[hFile] = nSize;
    return true;
}

bool SimFiles::WriteFile(FileHandle hFile, const void* pData, uint32_t nBytes) {
    auto found = m_handles.find(hFile);
    if (found == m_handles.end() || openFiles.count(hFile) == 0)
        return false;
    std::string bytes(static_cast<const char*>(pData), nBytes);
    // Recorded in full before the room limit applies, so the record shows what was attempted even
    // when less was stored. For a device this record is the write's whole effect.
    writes[found->second].push_back(bytes);
    if (found->second.compare(0, 7, "device ") == 0)
        return true;
    std::string& content = m_files[found->second];
    size_t& nPosition = m_positions[hFile];
    auto limit = room.find(found->second);
    // The limit in room is the size the file may grow to. With limit 10, position 8 and 5 bytes to
    // write, 2 fit; from position 10 on, none do.
    size_t nFits = limit == room.end() || limit->second >= nPosition + bytes.size() ? bytes.size()
                   : limit->second > nPosition ? limit->second - nPosition
                                               : 0;
    // Growing first keeps replace within the string, and fills any gap between the old end and the
    // position with zero bytes.
    if (content.size() < nPosition + nFits)
        content.resize(nPosition + nFits);
    content.replace(nPosition, nFits, bytes, 0, nFits);
    nPosition += nFits;
    m_indexes.erase(found->second);
    // A partial write reports failure, yet the bytes that fitted stay in the file and the position
    // has moved past them.
    return nFits == bytes.size();
}

void SimFiles::CloseHandle(FileHandle hFile) {
    openFiles.erase(hFile);
    m_newFiles.erase(hFile);
    // The key is still found through m_handles, whose entry outlives the handle. The record in
    // created goes with the content, as if the file had not been made.
    if (m_deleteOnClose.erase(hFile) != 0) {
        m_files.erase(m_handles[hFile]);
        created.erase(m_handles[hFile]);
    }
}

bool SimFiles::SetFilePointer(FileHandle hFile, uint32_t nPosition) {
    if (m_positions.count(hFile) == 0 || openFiles.count(hFile) == 0)
        return false;
    // A position past the end is accepted: reading there gives nothing, and a write fills the gap.
    m_positions[hFile] = nPosition;
    return true;
}

uint32_t SimFiles::GetFullPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) {
    // \\?\ stays before a drive path, whose . and .. segments are resolved as
    // any path's; a \\?\ path that names no drive is taken as it stands.
    std::string path = pszPath;
    std::string full = FullPathOf(path);
    // In \\?\C: the colon is at index 5, so the text must be longer than 5 before it is looked at.
    // A drive path that could not be resolved also comes back as given.
    if (path.compare(0, 4, "\\\\?\\") == 0)
        full = path.size() > 5 && path[5] == ':' && !full.empty() ? "\\\\?\\" + full : path;
    if (full.empty() || !CopyText(pBuffer, nCapacity, full.c_str()))
        return 0;
    return static_cast<uint32_t>(full.size());
}

uint32_t SimFiles::GetFinalPathNameByHandleA(FileHandle hFile, char* pBuffer, uint32_t nCapacity) {
    // A code of its own, so that a system lacking the call can be told from a call that failed
    // with 0.
    if (bNoFinalPathCall)
        return kNoSuchCall;
    auto found = m_handles.find(hFile);
    if (found == m_handles.end() || openFiles.count(hFile) == 0 || m_positions.count(hFile) == 0)
        return 0;
    // An entry in finalPaths makes an opened file report another location than the key it was
    // opened under.
    auto redirected = finalPaths.find(found->second);
    std::string final =
        "\\\\?\\" + (redirected != finalPaths.end() ? redirected->second : found->second);
    if (!CopyText(pBuffer, nCapacity, final.c_str()))
        return 0;
    return static_cast<uint32_t>(final.size());
}

uint32_t SimFiles::GetFileVersionInfoA(const char* pszPath, void* pData, uint32_t nCapacity) {
    std::string resource;
    // The running module answers from versionResource and needs no entry in m_files. Another path
    // must name a file and have a resource set for it.
    if (KeyOf(pszPath, *this) == KeyOf(modulePath, *this)) {
        resource = versionResource;
    } else if (Look(pszPath, true) == PathKind::File) {
        auto found = m_versionResources.find(Redirected(KeyOf(pszPath, *this)));
        if (found != m_versionResources.end())
            resource = found->second;
    }
    if (resource.empty())
        return 0;
    // Eight bytes that change from one call to the next follow the resource, so two reads of the
    // same file differ in their tail. They count towards the size: a resource of 92 bytes needs a
    // buffer of 100 and returns 100.
    resource.append(8, static_cast<char>(++m_nScratch));
    if (resource.size() > nCapacity)
        return 0;
    std::memcpy(pData, resource.data(), resource.size());
    return static_cast<uint32_t>(resource.size());
}

void SimFiles::Write(const std::string& path, const std::string& content) {
    m_files[KeyOf(path, *this)] = content;
    // Without this a profile read would go on answering from the old content.
    m_indexes.erase(KeyOf(path, *this));
}

void SimFiles::MakeFolder(const std::string& path) {
    m_folders.insert(KeyOf(path, *this));
}

bool SimFiles::Exists(const std::string& path) const {
    return m_files.count(KeyOf(path, *this)) != 0;
}

std::string SimFiles::Read(const std::string& path) const {
    auto found = m_files.find(KeyOf(path, *this));
    return found == m_files.end() ? std::string() : found->second;
}

void SimFiles::SetVersionResource(const std::string& path, const std::string& resource) {
    m_versionResources[KeyOf(path, *this)] = resource;
}

SimFiles::PathKind SimFiles::Look(const char* pszPath, bool bLengthLimit,
                                  std::string* pContent) const {
    std::optional<std::string> key =
        ResolvePath(pszPath, bLengthLimit ? kAnsiPathLimit : 0, codePage);
    if (!key || key->empty())
        return PathKind::Refused;
    key = Redirected(LongForm(*key));
    // Tested before files and folders, so a device name wins in whatever folder it stands.
    if (devices.count(std::string(LastName(*key, codePage))) != 0)
        return PathKind::Device;
    auto file = m_files.find(*key);
    if (file != m_files.end()) {
        // The content is handed out for a file only; for the other kinds *pContent keeps its old
        // value.
        if (pContent != nullptr)
            *pContent = file->second;
        return PathKind::File;
    }
    if (IsFolder(*key))
        return PathKind::Folder;
    std::string folder(FolderOf(*key, codePage));
    // Tells a free name in an existing folder, where a file can be created, from one whose folder
    // is absent. A key with no folder part counts as the former.
    return folder.empty() || IsFolder(folder) ? PathKind::Missing : PathKind::NoFolder;
}

uint32_t SimFiles::AttributesOf(PathKind kind) {
    switch (kind) {
    case PathKind::File:
    case PathKind::Device:
        return kFileAttributeNormal;
    case PathKind::Folder:
        return kFileAttributeDirectory;
    // Missing names, absent folders and refused paths all look alike to the caller.
    default:
        return kInvalidFileAttributes;
    }
}

std::string SimFiles::FullPathOf(const std::string& path) const {
    std::string full = path.compare(0, 4, "\\\\?\\") == 0 ? path.substr(4) : path;
    bool bRooted = !full.empty() && (full[0] == '\\' || full[0] == '/');
    // With C:\work current, a.txt becomes C:\work\a.txt, while \a.txt takes only the drive and
    // becomes C:\a.txt.
    if (full.size() < 2 || full[1] != ':')
        full = bRooted ? currentDirectory.substr(0, 2) + full : currentDirectory + '\\' + full;
    std::optional<std::string> resolved = ResolvePath(full, 0, codePage);
    // Empty text is the sign of a refused path that the callers test for.
    return resolved ? *resolved : std::string();
}

std::string SimFiles::LongForm(const std::string& resolved) const {
    // Name by name from the drive, each folder already in its long form.
    std::string path;
    size_t nStart = 0;
    while (nStart <= resolved.size()) {
        size_t nEnd = resolved.find('\\', nStart);
        if (nEnd == std::string::npos)
            nEnd = resolved.size();
        path += (nStart == 0 ? "" : "\\") + resolved.substr(nStart, nEnd - nStart);
        // The path built so far is replaced as a whole: if c:\progra~1 maps to c:\program files,
        // then c:\progra~1\x continues as c:\program files\x. Keys of shortNames must therefore
        // have their parent folders in long form already.
        auto found = shortNames.find(path);
        if (found != shortNames.end())
            path = found->second;
        nStart = nEnd + 1;
    }
    return path;
}

std::string SimFiles::SimVersionResource(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // VS_VERSIONINFO: its length, the fixed part's length, type 0, the key
    // in UTF-16 with its terminator, padding to 4 bytes, then
    // VS_FIXEDFILEINFO with the signature, the structure version and the
    // file version.
    std::string r;
    auto add16 = [&](uint32_t n) {
        r += static_cast<char>(n & 0xFF);
        r += static_cast<char>(n >> 8 & 0xFF);
    };
    auto add32 = [&](uint32_t n) {
        add16(n & 0xFFFF);
        add16(n >> 16);
    };
    // A placeholder for the total length, filled in at the end.
    add16(0);
    add16(52);
    add16(0);
    for (char ch : std::string("VS_VERSION_INFO"))
        add16(static_cast<unsigned char>(ch));
    add16(0);
    // The header's 6 bytes, the 15 characters of the key at 2 bytes each and its terminator make
    // 38; these 2 bring the fixed part to offset 40, a multiple of 4.
    add16(0);
    add32(0xFEEF04BD);
    add32(0x00010000);
    add32(static_cast<uint32_t>(a) << 16 | b);
    add32(static_cast<uint32_t>(c) << 16 | d);
    // The fields not written above become zero, for 92 bytes in all.
    r.resize(40 + 52, '\0');
    // 92 fits in the low byte, so the high byte can stay zero.
    r[0] = static_cast<char>(r.size());
    return r;
}

bool SimFiles::IsFolder(const std::string& key) const {
    // A drive; a folder made empty; a folder that holds a file or a folder.
    if (key.size() == 2 && key[1] == ':')
        return true;
    if (m_folders.count(key) != 0)
        return true;
    // The closing backslash keeps c:\ab from passing as a folder merely because c:\abc\x exists.
    std::string prefix = key + '\\';
    // Keys are in sorted order, so if one begins with the prefix, the first key not below the
    // prefix does, and a single comparison settles it.
    auto file = m_files.lower_bound(prefix);
    if (file != m_files.end() && file->first.compare(0, prefix.size(), prefix) == 0)
        return true;
    auto folder = m_folders.lower_bound(prefix);
    return folder != m_folders.end() && folder->compare(0, prefix.size(), prefix) == 0;
}
