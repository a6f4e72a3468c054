// Answers every case of the conformance table through the real system calls
// and writes the answers: ConformanceProbe.exe CASES.tsv ANSWERS.tsv. Each
// case gets a fresh C:\Conf laid out with its files (written through the
// system's long-path form, so that the limits under test do not stand in
// the way of the set-up). Started with no arguments, or with --child, it is
// the program the cases start, and ends at once with exit code 0.
#include "ConformanceTable.h"
#include "platform/sim/PeImage.h"

#include <windows.h>
// windows.h first: shellapi.h and shlwapi.h build on its types.
#include <aclapi.h>
#include <sddl.h>
#include <setupapi.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
// The cases name files in ANSI bytes, as the launcher does; the wide calls
// must see the same names, so the bytes go through the ANSI code page (a
// byte taken as its own code point names another file beyond ASCII).
std::wstring LongPath(const std::string& path) {
    // The prefix lifts the MAX_PATH limit and also switches off path normalisation, so callers
    // must pass a full path with backslashes and no "." or ".." parts.
    std::wstring wide = L"\\\\?\\";
    int nChars =
        MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    // An empty or unconvertible path yields the bare prefix, which names no file, so the call that
    // uses it fails.
    if (nChars <= 0)
        return wide;
    size_t nStart = wide.size();
    wide.resize(nStart + static_cast<size_t>(nChars));
    // The source length is given, so no terminator is written and the nChars characters fill the
    // resized part exactly.
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[nStart],
                        nChars);
    return wide;
}

// Empties a folder depth first, since RemoveDirectoryW takes only an empty one. Failures are not
// reported here: LayOut notices them when it cannot create the root again. A folder that does not
// exist is no error.
void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            // FindFirstFileW lists these two beside the real children; they must not be followed.
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = dir + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(hFind, &data));
        // The search handle must be closed before the folder is removed, because it keeps the
        // folder open.
        FindClose(hFind);
    }
    RemoveDirectoryW(dir.c_str());
}

// Every folder above the path, then the path itself when it is a folder.
bool MakeFolders(const std::string& path, bool bLast) {
    // Starts at the end of the root, so the first prefix is the root itself. For "C:\Conf\A\b.txt"
    // the loop makes "C:\Conf" at 7 and "C:\Conf\A" at 9; the full path is made only when bLast is
    // set.
    for (size_t i = std::string(kConformanceRoot).size(); i <= path.size(); ++i) {
        if (i == path.size() ? !bLast : path[i] != '\\')
            continue;
        std::wstring folder = LongPath(path.substr(0, i));
        // A folder that stands already is accepted, since the root and the parents shared by
        // several entries come up again and again.
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

// Writes the bytes with no newline translation and replaces a file of that name. A short write
// counts as a failure, so no case runs against a truncated file.
bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD nWritten = 0;
    BOOL bOk = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &nWritten, nullptr);
    CloseHandle(h);
    return bOk && nWritten == bytes.size();
}

std::string SelfPath() {
    char sz[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, sz, sizeof(sz));
    // A result as large as the buffer means the path was cut off; it becomes an empty string
    // rather than a wrong path.
    return std::string(sz, n < sizeof(sz) ? n : 0);
}

// Gives each case a root that holds only its own files, added in the order of the row. A false
// return makes main leave the case out of the answers.
bool LayOut(const ConformanceCase& c) {
    RemoveTree(LongPath(kConformanceRoot));
    // Fails when the old root could not be removed, for example because a file in it is still
    // open. That stops files of one case from leaking into the next.
    if (!CreateDirectoryA(kConformanceRoot, nullptr))
        return false;
    for (const ConformanceFile& file : c.files) {
        std::string path = ConformancePath(file.path);
        if (!MakeFolders(path, file.kind == ConformanceFile::Kind::Folder))
            return false;
        // With no machine named, the program is a copy of this probe, which main ends at once
        // unless it is told to sleep.
        if (file.kind == ConformanceFile::Kind::Program && file.nMachine == 0 &&
            !CopyFileW(LongPath(SelfPath()).c_str(), LongPath(path).c_str(), FALSE))
            return false;
        // A named machine gets a generated image, because a copy of the probe has only the machine
        // it was built for.
        if (file.kind == ConformanceFile::Kind::Program && file.nMachine != 0 &&
            !WriteBytes(path, MinimalProgramImage(file.nMachine, 5, 1)))
            return false;
        if (file.kind == ConformanceFile::Kind::Bytes && !WriteBytes(path, file.bytes))
            return false;
    }
    return true;
}

// The .msu association of a system with an installer for such packages
// (this program, as --child), or none at all.
void SetMsuInstaller(bool bInstaller) {
    const char kProgId[] = "SaldrinConformance.msu";
    // Both keys go first, whatever an earlier row left behind, so the outcome depends on
    // bInstaller alone.
    SHDeleteKeyA(HKEY_CLASSES_ROOT, ".msu");
    SHDeleteKeyA(HKEY_CLASSES_ROOT, kProgId);
    if (!bInstaller)
        return;
    // The quotes keep paths with spaces in one piece, and the shell puts the package's path in
    // place of %1. With --child in front, main returns 0 without reading a table.
    std::string command = "\"" + SelfPath() + "\" --child \"%1\"";
    RegSetValueA(HKEY_CLASSES_ROOT, ".msu", REG_SZ, kProgId, sizeof(kProgId));
    RegSetValueA(HKEY_CLASSES_ROOT, "SaldrinConformance.msu\\shell\\open\\command", REG_SZ,
                 command.c_str(), static_cast<DWORD>(command.size() + 1));
}

