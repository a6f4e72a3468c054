#pragma once
// What the launcher's own runs on each system did with the package: the
// programs it did not find, could not start or open, and the program texts
// it read otherwise than as a whole, each at the keys that hold them.
#include "check/FilesBeyondLimits.h"
#include "check/FindingList.h"
#include "check/FindingsText.h"

#include <string>
#include <vector>

class CRunFindings {
  public:
    CRunFindings(const std::vector<SystemPlan>& plans, const CheckOptions& options,
                 const CSettingsText& file, CFilesBeyondLimits& beyond, CFindingList& list);

    void CheckPrograms();

  private:
    struct KeyAt {
        std::string key; // as spelt in the file, or empty
        size_t nLine;
    };
    // A program the launcher did not find or could not start, looked for
    // again beyond the system's limits: why it may be there after all.
    enum class Unseen { No, PastAnsiLimit, Unreadable };

    std::vector<KeyAt> KeysOfProgram(const SystemPlan& plan, const std::string& text,
                                     bool bSetup) const;
    void CheckLeavesPackage(const SystemPlan& plan, const std::vector<KeyAt>& keys,
                            const std::string& text);
    void AddAtKeys(const char* pszCode, const std::vector<KeyAt>& keys, const std::string& message,
                   const SystemPlan& plan, const std::string& subject);
    Unseen WhyUnseen(const std::string& path);
    void AddUnseen(Unseen why, const char* pszCode, const std::vector<KeyAt>& keys,
                   const std::string& name, const std::string& path, bool bHotfix,
                   const std::string& message, const SystemPlan& plan);
    // A 64-bit driver setup program behind the FinishInstall gate writes
    // the 64-bit view, where the launcher does not read.
    void CheckFinishInstallView(const SystemPlan& plan, const std::string& program);
    void AddRefused(const SystemPlan& plan, const std::vector<KeyAt>& keys, const std::string& name,
                    const std::string& path);

    const std::vector<SystemPlan>& m_plans;
    const CheckOptions& m_options;
    const CSettingsText& m_file;
    CFilesBeyondLimits& m_beyond;
    CFindingList& m_list;
};

// Whether a run of the check opened the hotfix package entry.
bool OpenedOnSomeSystem(const std::vector<SystemPlan>& plans, const std::string& entry);
