#pragma once
// The findings of one check as its parts draw them.
#include "check/Findings.h"

#include <map>
#include <string>
#include <vector>

class CFindingList {
  public:
    // Adds the finding. A finding of a system's run adds its system to the
    // same finding of another system (by code, key, line and the program
    // text concerned, never by its words): each system once, in the order of
    // the plans.
    void Add(const char* pszCode, const std::string& key, size_t nLine, std::string message,
             const SystemPlan* pPlan = nullptr, const std::string& subject = std::string());

    // In the order they were added.
    std::vector<Finding>& Found() { return m_found; }

  private:
    std::map<std::string, size_t> m_index; // findings of the runs by code, key, line, program
    std::vector<Finding> m_found;
};
