#pragma once
#include "check/Package.h"
#include "platform/sim/SimMachine.h"

#include <string>
#include <vector>

// The package's files as the system's calls would see them without the
// 260-character limit of the ANSI calls, and with every folder or file the
// check could not read taken as holding whatever is looked for there: what
// the launcher might have found, had the limit or the author's permissions
// not stood in the way.
class CFilesBeyondLimits : public SimFiles {
  public:
    CFilesBeyondLimits(const PackageFolder& package, const std::string& root, uint32_t nCodePage);
    uint32_t GetFileAttributesA(const char* pszPath) override;
    // The path is, or lies in, a folder or file the check could not read.
    bool IsUnreadable(const std::string& path) const;

  private:
    std::vector<std::string> m_unreadable; // resolved paths
};
