#include "app/ProgramText.h"

namespace {
bool IsSeparator(char ch) {
    return ch == '\\' || ch == '/';
}

char Upper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// The name, up to its first dot and less its trailing blanks, is one the
// system keeps for a device in every folder.
bool IsDeviceName(const char* pName, size_t nLength) {
    size_t nBase = 0;
    while (nBase < nLength && pName[nBase] != '.')
        ++nBase;
    while (nBase > 0 && pName[nBase - 1] == ' ')
        --nBase;
    const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* pszDevice : kDevices) {
        size_t i = 0;
        while (i < nBase && pszDevice[i] != '\0' && Upper(pName[i]) == pszDevice[i])
            ++i;
        if (i == nBase && pszDevice[i] == '\0')
            return true;
    }
    // COM1 to COM9 and LPT1 to LPT9 (and the superscript digits of code page
    // 1252, which the system takes for them too).
    if (nBase != 4)
        return false;
    char a = Upper(pName[0]), b = Upper(pName[1]), c = Upper(pName[2]);
    unsigned char d = static_cast<unsigned char>(pName[3]);
    bool bPort = (a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T');
    return bPort && ((d >= '1' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3);
}
} // namespace

bool LeavesPackage(const char* pszText, size_t nLength) {
    if (nLength == 0)
        return false;
    if (IsSeparator(pszText[0]))
        return true;
    int nDepth = 0;
    size_t nStart = 0;
    for (size_t i = 0; i <= nLength; ++i) {
        if (i < nLength && pszText[i] == ':')
            return true;
        if (i < nLength && !IsSeparator(pszText[i]))
            continue;
        const char* pName = pszText + nStart;
        size_t nName = i - nStart;
        nStart = i + 1;
        bool bDotsOnly = nName > 0 && pName[0] == '.';
        for (size_t j = 0; j < nName && bDotsOnly; ++j)
            bDotsOnly = pName[j] == '.' || pName[j] == ' ';
        if (nName == 0 || (nName == 1 && pName[0] == '.'))
            continue;
        if (bDotsOnly) {
            if (--nDepth < 0)
                return true;
            continue;
        }
        if (IsDeviceName(pName, nName))
            return true;
        ++nDepth;
    }
    return false;
}

bool IsBelowFolder(IFilePort& files, const char* pszFolder, const char* pszPath) {
    char szFolder[kPathSize];
    char szFull[kPathSize];
    uint32_t nFolder = files.GetFullPathNameA(pszFolder, szFolder, sizeof(szFolder));
    if (nFolder == 0 || files.GetFullPathNameA(pszPath, szFull, sizeof(szFull)) == 0)
        return false;
    // A folder given with its closing backslash (a drive's root) keeps it.
    if (szFolder[nFolder - 1] == '\\')
        szFolder[--nFolder] = '\0';
    return TextStartsWithNoCase(szFull, szFolder) && szFull[nFolder] == '\\' &&
           szFull[nFolder + 1] != '\0';
}

namespace {
// The last name of the path has no dot.
bool HasNoExtension(const char* pszText, size_t nLength) {
    for (size_t i = nLength; i > 0; --i) {
        if (pszText[i - 1] == '.')
            return false;
        if (pszText[i - 1] == '\\')
            break;
    }
    return true;
}

// The folder, a backslash and the first nLength bytes of the text, with the
// suffix; false when it does not fit or names no file. A part that leads out
// of the package is not looked at (a server's name would be asked for on the
// network), only remembered.
bool TryPart(IFilePort& files, const char* pszFolder, const char* pszText, size_t nLength,
             const char* pszSuffix, char (&path)[kPathSize], bool& bOutside) {
    if (LeavesPackage(pszText, nLength)) {
        bOutside = true;
        return false;
    }
    CTextBuilder builder(path, sizeof(path));
    builder.Add(pszFolder).Add('\\').Add(pszText, nLength).Add(pszSuffix);
    if (!builder.Ok() || !IsExistingFile(files, path))
        return false;
    if (IsBelowFolder(files, pszFolder, path))
        return true;
    bOutside = true;
    return false;
}
} // namespace

ProgramLookup FindPackageProgram(IFilePort& files, const char* pszFolder, const char* pszText,
                                 PackageProgram& program) {
    program.pszArguments = nullptr;
    size_t nText = TextLength(pszText);
    bool bOutside = false;
    if (TryPart(files, pszFolder, pszText, nText, "", program.szPath, bOutside))
        return ProgramLookup::Found;
    for (size_t i = 0; i <= nText; ++i) {
        // An empty left part names the folder itself.
        if (i == 0 || (pszText[i] != ' ' && pszText[i] != '\0'))
            continue;
        // The whole text as it stands was tried first.
        bool bFound =
            (i < nText && TryPart(files, pszFolder, pszText, i, "", program.szPath, bOutside)) ||
            (HasNoExtension(pszText, i) &&
             TryPart(files, pszFolder, pszText, i, ".exe", program.szPath, bOutside));
        if (bFound) {
            program.pszArguments = i < nText ? pszText + i + 1 : nullptr;
            return ProgramLookup::Found;
        }
    }
    if (!CTextBuilder(program.szPath, sizeof(program.szPath))
             .Add(pszFolder)
             .Add('\\')
             .Add(pszText)
             .Ok())
        return ProgramLookup::DoesNotFit;
    return bOutside ? ProgramLookup::OutsidePackage : ProgramLookup::NotFound;
}
