/*
 * Tells files from folders by one attribute query; the failure value 0xFFFFFFFF is ruled out first
 * because it contains the directory bit 0x10.
 */
#include "platform/FileAttributes.h"

bool IsExistingFile(IFilePort& files, const char* pszPath) {
    uint32_t nAttributes = files.GetFileAttributesA(pszPath);
    return nAttributes != kInvalidFileAttributes && (nAttributes & kFileAttributeDirectory) == 0;
}

bool IsExistingFolder(IFilePort& files, const char* pszPath) {
    uint32_t nAttributes = files.GetFileAttributesA(pszPath);
    return nAttributes != kInvalidFileAttributes && (nAttributes & kFileAttributeDirectory) != 0;
}