// The log file as the launcher opens it: as it is, or else as a new file,
// with the right to delete it then (and, for an elevated launcher, a DACL of
// its own).
HANDLE OpenLog(const std::string& path, bool* pCreated = nullptr,
               SECURITY_ATTRIBUTES* pAttributes = nullptr) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target. The two SECURITY
    // flags matter when the path is a named pipe: its server may then identify the caller but not
    // act as it.
    const DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                         SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    // Other openers may only read while this handle is open. A second OpenLog on the same file
    // asks for write access and so fails with a sharing violation, which is what the "held" rows
    // look for.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, kFlags, nullptr);
    if (pCreated != nullptr)
        *pCreated = false;
    // Only a missing file leads on to creation. A missing folder gives ERROR_PATH_NOT_FOUND
    // instead and is returned as a failure, with the error left for the caller to read.
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND)
        return h;
    // CREATE_NEW fails if the file has appeared since the first attempt, so *pCreated is true only
    // for a file made here. The DELETE right and pAttributes belong to this branch alone: an
    // existing file keeps its own DACL and is opened without the right to delete.
    h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                    pAttributes, CREATE_NEW, kFlags, nullptr);
    if (pCreated != nullptr)
        *pCreated = h != INVALID_HANDLE_VALUE;
    return h;
}

// The launcher's DACL of a log it creates elevated.
std::string LogSddl() {
    HANDLE hToken = nullptr;
    // "P" shuts out inherited entries. The three entries give SYSTEM and the Administrators group
    // full access, and the account that runs the probe read access.
    std::string sddl = "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;";
    // Room for TOKEN_USER and the SID that follows it. The structure points into this same buffer,
    // so the buffer must live until the SID has been converted.
    DWORD user[128] = {};
    DWORD cb = 0;
    char* pszSid = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
        if (GetTokenInformation(hToken, TokenUser, user, sizeof(user), &cb) &&
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &pszSid)) {
            sddl += pszSid;
            LocalFree(pszSid);
        }
        CloseHandle(hToken);
    }
    return sddl + ")";
}

// Runs on a thread of its own because a mutex belongs to a thread: MutexAnswer could wait again at
// once on a mutex it held itself. The events it opens must exist before it starts.
DWORD WINAPI HoldAndAbandon(LPVOID pName) {
    // Takes the mutex, says so, and ends without letting it go when told.
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, static_cast<const char*>(pName));
    WaitForSingleObject(hMutex, INFINITE);
    HANDLE hTaken = OpenEventA(EVENT_MODIFY_STATE, FALSE, "SaldrinConformanceTaken");
    SetEvent(hTaken);
    CloseHandle(hTaken);
    HANDLE hGo = OpenEventA(SYNCHRONIZE, FALSE, "SaldrinConformanceGo");
    // The bound lets the thread end even if the signal does not come.
    WaitForSingleObject(hGo, 10000);
    CloseHandle(hGo);
    // Closing the handle does not release the mutex. It counts as abandoned once the thread ends
    // while owning it.
    CloseHandle(hMutex);
    return 0;
}

std::string WaitWord(DWORD dwResult) {
    return dwResult == WAIT_OBJECT_0    ? "taken"
           : dwResult == WAIT_ABANDONED ? "abandoned"
           : dwResult == WAIT_TIMEOUT   ? "timed-out"
                                        : "failed";
}

// Takes one mutex through four waits. With a new name they give "taken|timed-out|abandoned|taken":
// free, held by the thread, left by the ended thread, and taken again by its present owner.
std::string MutexAnswer(const std::string& name) {
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (hMutex == nullptr)
        return "failed error=" + std::to_string(GetLastError());
    std::string answer = WaitWord(WaitForSingleObject(hMutex, 0));
    // Without this release the thread would wait for the mutex without end.
    ReleaseMutex(hMutex);
    // Both events are created before the thread, which opens them by name. They are manual-reset,
    // so a signal sent before the other side waits is not lost.
    HANDLE hTaken = CreateEventA(nullptr, TRUE, FALSE, "SaldrinConformanceTaken");
    HANDLE hGo = CreateEventA(nullptr, TRUE, FALSE, "SaldrinConformanceGo");
    HANDLE hThread =
        CreateThread(nullptr, 0, HoldAndAbandon, const_cast<char*>(name.c_str()), 0, nullptr);
    // Makes sure the thread owns the mutex before the next wait; otherwise that wait could take it
    // first.
    WaitForSingleObject(hTaken, 10000);
    answer += "|" + WaitWord(WaitForSingleObject(hMutex, 100));
    SetEvent(hGo);
    // The thread must have ended before the next wait, for only then is the mutex abandoned.
    WaitForSingleObject(hThread, 10000);
    answer += "|" + WaitWord(WaitForSingleObject(hMutex, 1000));
    answer += "|" + WaitWord(WaitForSingleObject(hMutex, 0));
    // An abandoned wait grants ownership too, and the wait after it raised the count to two, so
    // two releases are needed.
    ReleaseMutex(hMutex);
    ReleaseMutex(hMutex);
    for (HANDLE h : {hThread, hGo, hTaken, hMutex})
        CloseHandle(h);
    return answer;
}

