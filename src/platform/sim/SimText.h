#pragma once
// Text as the simulated system compares it: registry keys, value names and
// file names match without regard to case.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// The text with its letters in lower case, byte by byte as the C locale
// takes them.
inline std::string Lower(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
