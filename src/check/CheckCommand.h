#pragma once
// saldrin-check's command line: what the package author asks for, and the
// exit status: 0 no error found, 1 at least one error (or, with --strict, a
// warning), 2 the package cannot be read or the command line is wrong.
#include "check/Package.h"

#include <string>

constexpr int kCheckClean = 0;
constexpr int kCheckFoundErrors = 1;
constexpr int kCheckCannotRun = 2;

// The version of the check, as of the launcher it comes with.
constexpr char kCheckVersion[] = "1.0.0";

int RunCheck(int argc, const char* const* argv, std::string& out, std::string& err);
// The same, the package read through the reader given.
int RunCheck(int argc, const char* const* argv, std::string& out, std::string& err,
             IPackageReader& reader);