// The install lock's mutex where another account made an object of its name
// first (an event or a semaphore): CreateMutexA with the lock's DACL fails.
std::string MutexSquatAnswer(const ConformanceCase& c) {
    // Events, semaphores and mutexes share one space of names, so CreateMutexA fails on a name
    // that another kind of object has. hOther must stay open until after that call, or the name
    // would be free again. Any second argument but "event" makes a semaphore.
    HANDLE hOther = c.args[1] == "event" ? CreateEventA(nullptr, TRUE, FALSE, c.args[0].c_str())
                                         : CreateSemaphoreA(nullptr, 1, 1, c.args[0].c_str());
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;GA;;;SY)(A;;GA;;;BA)",
                                                         SDDL_REVISION_1, &pDescriptor, nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), pDescriptor, FALSE};
    HANDLE hMutex = CreateMutexA(&attributes, FALSE, c.args[0].c_str());
    std::string answer = hMutex != nullptr ? "created" : "failed";
    for (HANDLE h : {hMutex, hOther}) {
        if (h != nullptr)
            CloseHandle(h);
    }
    LocalFree(pDescriptor);
    return answer;
}

// The install lock in a private namespace whose boundary holds the
// Administrators group, looked up as the launcher looks the calls up.
std::string NamespaceAnswer(const ConformanceCase& c) {
    // The calls are looked up at run time, so the probe also starts on a system without them and
    // answers "no such call".
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    using CreateBoundaryFn = HANDLE(WINAPI*)(LPCWSTR, ULONG);
    using AddSidFn = BOOL(WINAPI*)(HANDLE*, PSID);
    using CreateNamespaceFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
    using OpenNamespaceFn = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
    using CloseNamespaceFn = BOOLEAN(WINAPI*)(HANDLE, ULONG);
    auto look = [&](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(hKernel, name));
    };
    auto pCreateBoundary = reinterpret_cast<CreateBoundaryFn>(look("CreateBoundaryDescriptorW"));
    auto pAddSid = reinterpret_cast<AddSidFn>(look("AddSIDToBoundaryDescriptor"));
    auto pCreate = reinterpret_cast<CreateNamespaceFn>(look("CreatePrivateNamespaceW"));
    auto pOpen = reinterpret_cast<OpenNamespaceFn>(look("OpenPrivateNamespaceW"));
    auto pClose = reinterpret_cast<CloseNamespaceFn>(look("ClosePrivateNamespace"));
    if (!pCreateBoundary || !pAddSid || !pCreate || !pOpen || !pClose)
        return "no such call";
    // Widens byte by byte, which keeps the name intact only for ASCII, so the alias in the table
    // must be ASCII.
    std::wstring alias(c.args[0].begin(), c.args[0].end());
    HANDLE hBoundary = pCreateBoundary(alias.c_str(), 0);
    // Declared as DWORDs so that the SID is suitably aligned.
    DWORD sid[SECURITY_MAX_SID_SIZE / sizeof(DWORD)] = {};
    DWORD cb = sizeof(sid);
    // The boundary is passed by address because adding a SID may change the handle.
    if (hBoundary == nullptr ||
        !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &cb) ||
        !pAddSid(&hBoundary, sid))
        return "no boundary";
    HANDLE hNamespace = pCreate(nullptr, hBoundary, alias.c_str());
    // A namespace with this alias and boundary may exist already; opening it then stands in for
    // creating it, and both ways lead to the same mutex check.
    if (hNamespace == nullptr && GetLastError() == ERROR_ALREADY_EXISTS)
        hNamespace = pOpen(hBoundary, alias.c_str());
    if (hNamespace == nullptr)
        return "failed error=" + std::to_string(GetLastError());
    // An object in the namespace is named by the alias, a backslash and its own name: "Alias\Lock"
    // for the arguments "Alias|Lock".
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, (c.args[0] + "\\" + c.args[1]).c_str());
    std::string answer =
        hMutex != nullptr ? "created|" + WaitWord(WaitForSingleObject(hMutex, 0)) : "failed";
    if (hMutex != nullptr)
        CloseHandle(hMutex);
    pClose(hNamespace, 0);
    return answer;
}

