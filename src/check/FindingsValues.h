#pragma once
// What the values of Setting.ini mean to the launcher, as it read them: its
// counts and tables, its switches, the program keys that lead out of the
// package, and the device removal it asks for.
#include "check/FilesBeyondLimits.h"
#include "check/FindingList.h"
#include "check/FindingsText.h"

#include <string>
#include <vector>

class CValueFindings {
  public:
    CValueFindings(const PackageFolder& package, const std::vector<SystemPlan>& plans,
                   const CheckOptions& options, const CSettingsText& file,
                   CFilesBeyondLimits& beyond, CFindingList& list);

    void CheckSettings();

  private:
    void CheckRemovalHelper(const LauncherSettings& s);
    void CheckRemovalHelperBuild(const std::string& key, const std::string& name,
                                 const std::string& head);
    bool LeavesPackageFolder(const std::string& text);
    void AddOutside(const std::string& key, const std::string& text);
    void CheckArm64(const LauncherSettings& s);
    void CheckOutside(const LauncherSettings& s);
    void CheckCounts(const LauncherSettings& s);
    void CheckSwitches(const LauncherSettings& s);

    const PackageFolder& m_package;
    const std::vector<SystemPlan>& m_plans;
    const CheckOptions& m_options;
    const CSettingsText& m_file;
    CFilesBeyondLimits& m_beyond;
    CFindingList& m_list;
};
