/*
 * Runs the check, writing its report to stdout and its messages to stderr.
 */
#include "check/CheckCommand.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::string out, err;
    int nStatus = RunCheck(argc, argv, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return nStatus;
}