std::string LogAnswer(const ConformanceCase& c) {
    HANDLE hPipe = INVALID_HANDLE_VALUE;
    // The pipe must exist before the log path is opened. A client can connect to this instance
    // without the server having called ConnectNamedPipe.
    if (c.bPipeServer)
        hPipe = CreateNamedPipeA("\\\\.\\pipe\\saldrin", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512,
                                 512, 0, nullptr);
    std::string path = LogPathArgument(c.args[0]);
    // Any second argument holds the file open through a first handle, so the open below meets a
    // sharing violation and the answer is "failed error=32".
    HANDLE hHeld = c.args.size() > 1 ? OpenLog(path) : INVALID_HANDLE_VALUE;
    HANDLE h = OpenLog(path);
    // Read at once, before the calls below can replace it.
    DWORD nError = GetLastError();
    DWORD nType = h != INVALID_HANDLE_VALUE ? GetFileType(h) : 0;
    std::string finalPath;
    using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
    FinalPathFn pfn = reinterpret_cast<FinalPathFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    // The final path is asked for files on disk only; for a pipe or a device the answer gives just
    // the type.
    if (nType == FILE_TYPE_DISK && pfn != nullptr) {
        char sz[600];
        DWORD n = pfn(h, sz, sizeof(sz), 0);
        // On failure n is 0, and for a short buffer it is the size needed. Both leave finalPath
        // empty, and LogOpenAnswer then leaves out the "final=" part.
        finalPath.assign(sz, n < sizeof(sz) ? n : 0);
    }
    for (HANDLE hOpen : {h, hHeld, hPipe}) {
        if (hOpen != INVALID_HANDLE_VALUE)
            CloseHandle(hOpen);
    }
    return LogOpenAnswer(h != INVALID_HANDLE_VALUE, nError, nType, finalPath);
}

// A device entry of the media class whose first hardware ID is the text, as
// the end-to-end tests make them; then the launcher's removal of it: the
// entry found in the list of every class by that ID, and removed.
std::string RemoveEntry(const std::string& hardwareId) {
    const GUID kMediaClass = {
        0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    // The property is a list of strings: the first NUL ends the ID and the second ends the list.
    std::string ids = hardwareId + std::string(2, '\0');
    HDEVINFO hNew = SetupDiCreateDeviceInfoList(&kMediaClass, nullptr);
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    // Each step needs the one before it, and the chain stops at the first failure. Registering
    // makes the entry lasting, so it outlives the list destroyed below and can be found again.
    bool bCreated = hNew != INVALID_HANDLE_VALUE &&
                    SetupDiCreateDeviceInfoA(hNew, "SaldrinConformance", &kMediaClass, nullptr,
                                             nullptr, DICD_GENERATE_ID, &device) &&
                    SetupDiSetDeviceRegistryPropertyA(hNew, &device, SPDRP_HARDWAREID,
                                                      reinterpret_cast<const BYTE*>(ids.data()),
                                                      static_cast<DWORD>(ids.size())) &&
                    SetupDiRegisterDeviceInfo(hNew, &device, 0, nullptr, nullptr, nullptr);
    if (hNew != INVALID_HANDLE_VALUE)
        SetupDiDestroyDeviceInfoList(hNew);
    if (!bCreated)
        return RemoveAnswer(false, 0);
    // DIGCF_PRESENT is left out on purpose: the new entry has no device behind it and would be
    // missing from a list of present devices.
    HDEVINFO hAll = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (hAll == INVALID_HANDLE_VALUE)
        return RemoveAnswer(false, 0);
    // Stands as the answer when no entry in the list carries the ID.
    DWORD nError = ERROR_NOT_FOUND;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(hAll, i, &device); ++i) {
        char sz[512] = {};
        // Entries without a hardware ID are passed over. The buffer is zeroed and one byte is held
        // back, so sz is terminated, and the comparison sees only the first ID of the list.
        if (!SetupDiGetDeviceRegistryPropertyA(hAll, &device, SPDRP_HARDWAREID, nullptr,
                                               reinterpret_cast<BYTE*>(sz), sizeof(sz) - 1,
                                               nullptr) ||
            hardwareId != sz)
            continue;
        // Only the first match is removed, and the error is read before the list is destroyed.
        nError = SetupDiRemoveDevice(hAll, &device) ? 0 : GetLastError();
        break;
    }
    SetupDiDestroyDeviceInfoList(hAll);
    return RemoveAnswer(true, nError);
}

// The key written through both views, then each key read as the launcher
// reads its keys: no view asked for, so a 32-bit process on a 64-bit system
// gets the 32-bit view.
std::string RegistryViewAnswer(const ConformanceCase& c) {
    const REGSAM views[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    const char* texts[] = {kNativeViewText, kWow64ViewText};
    // The 64-bit view is written first. Where both views are one key, as on a 32-bit system, the
    // second write replaces the first and each read of that key gives "32-bit view".
    for (int i = 0; i < 2; ++i) {
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, c.args[0].c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE | views[i], nullptr, &hKey, nullptr) != ERROR_SUCCESS)
            return "not-written";
        RegSetValueExA(hKey, kViewValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(texts[i]),
                       static_cast<DWORD>(std::strlen(texts[i]) + 1));
        RegCloseKey(hKey);
    }
    std::string answer;
    for (size_t i = 1; i < c.args.size(); ++i) {
        HKEY hKey = nullptr;
        char sz[64] = {};
        // One byte is held back so that the zeroed buffer stays terminated even if the stored text
        // lacks its NUL. A longer value makes the query fail and reads as "missing".
        DWORD cb = sizeof(sz) - 1;
        bool bRead = RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.args[i].c_str(), 0, KEY_QUERY_VALUE,
                                   &hKey) == ERROR_SUCCESS;
        if (bRead) {
            bRead = RegQueryValueExA(hKey, kViewValueName, nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(sz), &cb) == ERROR_SUCCESS;
            RegCloseKey(hKey);
        }
        answer += (answer.empty() ? "" : "|") + RegistryAnswer(bRead, sz);
    }
    // The key is deleted in each view, so a later row does not read this row's values. A view that
    // shares its key with the other finds it gone, which does no harm.
    for (REGSAM view : views)
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, c.args[0].c_str(), view, 0);
    return answer;
}

