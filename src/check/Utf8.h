#pragma once
// The one reading of UTF-8 in the check: host paths may be spelt in it.
#include <string>

// True when the bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF); the code points go to *pCodes when it is given.
bool DecodeUtf8(const std::string& bytes, std::u32string* pCodes = nullptr);

// A name of the author's machine or command line as the system's ANSI calls
// see it. Where it is spelt in UTF-8, the system shows the same name in its
// code page (1252 in the west), which is how Setting.ini names it: one byte a
// character, and '?' for each character the code page lacks (the system's
// default character; some systems give a look-alike letter, which names no
// file of the package either), counted in *pLost. A text that is not UTF-8
// stays as it is.
std::string AnsiName(const std::string& name, size_t* pLost = nullptr);

// Bytes of code page 1252 as UTF-8, through the system's own table: 0x80 to
// 0x9F are the code page's characters (the euro sign, typographic quotes,
// dashes, S and Z with caron, ...), and the five bytes it has no character
// for are the control characters U+0081, U+008D, U+008F, U+0090 and U+009D,
// as the system converts them. Control characters stay "\xNN" when
// bControls is false (for a terminal).
std::string Cp1252AsUtf8(const std::string& bytes, bool bControls);
