/*
 * Pins down the edge behaviour of the text helpers: number parsing that skips leading blanks,
 * stops at the first non-digit and clamps to the 32-bit range, a builder over a caller's fixed
 * buffer, and ASCII-only comparisons. The builder's calls chain, and its result is read from the
 * buffer itself.
 */
#include "base/Text.h"

#include <gtest/gtest.h>
#include <string>

TEST(TextToInt, ConvertsAsTheSettingsFileWants) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"12", 12},
        {" 12", 12},
        {"\t+7", 7},
        {"-3", -3},
        {"1x", 1},
        {"x1", 0},
        {"", 0},
        {"-", 0},
        {"+-1", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextBuilder, RefusesWhatDoesNotFitInsteadOfCutting) {
    char buf[8];
    CTextBuilder b(buf, sizeof(buf));
    b.Add("abc").Add('\\').Add("def");
    EXPECT_TRUE(b.Ok());
    EXPECT_STREQ(buf, "abc\\def"); // exactly 7 characters and the terminator

    // An eighth character leaves no room for the terminator, so the whole text is dropped, not
    // just the addition.
    b.Add("x");
    EXPECT_FALSE(b.Ok());
    EXPECT_STREQ(buf, "");
    // "y" would fit the emptied buffer, so failure must be remembered, not worked out from the
    // space left.
    b.Add("y"); // stays failed
    EXPECT_FALSE(b.Ok());
    EXPECT_STREQ(buf, "");
}

TEST(TextBuilder, FormatsDecimalsOfTheWholeRange) {
    // The longest case, INT64_MIN, takes 20 characters and a terminator.
    char buf[24];
    // The comma operator finishes the building before buf is compared.
    EXPECT_STREQ((CTextBuilder(buf, sizeof(buf)).Add("k").AddDecimal(10), buf), "k10");
    const struct {
        int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {9, "9"},
        {99, "99"},
        {100, "100"},
        {-1, "-1"},
        {-2147483647 - 1, "-2147483648"},
        {3221225477, "3221225477"},
        {4294967295, "4294967295"},
        {999999999999999999, "999999999999999999"},
        {1000000000000000000, "1000000000000000000"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ((CTextBuilder(buf, sizeof(buf)).AddDecimal(c.n), buf), c.text);
}

TEST(TextCompare, IgnoresOnlyAsciiLetterCase) {
    EXPECT_TRUE(TextEqualsNoCase("SILENCE", "silence"));
    EXPECT_FALSE(TextEqualsNoCase("silence1", "silence"));
    EXPECT_FALSE(TextEqualsNoCase("silenc", "silence"));
    EXPECT_TRUE(TextStartsWithNoCase("USB\\VID_1B80&PID_D393", "usb\\vid_1b80"));
    EXPECT_FALSE(TextStartsWithNoCase("USB", "USB\\"));
    // These bytes differ by 0x20, as ASCII cases do, so blindly masking that bit would match them.
    EXPECT_FALSE(TextStartsWithNoCase("\xC4", "\xE4")); // no locale folding
}