// A file created in the system folder as a program names it, then what is
// where: under WOW64 the system puts a 32-bit program's System32 in SysWOW64,
// and offers Sysnative for the real one.
std::string SystemFolderAnswer(const ConformanceCase& c) {
    const std::string windows = "C:\\Windows\\";
    // The name must be one that the system folder does not use: CREATE_ALWAYS empties an existing
    // file, and the end of this function deletes it.
    std::string created = windows + "System32\\" + c.args[0];
    HANDLE h = CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string answer = h == INVALID_HANDLE_VALUE ? "failed" : "created";
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    for (size_t i = 1; i < c.args.size(); ++i)
        answer += "|" + AttributesAnswer(GetFileAttributesA((windows + c.args[i]).c_str()));
    // Deleted by the name it was created with, so a redirected path leads to the same file. This
    // comes after the look-ups, which need the file in place.
    DeleteFileA(created.c_str());
    return answer;
}

// A text of a named code page walked and converted a character at a time.
std::string CodePageAnswer(const ConformanceCase& c) {
    UINT nCodePage = static_cast<UINT>(std::stoul(c.args[0]));
    std::string answer;
    for (size_t i = 1; i < c.args.size(); ++i) {
        std::vector<std::pair<std::string, uint32_t>> characters;
        const char* p = c.args[i].c_str();
        while (*p != '\0') {
            // Steps over a lead byte and its trail byte together, by the rules of the named code
            // page: in 932 the bytes 95 5C are one character, though 5C alone is a backslash.
            const char* pNext = CharNextExA(static_cast<WORD>(nCodePage), p, 0);
            // No progress would repeat the same character without end.
            if (pNext == p)
                break;
            wchar_t wide[2] = {};
            int n = MultiByteToWideChar(nCodePage, MB_ERR_INVALID_CHARS, p,
                                        static_cast<int>(pNext - p), wide, 2);
            // Only a conversion to exactly one UTF-16 unit counts. Refused bytes, or a character
            // that needs two units, are passed on as 0 and worded "none".
            characters.push_back({std::string(p, pNext), n == 1 ? wide[0] : 0u});
            p = pNext;
        }
        // The separator goes by the index and not by whether answer is empty, so an empty first
        // text still keeps its place: the texts "" and "A" give "|41=0041".
        answer += (i == 1 ? "" : "|") + CharactersAnswer(characters);
    }
    return answer;
}

