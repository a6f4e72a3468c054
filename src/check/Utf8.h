#pragma once
// The one reading of UTF-8 in the check: host paths may be spelt in it.
#include <string>

// True when the bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF); the code points go to *pCodes when it is given.
bool DecodeUtf8(const std::string& bytes, std::u32string* pCodes = nullptr);
