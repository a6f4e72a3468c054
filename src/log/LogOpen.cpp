// The safe open of the log: a file of the launcher's own, reached by the
// path asked for, kept within its limit, or a name beside it.
#include "log/LogFile.h"

#include <cstring>

namespace {
// A whole line of the first line of a run: where a kept part of the file
// may begin.
const char kRunStart[] = "\r\nSaldrin setup log\r\n";
constexpr uint32_t kRunStartLength = sizeof(kRunStart) - 1;

// The path without the prefix that asks the system to read it as it stands.
const char* WithoutLongPrefix(const char* pszPath) {
    return TextStartsWith(pszPath, "\\\\?\\") ? pszPath + 4 : pszPath;
}
} // namespace

bool CLogFile::Open(const char* pszPath) {
    Close();
    m_bNumbered = false;
    m_bForeignOwner = false;
    // A colon after the drive names a stream of a file, which a listing of
    // the folder does not show.
    const char* pszColon = strchr(WithoutLongPrefix(pszPath), ':');
    m_failure = RunReason::LogNotAFile;
    if (pszPath[0] == '\0' || (pszColon != nullptr && (pszColon != WithoutLongPrefix(pszPath) + 1 ||
                                                       strchr(pszColon + 1, ':') != nullptr)))
        return false;
    for (int nTry = 1; !OpenPath(pszPath); ++nTry) {
        if (!IsHeld())
            return false;
        // Another account's file stays its own however long the run waits.
        if (nTry < kLogBusyTries && m_failure != RunReason::LogNotOwned) {
            m_clock.Sleep(kLogBusyPauseMs);
            continue;
        }
        return OpenNumbered(pszPath);
    }
    return true;
}

bool CLogFile::IsHeld() {
    return m_failure == RunReason::LogNotOwned ||
           (m_failure == RunReason::LogNotOpened &&
            m_files.GetLastError() == kErrorSharingViolation);
}

bool CLogFile::OpenNumbered(const char* pszPath) {
    bool bForeign = m_failure == RunReason::LogNotOwned;
    // Another launcher still writes it: this run's log goes beside it,
    // under the first number free, or else under a name no other run has
    // (a shared path, many machines at once), so no run is lost.
    const char* pszName = pszPath;
    for (const char* p = pszPath; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/')
            pszName = p + 1;
    }
    const char* pszDot = strrchr(pszName, '.');
    size_t nStem = pszDot != nullptr ? static_cast<size_t>(pszDot - pszPath) : TextLength(pszPath);
    for (char chNumber = '2'; chNumber <= '9' + 1; ++chNumber) {
        CTextBuilder name(m_szNumbered, sizeof(m_szNumbered));
        name.Add(pszPath, nStem).Add('.');
        char szComputer[kPathSize];
        if (chNumber <= '9')
            name.Add(chNumber);
        else
            name.Add(m_module.GetComputerNameA(szComputer, sizeof(szComputer)) ? szComputer
                                                                               : "unknown")
                .Add('.')
                .AddDecimal(m_module.GetCurrentProcessId());
        name.Add(pszPath + nStem);
        if (name.Ok() && OpenPath(m_szNumbered)) {
            m_bNumbered = true;
            m_bForeignOwner = bForeign;
            return true;
        }
        if (!IsHeld())
            return false;
    }
    return false;
}

bool CLogFile::OpenPath(const char* pszPath) {
    // Everything is asked of the one handle that is then written: no other
    // file can take the name's place in between.
    m_failure = RunReason::LogNotOpened;
    bool bCreated = false;
    CFileHandle file(m_files, OpenOrCreate(pszPath, &bCreated));
    FileHandle hFile = file.Get();
    if (!file.IsValid())
        return false;
    FileInformation info = {};
    bool bTaken = IsLogOfItsOwn(hFile, pszPath, &info);
    // An elevated run writes no file another account owns: its owner could
    // forge the record, or delete it, whatever its DACL says.
    if (bTaken && !bCreated && m_bProtect && !m_files.IsOwnedByTrustedAccount(hFile)) {
        m_failure = RunReason::LogNotOwned;
        return false;
    }
    uint32_t nSize = static_cast<uint32_t>(info.nSize);
    if (bTaken && nSize > kLogLimit)
        nSize = DropOldestRuns(hFile, nSize);
    // The run goes after the runs before it.
    if (!bTaken || !m_files.SetEndOfFile(hFile, nSize)) {
        // What this run created, and only that, goes again: through its
        // handle, so no file that took the name since is touched.
        if (bCreated)
            m_files.DeleteFileByHandle(hFile);
        return false;
    }
    m_bCreated = bCreated;
    m_file = static_cast<CFileHandle&&>(file);
    m_bAppends = nSize != 0;
    m_nStart = m_clock.GetTickCount();
    m_nWritten = m_nWhole = nSize;
    return true;
}

FileHandle CLogFile::OpenOrCreate(const char* pszPath, bool* pCreated) {
    // An existing file is opened as it is, never made anew, and only a file
    // made now is opened with the right to delete it. A file that another
    // run creates in between is opened at the second try.
    for (int nTry = 0; nTry < 2; ++nTry) {
        FileHandle hFile = m_files.CreateFileA(pszPath, FileOpen::Existing);
        if (IsHandle(hFile) || m_files.GetLastError() != kErrorFileNotFound)
            return hFile;
        hFile = m_files.CreateFileA(pszPath, m_bProtect ? FileOpen::NewProtected : FileOpen::New);
        uint32_t nError = m_files.GetLastError();
        // A folder that takes no DACL of the file's own (a share, a file
        // system without ACLs) still takes the log, with the folder's.
        m_nAclError = 0;
        if (!IsHandle(hFile) && m_bProtect && nError != kErrorFileExists) {
            hFile = m_files.CreateFileA(pszPath, FileOpen::New);
            m_nAclError = IsHandle(hFile) ? nError : 0;
            nError = m_files.GetLastError();
        }
        *pCreated = IsHandle(hFile);
        if (IsHandle(hFile) || nError != kErrorFileExists)
            return hFile;
    }
    return {};
}

