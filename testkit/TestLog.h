#pragma once
// The shared record of an end-to-end run: one line per event, appended by
// whichever test program saw it. The file is named by SALDRIN_TESTKIT_LOG;
// with SALDRIN_TESTKIT_CLOCK naming another, each line also goes there behind
// the time it was written, in milliseconds.
#include <string>

void TestLogAppend(const std::string& line);
// An environment variable's value, empty when unset.
std::string TestEnv(const char* name);
