/*
 * Keeps one check's findings and merges what several systems' runs report alike. Add builds an
 * identity from code, key, line and subject and looks it up in m_index.
 */
#include "check/FindingList.h"

#include <algorithm>
#include <cstring>

void CFindingList::Add(const char* pszCode, const std::string& key, size_t nLine,
                       std::string message, const SystemPlan* pPlan, const std::string& subject) {
    std::string identity =
        std::string(pszCode) + '\n' + key + '\n' + std::to_string(nLine) + '\n' + subject;
    auto found = pPlan != nullptr ? m_index.find(identity) : m_index.end();
    if (found != m_index.end()) {
        Finding& f = m_found[found->second];
        // An emptied list already stands for all systems, so no id is added to it.
        if (pPlan != nullptr && !f.systems.empty() &&
            std::find(f.systems.begin(), f.systems.end(), pPlan->pSpec->pszId) == f.systems.end())
            f.systems.push_back(pPlan->pSpec->pszId);
        return;
    }
    // A code without a row in the table counts as an error.
    Severity severity = Severity::Error;
    for (const FindingKind& kind : FindingKinds()) {
        if (std::strcmp(kind.pszCode, pszCode) == 0)
            severity = kind.severity;
    }
    Finding f{pszCode, severity, key, nLine, {}, std::move(message)};
    if (pPlan != nullptr)
        f.systems.push_back(pPlan->pSpec->pszId);
    // The index is taken before the push, so it is the new finding's position.
    if (pPlan != nullptr)
        m_index.emplace(std::move(identity), m_found.size());
    m_found.push_back(std::move(f));
}