bool CLogFile::IsLogOfItsOwn(FileHandle hFile, const char* pszPath, FileInformation* pInfo) {
    // The handle's type, not the name, tells a device or a pipe (whose
    // server the SQOS flags keep from acting as the launcher) from a file.
    // A reparse point, a second name or a folder on the way that leads
    // elsewhere would steer the writes of an elevated process into a file
    // the user could not write.
    FileInformation& info = *pInfo;
    m_failure = RunReason::LogNotAFile;
    if (m_files.GetFileType(hFile) != kFileTypeDisk ||
        !m_files.GetFileInformationByHandle(hFile, &info))
        return false;
    m_failure = RunReason::LogNotALog;
    if ((info.nAttributes & kFileAttributeReparsePoint) != 0 || info.nLinks != 1 ||
        info.nSize > UINT32_MAX || !IsPathAskedFor(hFile, pszPath))
        return false;
    if (info.nSize == 0)
        return true;
    // Anything else that has content is someone's file: only a log of the
    // launcher may grow.
    // The first line with its line end.
    constexpr uint32_t nHead = kRunStartLength - 2;
    char head[nHead];
    return m_files.ReadFile(hFile, head, nHead) == nHead && memcmp(head, kRunStart + 2, nHead) == 0;
}

bool CLogFile::IsPathAskedFor(FileHandle hFile, const char* pszPath) {
    char szFinal[kPathSize];
    uint32_t nFinal = m_files.GetFinalPathNameByHandleA(hFile, szFinal, sizeof(szFinal));
    // Before Vista the system cannot tell; the reparse point of the file
    // itself is still refused.
    if (nFinal == kNoSuchCall)
        return true;
    // The file is there now, so each name of the path has its long form: an
    // 8.3 name (the %TEMP% of a long account name) is the same file, a
    // junction on the way is not. The final path is in the long form.
    char szFull[kPathSize];
    char szLong[kPathSize];
    if (nFinal == 0 || m_files.GetFullPathNameA(pszPath, szFull, sizeof(szFull)) == 0 ||
        m_files.GetLongPathNameA(szFull, szLong, sizeof(szLong)) == 0)
        return false;
    // The system names the file "\\?\C:\..." or "\\?\UNC\server\...", in
    // the letter case of the names on the disk.
    const char* pszFinal = WithoutLongPrefix(szFinal);
    const char* pszFull = WithoutLongPrefix(szLong);
    if (TextStartsWith(pszFinal, "UNC\\") && TextStartsWith(pszFull, "\\\\")) {
        pszFinal += 3;
        pszFull += 1;
    }
    if (TextEqualsNoCase(pszFinal, pszFull))
        return true;
    // A 32-bit program's System32 is SysWOW64 on 64-bit Windows: the path
    // names another folder for every other program, and for the reader.
    size_t nFinalLength = TextLength(pszFinal);
    for (size_t i = 0; pszFull[i] != '\0' && i < nFinalLength; ++i) {
        if (TextStartsWithNoCase(pszFull + i, "\\system32\\") &&
            TextStartsWithNoCase(pszFinal + i, "\\syswow64\\")) {
            m_failure = RunReason::LogRedirected;
            break;
        }
    }
    return false;
}

uint32_t CLogFile::DropOldestRuns(FileHandle hFile, uint32_t nSize) {
    // The newest runs that fit kLogKept stay: from the first run that starts
    // in the last kLogKept bytes. Without one the file starts afresh. A read
    // that fails on the way leaves the file whole: over its limit for one
    // run rather than short of its newest runs.
    char buffer[1024];
    uint32_t nFrom = nSize - kLogKept;
    uint32_t nCut = nSize;
    while (nCut == nSize && nFrom < nSize) {
        uint32_t nWanted = nSize - nFrom < sizeof(buffer) ? nSize - nFrom : sizeof(buffer);
        if (!m_files.SetFilePointer(hFile, nFrom) ||
            m_files.ReadFile(hFile, buffer, nWanted) != nWanted)
            return nSize;
        if (nWanted < kRunStartLength)
            break;
        for (uint32_t i = 0; i + kRunStartLength <= nWanted; ++i) {
            if (memcmp(buffer + i, kRunStart, kRunStartLength) == 0) {
                nCut = nFrom + i + 2;
                break;
            }
        }
        nFrom += nWanted - kRunStartLength + 1;
    }
    uint32_t nKept = nSize - nCut;
    if (nKept == 0)
        return 0;
    // The part kept is read whole before a byte is written.
    CPropertyBuffer kept(m_memory);
    if (!kept.Allocate(nKept) || !m_files.SetFilePointer(hFile, nCut))
        return nSize;
    char* pKept = static_cast<char*>(kept.Data());
    for (uint32_t nRead = 0, nDone = 0; nDone < nKept; nDone += nRead) {
        nRead = m_files.ReadFile(hFile, pKept + nDone, nKept - nDone);
        if (nRead == 0)
            return nSize;
    }
    // Bytes written over bytes the file has take no room on the disk.
    if (!m_files.SetFilePointer(hFile, 0) || !m_files.WriteFile(hFile, pKept, nKept))
        return nSize;
    return nKept;
}
