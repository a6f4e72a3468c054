#pragma once
// How a program text of Setting.ini names the program to start. The text
// names a file relative to the package folder; package authors also write
// texts that carry arguments ("SetupDrv.exe /S") or leave out the extension
// ("SetupDrv"), as the system's own command-line search would accept them.
#include "base/Text.h"
#include "platform/FileAttributes.h"

enum class ProgramLookup {
    Found,         // the program is a file of the package
    NotFound,      // no part of the text names a file: the whole text's path is given
    DoesNotFit,    // not even the whole text's path fits a path buffer
    OutsidePackage // no part names a file of the package, and a part leads out of it
};

// A package-relative name that can lead anywhere but to a file below the
// package folder: rooted (a drive, a server, "\\?\" or "\\.\"), with a
// ':' (a drive or a stream), a ".." above the folder (a name of dots and
// blanks only is taken for one, as the system strips them), or a name of a
// device (CON, NUL, COM1 ...), which the system opens wherever it stands.
// Either separator counts. The launcher and the package check both ask here.
bool LeavesPackage(const char* pszText, size_t nLength);
inline bool LeavesPackage(const char* pszText) {
    return LeavesPackage(pszText, TextLength(pszText));
}

// The full path of the file lies below the full path of the folder, as the
// system resolves both; false when either cannot be resolved.
bool IsBelowFolder(IFilePort& files, const char* pszFolder, const char* pszPath);

struct PackageProgram {
    char szPath[kPathSize];   // the program's full path
    const char* pszArguments; // the rest of the text after the program, or null
};

// The whole text when it names a file below the folder. Otherwise the text is
// split at its blanks from the left, as the system's search splits a command
// line, and each left part is tried as it stands and, when it has no
// extension, with ".exe"; the first that names a file is the program and what
// follows its blank are its arguments. Only the text is split, never the
// folder, and a part that leads out of the package is never looked at, so
// nothing outside the package can be picked. When nothing is found the whole
// text's path is given, to be refused as it stands.
ProgramLookup FindPackageProgram(IFilePort& files, const char* pszFolder, const char* pszText,
                                 PackageProgram& program);
