#include "run/RunLog.h"

#include <gtest/gtest.h>

// The settings line is put together from parts; each of its three forms
// reads as one sentence.
TEST(RunLogLine, SettingsReadsTheSameInEachForm) {
    struct Case {
        const char* path;
        int64_t nFound;
        const char* expected;
    } cases[] = {
        {nullptr, 0, "settings: the package folder is unknown, every key takes its default"},
        {"C:\\Pkg\\Setting.ini", 0,
         "settings: no C:\\Pkg\\Setting.ini, every key takes its default"},
        {"C:\\Pkg\\Setting.ini", 1, "settings: C:\\Pkg\\Setting.ini"},
    };
    for (const Case& c : cases) {
        char sz[256];
        CTextBuilder line(sz, sizeof(sz));
        FormatRunEvent(RunEvent{RunEventKind::Settings, c.path, nullptr, c.nFound}, line);
        EXPECT_STREQ(sz, c.expected);
    }
}
