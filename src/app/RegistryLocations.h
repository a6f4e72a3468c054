#pragma once
// The registry locations the launcher reads, for the launcher itself and for
// whatever prepares a machine for it (the package check, the fuzz harness),
// so a moved value cannot leave one of them reading another place.

// The system's current-version key, where the 64-bit probe looks for
// "ProgramFilesDir (x86)".
constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// The value the driver setup leaves when it has finished installing.
constexpr char kFinishInstallValue[] = "FinishInstall";

// The key of the FinishInstall value: the current-version key, on a 64-bit
// system in the view of 32-bit programs, as the launcher is one.
inline const char* FinishInstallKey(bool bX64) {
    return bX64 ? "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion" : kCurrentVersionKey;
}
