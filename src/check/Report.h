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
// One line per finding, as compilers write them, for editors and CI logs.
std::string FormatGcc(const CheckResult& result);
// SARIF 2.1.0, for code-scanning services.
std::string FormatSarif(const CheckResult& result);

// Bytes of the author's machine that are not UTF-8, as Latin-1 in UTF-8.
std::string Latin1AsUtf8(const std::string& bytes);
// A path of the author's own machine or command line, exactly as given where
// it is UTF-8; other bytes as Latin-1, so the JSON stays valid.
std::string HostPath(const std::string& bytes);
// The --root path, in the system's code page, as UTF-8 (for JSON, or for a
// terminal with control bytes as \xNN).
std::string RootText(const std::string& root, uint32_t nCodePage, bool bJson);
// Bytes a terminal may not show as they are appear as \xNN.
std::string Printable(const std::string& bytes);

// The events of a plan that say what a person or a program would see.
bool IsPlanStep(RunEventKind kind);
