#pragma once
// What the check found, for people (a table of the systems side by side, each
// system's plan, then the findings) and for tools (JSON).
#include "check/Findings.h"

#include <string>
#include <vector>

struct CheckResult {
    const PackageFolder& package;
    const CheckOptions& options;
    std::vector<SystemPlan> plans;
    std::vector<Finding> findings;
};

std::string FormatText(const CheckResult& result);
std::string FormatJson(const CheckResult& result);

// The events of a plan that say what a person or a program would see.
bool IsPlanStep(RunEventKind kind);
