#pragma once
// The one reading of UTF-8 in the check: host paths may be spelt in it.
#include <string>

// True when the bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF); the code points go to *pCodes when it is given.
bool DecodeUtf8(const std::string& bytes, std::u32string* pCodes = nullptr);

// A name of the author's machine or command line as the system's ANSI calls
// see it. Where it is spelt in UTF-8, the system shows the same name in its
// code page (1252 in the west), which is how Setting.ini names it; a text
// that is not UTF-8, or has a character the code page lacks, stays as it is.
std::string AnsiName(const std::string& name);

// Bytes of code page 1252 as UTF-8; a byte the code page has no character
// for stays "\xNN", as does a control byte when bControls is false.
std::string Cp1252AsUtf8(const std::string& bytes, bool bControls);
