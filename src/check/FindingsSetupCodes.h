#pragma once
// How the package's driver setup program's exit code is read: a
// SetupExitCodes the launcher cannot read, and a setup program built on the
// system's driver installer front ends whose codes go out as they are.
#include "check/FindingList.h"
#include "check/FindingsText.h"

#include <vector>

void CheckSetupExitCodes(const PackageFolder& package, const std::vector<SystemPlan>& plans,
                         const CSettingsText& file, CFindingList& list);
