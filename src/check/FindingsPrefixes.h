#pragma once
// The DevDrvID prefixes of a package that asks for device removal, as the
// 64-bit Setup64.exe takes them: none shorter than a hardware ID's bus and
// vendor part.
#include "check/FindingList.h"
#include "check/FindingsText.h"

#include <vector>

void CheckRemovalPrefixes(const std::vector<SystemPlan>& plans, const CSettingsText& file,
                          CFindingList& list);