// Picks the branch for the row's call. The branches are tried in order, and the code at the end,
// with no test of its own, serves "open". ParseCases has refused unknown names, so no other call
// gets that far.
std::string Answer(const ConformanceCase& c) {
    if (c.call == "codepage")
        return CodePageAnswer(c);
    if (c.call == "log")
        return LogAnswer(c);
    if (c.call == "mutex")
        return MutexAnswer(c.args[0]);
    if (c.call == "mutexsquat")
        return MutexSquatAnswer(c);
    if (c.call == "namespace")
        return NamespaceAnswer(c);
    if (c.call == "session") {
        DWORD dwSession = 0;
        return ProcessIdToSessionId(GetCurrentProcessId(), &dwSession)
                   ? "session " + std::to_string(dwSession)
                   : std::string("failed");
    }
    if (c.call == "longpath") {
        std::string answer;
        for (const std::string& arg : c.args) {
            char szShort[600], szLong[600];
            std::string full = ConformancePath(arg);
            // Goes to the short form first and feeds the result back, so the table need not know
            // which 8.3 names the system chose. The file must exist; a failed or cut-off step
            // gives "failed" for that path alone.
            DWORD nShort = GetShortPathNameA(full.c_str(), szShort, sizeof(szShort));
            DWORD nLong = nShort != 0 && nShort < sizeof(szShort)
                              ? GetLongPathNameA(szShort, szLong, sizeof(szLong))
                              : 0;
            answer +=
                (answer.empty() ? "" : "|") +
                (nLong != 0 && nLong < sizeof(szLong) ? LowerCase(szLong) : std::string("failed"));
        }
        return answer;
    }
    if (c.call == "logdelete") {
        std::string path = LogPathArgument(c.args[0]);
        bool bCreated = false;
        HANDLE h = OpenLog(path, &bCreated);
        if (h == INVALID_HANDLE_VALUE)
            return "failed error=" + std::to_string(GetLastError());
        using SetInformationFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
        auto pfn = reinterpret_cast<SetInformationFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle")));
        BOOLEAN bDelete = TRUE;
        // Class 4 is FileDispositionInfo, which needs the DELETE right on the handle. OpenLog asks
        // for that right only when it creates the file, so an existing log gives "refused" and a
        // new one "deleted".
        bool bDeleted = pfn != nullptr && pfn(h, 4, &bDelete, sizeof(bDelete));
        // The deletion takes effect when the handle closes, so the attributes must be read after
        // this line: a new log gives "created|deleted|none".
        CloseHandle(h);
        return std::string(bCreated ? "created" : "opened") + (bDeleted ? "|deleted" : "|refused") +
               "|" + AttributesAnswer(GetFileAttributesA(path.c_str()));
    }
    if (c.call == "logowner") {
        // The owner of the log as the launcher judges it: SYSTEM, the
        // Administrators group, or the owner the probe's own new files get.
        std::string path = LogPathArgument(c.args[0]);
        bool bCreated = false;
        HANDLE h = OpenLog(path, &bCreated);
        if (h == INVALID_HANDLE_VALUE)
            return "failed error=" + std::to_string(GetLastError());
        // Will point into pDescriptor, which is therefore freed only after the last comparison of
        // the owner.
        PSID pOwner = nullptr;
        PSECURITY_DESCRIPTOR pDescriptor = nullptr;
        DWORD dwError = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner,
                                        nullptr, nullptr, nullptr, &pDescriptor);
        CloseHandle(h);
        std::string answer = bCreated ? "created" : "opened";
        if (dwError != ERROR_SUCCESS || pOwner == nullptr)
            return answer + "|unreadable";
        HANDLE hToken = nullptr;
        DWORD owner[128] = {};
        DWORD cb = 0;
        // TOKEN_OWNER is the SID's address, the SID after it.
        PSID pTokenOwner = nullptr;
        // Each test runs only if the one before it succeeded. The memcpy takes the SID's address
        // from the start of the buffer, and the comma operator puts it before EqualSid uses that
        // address.
        bool bOwn =
            OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken) &&
            GetTokenInformation(hToken, TokenOwner, owner, sizeof(owner), &cb) &&
            (memcpy(&pTokenOwner, owner, sizeof(pTokenOwner)), EqualSid(pOwner, pTokenOwner));
        // Or the account itself, TOKEN_USER's SID standing first as well.
        bOwn = bOwn ||
               (hToken != nullptr &&
                GetTokenInformation(hToken, TokenUser, owner, sizeof(owner), &cb) &&
                (memcpy(&pTokenOwner, owner, sizeof(pTokenOwner)), EqualSid(pOwner, pTokenOwner)));
        if (hToken != nullptr)
            CloseHandle(hToken);
        bool bTrusted = IsWellKnownSid(pOwner, WinLocalSystemSid) ||
                        IsWellKnownSid(pOwner, WinBuiltinAdministratorsSid) || bOwn;
        LocalFree(pDescriptor);
        return answer + (bTrusted ? "|trusted" : "|foreign");
    }
    if (c.call == "logdacl") {
        std::string path = LogPathArgument(c.args[0]);
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
                LogSddl().c_str(), SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr))
            return "no descriptor";
        bool bCreated = false;
        // The attributes count only if the file is created here. An existing log keeps its DACL,
        // and the answer then describes that one.
        HANDLE h = OpenLog(path, &bCreated, &attributes);
        LocalFree(attributes.lpSecurityDescriptor);
        if (h == INVALID_HANDLE_VALUE)
            return "failed error=" + std::to_string(GetLastError());
        CloseHandle(h);
        std::string answer = bCreated ? "created" : "opened";
        char descriptor[4096];
        DWORD cb = 0;
        BOOL bPresent = FALSE, bDefaulted = FALSE;
        PACL pDacl = nullptr;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD dwRevision = 0;
        // Reads the DACL back from the file by its path, so the answer tells what the file system
        // stored and not what was asked for.
        if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor,
                              sizeof(descriptor), &cb) ||
            !GetSecurityDescriptorDacl(descriptor, &bPresent, &pDacl, &bDefaulted) ||
            !GetSecurityDescriptorControl(descriptor, &control, &dwRevision))
            return answer + "|unreadable";
        // A missing or null DACL counts as 0 entries. A log created with the three entries of
        // LogSddl, stored unchanged, gives "created|aces=3|protected".
        answer += "|aces=" + std::to_string(bPresent && pDacl != nullptr ? pDacl->AceCount : 0);
        return answer + ((control & SE_DACL_PROTECTED) != 0 ? "|protected" : "|inherits");
    }
    if (c.call == "wait") {
        std::string path = ConformancePath(c.args[0]);
        // The program must be a copy of this probe: main recognises exactly these two arguments
        // after the program's name and sleeps for the given milliseconds.
        std::string commandLine = "\"" + path + "\" --sleep " + c.args[1];
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &si, &pi))
            return ProcessAnswer(false, 0, GetLastError());
        std::string answer;
        // The first wait has the row's limit and the next has none. A program that sleeps 1500 ms
        // with a first wait of 100 ms gives "timed-out|ended 0"; one that ends in time gives just
        // "ended 0".
        for (DWORD dwWait = std::stoul(c.args[2]);; dwWait = INFINITE) {
            if (WaitForSingleObject(pi.hProcess, dwWait) == WAIT_OBJECT_0)
                break;
            answer += "timed-out|";
        }
        DWORD nExitCode = 0;
        GetExitCodeProcess(pi.hProcess, &nExitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return answer + "ended " + std::to_string(nExitCode);
    }
    if (c.call == "registry")
        return RegistryViewAnswer(c);
    if (c.call == "sysfolder")
        return SystemFolderAnswer(c);
    if (c.call == "fullpath") {
        // GetFullPathNameA works on the text and the current folder alone, so the files named need
        // not exist.
        SetCurrentDirectoryA(kConformanceRoot);
        std::string answer;
        for (const std::string& arg : c.args) {
            char sz[600];
            DWORD n = GetFullPathNameA(arg.c_str(), sizeof(sz), sz, nullptr);
            answer += (answer.empty() ? "" : "|") +
                      (n != 0 && n < sizeof(sz) ? LowerCase(sz) : std::string("failed"));
        }
        // Leaves the root again: a process's current folder cannot be removed, and the next LayOut
        // would fail.
        SetCurrentDirectoryA("C:\\");
        return answer;
    }
    std::string path = ConformancePath(c.args[0]);
    if (c.call == "attributes" || c.call == "create") {
        std::string answer;
        size_t nFirst = 0;
        if (c.call == "create") {
            // The file is closed before any path is looked at, and the look-ups start at the
            // second argument. "a.txt|a.txt|b.txt" gives "created|file|none" when b.txt is absent.
            HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            answer = h == INVALID_HANDLE_VALUE ? "failed" : "created";
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            nFirst = 1;
        }
        for (size_t i = nFirst; i < c.args.size(); ++i) {
            if (!answer.empty())
                answer += "|";
            answer += AttributesAnswer(GetFileAttributesA(ConformancePath(c.args[i]).c_str()));
        }
        return answer;
    }
    if (c.call == "process") {
        // Quoted so that a path with spaces stays one argument. The path also goes in as the
        // application name, so the system does not have to search the command line for the
        // program.
        std::string commandLine = "\"" + path + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        SetLastError(0);
        if (!CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &si, &pi))
            return ProcessAnswer(false, 0, GetLastError());
        // Has no limit, so the programs named in these rows must end by themselves. Waiting also
        // lets the next LayOut delete the file, which cannot be done while it runs.
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD nExitCode = 0;
        GetExitCodeProcess(pi.hProcess, &nExitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return ProcessAnswer(true, nExitCode, 0);
    }
    if (c.call == "profileheld") {
        // Another process's handle is another handle: the probe's own does.
        std::string path = ConformancePath(c.args[4]);
        // Arguments 0 to 3 are those of a profile row, 4 is the file and 5 the way it is held:
        // "none", "share0" for no sharing, and anything else for shared reading.
        DWORD dwShare = c.args[5] == "share0" ? 0 : FILE_SHARE_READ;
        HANDLE hHeld = c.args[5] == "none" ? INVALID_HANDLE_VALUE
                                           : CreateFileA(path.c_str(), GENERIC_WRITE, dwShare,
                                                         nullptr, OPEN_EXISTING, 0, nullptr);
        if (c.args[5] != "none" && hHeld == INVALID_HANDLE_VALUE)
            return "not held";
        // Sharing for writing is allowed here because the holder has write access; without it this
        // open would fail in every held row. What decides is the holder's own sharing: "share0"
        // gives "refused error=32".
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                                   SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                               nullptr);
        std::string answer = h != INVALID_HANDLE_VALUE
                                 ? std::string("opened")
                                 : "refused error=" + std::to_string(GetLastError());
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        std::string buffer(4096, '\x7F');
        unsigned long nCapacity = std::stoul(c.args[3]);
        // The holder's handle is still open here, so the answer shows what the profile call
        // returns from a file in that state.
        DWORD n = GetPrivateProfileStringA(c.args[0].c_str(), c.args[1].c_str(), c.args[2].c_str(),
                                           &buffer[0], nCapacity, path.c_str());
        if (hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(hHeld);
        return answer + "|" + ProfileAnswer(n, buffer.data(), nCapacity);
    }
    if (c.call == "profile") {
        // Filled with a byte that ProfileAnswer writes as %7F, so places the call left untouched
        // show up in the answer. The capacity in the table must not exceed these 4096 bytes.
        std::string buffer(4096, '\x7F');
        unsigned long nCapacity = std::stoul(c.args[3]);
        DWORD n =
            GetPrivateProfileStringA(c.args[0].c_str(), c.args[1].c_str(), c.args[2].c_str(),
                                     &buffer[0], nCapacity, ConformancePath(c.args[4]).c_str());
        return ProfileAnswer(n, buffer.data(), nCapacity);
    }
    // Must stand before the general "machine" branch, which would otherwise take this row as well.
    if (c.call == "machine" && c.args[0] == "wow64") {
        using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
        auto pIsWow64Process = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
        BOOL bWow64 = FALSE;
        bool bAnswered =
            pIsWow64Process != nullptr && pIsWow64Process(GetCurrentProcess(), &bWow64);
        return Wow64Answer(pIsWow64Process != nullptr, bAnswered, bWow64 != FALSE);
    }
    if (c.call == "machine") {
        using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
        auto pIsWow64Process2 = reinterpret_cast<IsWow64Process2Fn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process2")));
        // Stay 0 if the call is absent or fails; MachineAnswer does not print them then.
        USHORT nProcess = 0, nNative = 0;
        bool bAnswered = pIsWow64Process2 != nullptr &&
                         pIsWow64Process2(GetCurrentProcess(), &nProcess, &nNative);
        return MachineAnswer(pIsWow64Process2 != nullptr, bAnswered, nProcess, nNative);
    }
    if (c.call == "remove")
        return RemoveEntry(c.args[0]);
    if (c.call == "versioninfo") {
        char szDll[MAX_PATH];
        UINT n = GetSystemDirectoryA(szDll, sizeof(szDll));
        // The full path makes sure that the system's own version.dll is loaded and not one from
        // the probe's folder. If loading fails, both pointers stay null and each path gives
        // "none".
        HMODULE hVersion =
            LoadLibraryA((std::string(szDll, n < sizeof(szDll) ? n : 0) + "\\version.dll").c_str());
        using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
        using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
        auto pSize = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(
            hVersion ? GetProcAddress(hVersion, "GetFileVersionInfoSizeA") : nullptr));
        auto pInfo = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(
            hVersion ? GetProcAddress(hVersion, "GetFileVersionInfoA") : nullptr));
        std::string answer;
        for (const std::string& arg : c.args) {
            std::string file = ConformancePath(arg);
            DWORD dwHandle = 0;
            DWORD cb = pSize != nullptr ? pSize(file.c_str(), &dwHandle) : 0;
            std::string data(cb, '\0');
            // Setting cb to 0 makes a failed read look like a file without version information.
            // The test for 0 comes first, so an empty buffer is not passed on.
            if (cb == 0 || pInfo == nullptr || !pInfo(file.c_str(), 0, cb, &data[0]))
                cb = 0;
            answer += (answer.empty() ? "" : "|") +
                      VersionInfoAnswer(cb, reinterpret_cast<const uint8_t*>(data.data()));
        }
        // Only after the last path, since pSize and pInfo point into the library.
        if (hVersion != nullptr)
            FreeLibrary(hVersion);
        return answer;
    }
    if (c.call == "sysdir") {
        // Zeroed, so a failed call leaves an empty string and not stray bytes.
        char szSystem[MAX_PATH] = {}, szWindows[MAX_PATH] = {};
        GetSystemDirectoryA(szSystem, MAX_PATH);
        GetSystemWindowsDirectoryA(szWindows, MAX_PATH);
        return SystemFoldersAnswer(
            szSystem, szWindows, GetFileAttributesA((std::string(szSystem) + "\\wusa.exe").c_str()),
            GetFileAttributesA((std::string(szWindows) + "\\Sysnative\\wusa.exe").c_str()));
    }
    if (c.call == "station") {
        USEROBJECTFLAGS flags = {};
        DWORD cbNeeded = 0;
        bool bRead = GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &flags,
                                               sizeof(flags), &cbNeeded) != FALSE;
        return StationAnswer(bRead, flags.dwFlags);
    }
    // Called for each "open" row, also with false, so that an association set for one row is gone
    // in the next.
    SetMsuInstaller(c.bMsuInstaller);
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    // The first flag hands back the process so that it can be waited for; the second keeps an
    // error box from halting an unattended run.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    BOOL bOpened = ShellExecuteExA(&info);
    // The handle may be null even after success, when the shell started no new process. The wait
    // gives the program time to end before the next LayOut deletes its file.
    if (info.hProcess != nullptr) {
        WaitForSingleObject(info.hProcess, 10000);
        CloseHandle(info.hProcess);
    }
    return bOpened ? "opened" : "failed";
}
} // namespace

