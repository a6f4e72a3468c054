#include "app/ProgramText.h"

bool IsExistingFile(IFilePort& files, const char* pszPath) {
    uint32_t nAttributes = files.GetFileAttributesA(pszPath);
    return nAttributes != kInvalidFileAttributes && (nAttributes & kFileAttributeDirectory) == 0;
}

bool IsExistingFolder(IFilePort& files, const char* pszPath) {
    uint32_t nAttributes = files.GetFileAttributesA(pszPath);
    return nAttributes != kInvalidFileAttributes && (nAttributes & kFileAttributeDirectory) != 0;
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
// suffix; false when it does not fit or names no file.
bool TryPart(IFilePort& files, const char* pszFolder, const char* pszText, size_t nLength,
             const char* pszSuffix, char (&path)[kPathSize]) {
    CTextBuilder builder(path, sizeof(path));
    builder.Add(pszFolder).Add('\\').Add(pszText, nLength).Add(pszSuffix);
    return builder.Ok() && IsExistingFile(files, path);
}
} // namespace

ProgramLookup FindPackageProgram(IFilePort& files, const char* pszFolder, const char* pszText,
                                 PackageProgram& program) {
    program.pszArguments = nullptr;
    size_t nText = TextLength(pszText);
    if (TryPart(files, pszFolder, pszText, nText, "", program.szPath))
        return ProgramLookup::Found;
    for (size_t i = 0; i <= nText; ++i) {
        // An empty left part names the folder itself.
        if (i == 0 || (pszText[i] != ' ' && pszText[i] != '\0'))
            continue;
        // The whole text as it stands was tried first.
        bool bFound = (i < nText && TryPart(files, pszFolder, pszText, i, "", program.szPath)) ||
                      (HasNoExtension(pszText, i) &&
                       TryPart(files, pszFolder, pszText, i, ".exe", program.szPath));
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
    return ProgramLookup::NotFound;
}
