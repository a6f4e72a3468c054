#pragma once
// The simulated machine's files and the facts of the process that runs on
// it: the launcher's module and command line, who runs it and where, and
// the files it reads and writes.
#include "base/Text.h"
#include "platform/Ports.h"
#include "platform/sim/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class SimFiles : public IModulePort, public IProfilePort, public IFilePort {
  public:
    static constexpr uint32_t kFileAttributeNormal = 0x80;

    uint32_t GetModuleFileNameA(char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetModuleFileNameW(char* pBuffer, uint32_t nCapacity, bool* pbLossy) override;
    bool FindResourceA(uint32_t nType, uint32_t nId, const void** ppData,
                       uint32_t* pcbData) override;
    const char* GetCommandLineA() override { return commandLine.c_str(); }
    bool GetComputerNameA(char* pBuffer, uint32_t nCapacity) override;
    bool GetUserNameA(char* pBuffer, uint32_t nCapacity) override;
    bool GetCurrentDirectoryA(char* pBuffer, uint32_t nCapacity) override;
    bool GetSystemDirectoryA(char* pBuffer, uint32_t nCapacity) override {
        return CopyText(pBuffer, nCapacity, systemDirectory.c_str());
    }
    bool GetSystemWindowsDirectoryA(char* pBuffer, uint32_t nCapacity) override {
        return CopyText(pBuffer, nCapacity, windowsDirectory.c_str());
    }
    uint32_t GetACP() override { return codePage; }
    bool GetComputerNameExA(char* pBuffer, uint32_t nCapacity) override;
    bool GetAccountDomainA(char* pBuffer, uint32_t nCapacity) override;
    bool ProcessIdToSessionId(uint32_t* pSessionId) override;
    uint32_t GetCurrentProcessId() override { return processId; }

    uint32_t GetPrivateProfileStringA(const char* pszSection, const char* pszKey,
                                      const char* pszDefault, char* pDest, uint32_t nCapacity,
                                      const char* pszPath) override;

    uint32_t GetFileAttributesA(const char* pszPath) override;
    FileHandle CreateFileA(const char* pszPath, FileOpen how) override;
    bool DeleteFileByHandle(FileHandle hFile) override;
    uint32_t GetLongPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetFileType(FileHandle hFile) override;
    bool IsOwnedByTrustedAccount(FileHandle hFile) override;
    bool GetFileInformationByHandle(FileHandle hFile, FileInformation* pInfo) override;
    uint32_t ReadFile(FileHandle hFile, void* pData, uint32_t nBytes) override;
    bool SetEndOfFile(FileHandle hFile, uint32_t nSize) override;
    bool WriteFile(FileHandle hFile, const void* pData, uint32_t nBytes) override;
    void CloseHandle(FileHandle hFile) override;
    uint32_t GetLastError() override { return lastError; }
    bool SetFilePointer(FileHandle hFile, uint32_t nPosition) override;
    uint32_t GetFullPathNameA(const char* pszPath, char* pBuffer, uint32_t nCapacity) override;
    uint32_t GetFinalPathNameByHandleA(FileHandle hFile, char* pBuffer,
                                       uint32_t nCapacity) override;
    // The launcher's own file answers with versionResource; another file
    // with the resource set for it, and none without.
    uint32_t GetFileVersionInfoA(const char* pszPath, void* pData, uint32_t nCapacity) override;

    void Write(const std::string& path, const std::string& content);
    // An empty folder (a folder also exists when a file lies below it).
    void MakeFolder(const std::string& path);
    bool Exists(const std::string& path) const;
    // The file's content, empty when there is none.
    std::string Read(const std::string& path) const;
    void SetVersionResource(const std::string& path, const std::string& resource);

    // What a path names, read as the system's file calls read it, with the
    // ANSI calls' length limit or without; the file's content goes to
    // *pContent.
    enum class PathKind { File, Device, Folder, Missing, NoFolder, Refused };
    PathKind Look(const char* pszPath, bool bLengthLimit, std::string* pContent = nullptr) const;
    // What GetFileAttributesA reports of a path of the kind.
    static uint32_t AttributesOf(PathKind kind);
    // The full path as the system makes it of a relative one (against the
    // current folder), resolved (SimPath.h); \\?\ is taken off.
    std::string FullPathOf(const std::string& path) const;
    // The path with its 8.3 names in their long form.
    std::string LongForm(const std::string& resolved) const;

    // The file system redirector of a 32-bit process on 64-bit Windows:
    // below the Windows folder, System32 is SysWOW64 but for the folders
    // the system exempts, and from Vista on Sysnative is the real System32.
    // Off (or unset): the caller sees the folders as they are.
    enum class Redirection { Off, Xp, Vista, Seven };
    std::function<Redirection()> redirection;
    // The resolved path (lower case) as the caller's file calls reach it.
    std::string Redirected(const std::string& resolved) const;

    // A version resource (VS_VERSIONINFO) that gives the file version a.b.c.d.
    static std::string SimVersionResource(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

    std::string modulePath = "C:\\Pkg\\Setup.exe";
    // The module path as the wide one converts without best fit, where a
    // character of it has no form in the code page ('?' stands in for it);
    // empty: the same as modulePath.
    std::string modulePathNoBestFit;
    bool bModuleFails = false;
    // The launcher's version resource (empty: none) and command line.
    std::string versionResource = SimVersionResource(1, 0, 0, 0);
    std::string commandLine = "\"C:\\Pkg\\Setup.exe\"";
    std::vector<std::string> profileKeysRead;

    // Who and where the launcher runs.
    std::string computerName = "PC-0042";
    std::string userName = "Administrator";
    std::string currentDirectory = "C:\\Pkg";
    // A 32-bit launcher on 64-bit Windows also sees Sysnative below the
    // Windows folder, if a test puts a file there.
    std::string systemDirectory = "C:\\Windows\\System32";
    std::string windowsDirectory = "C:\\Windows";
    uint32_t codePage = 1252;
    std::string dnsName = "pc-0042.corp.example";
    std::string accountDomain = "CORP";
    // The session the launcher runs in (a service's is 0); bSessionFails:
    // the system cannot tell.
    uint32_t sessionId = 1;
    bool bSessionFails = false;
    uint32_t processId = 4242;

    // Files that cannot be written; names that open a character device
    // (lower case, as the last name of a path: "nul", "con").
    std::set<std::string> readOnly;
    // Files another process holds open with share mode 0 (an unfinished
    // copy, a sync client): no one else opens or reads them.
    std::set<std::string> heldExclusively;
    std::set<std::string> devices = {"nul", "con"};
    std::set<FileHandle> openFiles;
    // Every WriteFile call's bytes, in order, by file.
    std::map<std::string, std::vector<std::string>> writes;
    // Files (lower case) that are reparse points, and files with more names
    // than one, by their number of links.
    std::set<std::string> reparsePoints;
    std::map<std::string, uint32_t> links;
    // Files (lower case) that cannot grow beyond a size, as on a full disk: a
    // write takes what fits and fails.
    std::map<std::string, size_t> room;
    // Files (lower case) whose reads from an offset on fail, as on a disk
    // with a bad sector.
    std::map<std::string, size_t> readFailsFrom;
    // 8.3 names: the resolved path of a short name (lower case, its folder
    // in the long form) and the long name it stands for ("c:\\users\\admi~gz1"
    // -> "c:\\users\\administrator"). Every call but GetFullPathNameA reads
    // a path through them.
    std::map<std::string, std::string> shortNames;
    // A system without SetFileInformationByHandle (XP), or one that
    // refuses it.
    bool bNoDeleteByHandle = false;
    // Files created, by resolved path, with whether they got their own DACL
    // (FileOpen::NewProtected); a folder where no DACL can be set.
    std::map<std::string, bool> created;
    // The file at the path is owned by another account than SYSTEM, the
    // Administrators group or the launcher's own: a standard user's, made
    // before the run. Every other file is owned as the launcher's own.
    void SetForeignOwner(const std::string& path);
    std::set<std::string> foreignOwned; // by the path as the file's handles know it
    // Folders (lower case) where a file cannot be created with a DACL of its
    // own: the system answers with this error.
    std::map<std::string, uint32_t> noDaclFolders;
    // The error of the latest CreateFileA that failed: a file already open
    // for writing cannot be opened for writing again (sharing violation),
    // a missing folder is ERROR_PATH_NOT_FOUND, a folder or a file that
    // cannot be written ERROR_ACCESS_DENIED.
    uint32_t lastError = 0;
    // Named pipes a server offers (\\.\pipe\NAME, lower case); a system
    // without GetFinalPathNameByHandleA (XP); final paths that differ from
    // the path opened (a folder on the way is a junction), by resolved path.
    std::set<std::string> pipes;
    bool bNoFinalPathCall = false;
    std::map<std::string, std::string> finalPaths;

  private:
    bool IsFolder(const std::string& key) const;

    std::map<std::string, std::string> m_files; // by resolved path (SimPath.h)
    std::set<std::string> m_folders;            // made empty, by resolved path
    // Each settings file is parsed once for all its reads.
    std::map<std::string, CIniIndex> m_indexes;
    std::map<FileHandle, std::string> m_handles; // resolved path, or a device name
    uintptr_t m_nNextFile = 0x500;
    std::map<FileHandle, size_t> m_positions;
    std::map<std::string, std::string> m_versionResources; // by resolved path
    // The system hands out more room than the resource needs, and what lies
    // beyond it differs from call to call.
    uint8_t m_nScratch = 0;
    // Handles of files opened as new, and those to delete at their close.
    std::set<FileHandle> m_newFiles;
    std::set<FileHandle> m_deleteOnClose;
};