// The child forms are handled first, before a table is read or the root touched, because cases
// start copies of this same program. A full run returns 0, or 1 when some case could not be laid
// out, or 2 when the table could not be read or parsed.
int main(int argc, char** argv) {
    // The program of the wait cases: it runs as long as it is told.
    if (argc == 3 && std::string(argv[1]) == "--sleep") {
        Sleep(static_cast<DWORD>(std::stoul(argv[2])));
        return 0;
    }
    // A child started by a case (with --child and the package opened, as an
    // installer is) ends at once, as it does with no arguments.
    if (argc < 3 || std::strcmp(argv[1], "--child") == 0)
        return 0;
    // Binary mode passes the bytes on unchanged; ParseCases takes off the carriage returns itself.
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream table;
    table << in.rdbuf();
    std::vector<ConformanceCase> cases;
    std::string error;
    if (!in || !ParseCases(table.str(), cases, error)) {
        // error is empty when the file could not be opened, as ParseCases has not run then.
        std::fprintf(stderr, "%s\n", error.empty() ? "cannot read the cases" : error.c_str());
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << "# Answers of the real system calls, as ConformanceProbe.exe recorded them.\n";
    int nFailed = 0;
    for (const ConformanceCase& c : cases) {
        // The case gets no line in the answers and the run goes on, so one bad case does not cost
        // the others.
        if (!LayOut(c)) {
            std::fprintf(stderr, "%s: cannot lay out the files\n", c.id.c_str());
            ++nFailed;
            continue;
        }
        out << c.id << '\t' << Answer(c) << '\n';
    }
    RemoveTree(LongPath(kConformanceRoot));
    // Takes away the association that the last "open" row may have set.
    SetMsuInstaller(false);
    return nFailed == 0 ? 0 : 1;
}
