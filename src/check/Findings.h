#pragma once
// The mistakes a package can carry, found before it ships: in Setting.ini as
// the system's reader sees it, and in what the launcher's own runs on each
// system did with it.
#include "check/Package.h"
#include "check/SystemRun.h"

#include <string>
#include <vector>

enum class Severity { Error, Warning, Note };
const char* SeverityName(Severity severity);

struct Finding {
    std::string code; // stable, for tools
    Severity severity;
    std::string key;                  // the Setting.ini key it concerns, or empty
    size_t nLine = 0;                 // its line in Setting.ini, 0 for none
    std::vector<std::string> systems; // ids of the systems it shows on; empty: all
    std::string message;
};

// Every code with its severity and what it means, for the documentation and
// the tests.
struct FindingKind {
    const char* pszCode;
    Severity severity;
    const char* pszMeaning;
};
const std::vector<FindingKind>& FindingKinds();

std::vector<Finding> FindFindings(const PackageFolder& package,
                                  const std::vector<SystemPlan>& plans,
                                  const CheckOptions& options);
