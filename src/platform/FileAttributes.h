#pragma once
// What a path names, as GetFileAttributesA tells it: every room that asks
// whether a file or a folder is there asks here.
#include "platform/Ports.h"

// The path names a file, not a folder.
bool IsExistingFile(IFilePort& files, const char* pszPath);
// The path names a folder.
bool IsExistingFolder(IFilePort& files, const char* pszPath);
