#pragma once
// The one reading of UTF-8 in the check: host paths may be spelt in it.
#include <cstdint>
#include <string>

// True when the bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF); the code points go to *pCodes when it is given.
bool DecodeUtf8(const std::string& bytes, std::u32string* pCodes = nullptr);

// A name of the author's machine or command line as the system's ANSI calls
// see it, in its code page nCodePage (1252 in the west, 936 in mainland
// China): the author's command line spells it in its own encoding (UTF-8, or
// the ANSI code page of the Windows the check runs on), the system shows the same
// name in its code page, which is how Setting.ini names it: one or two bytes
// a character, and '?' for each character the code page lacks (the system's
// default character; some systems give a look-alike letter, which names no
// file of the package either), counted in *pLost. A text that is not in the
// machine's encoding stays as it is.
std::string AnsiName(const std::string& name, uint32_t nCodePage, size_t* pLost = nullptr);
// The same for a text known to be UTF-8 (a Unicode registry export's, a
// name the package reader lists).
std::string Utf8AsAnsi(const std::string& utf8, uint32_t nCodePage, size_t* pLost = nullptr);

// Text of the code page as UTF-8, through the system's own table, a
// character (one or two bytes) at a time. In 1252 0x80 to 0x9F are the code
// page's characters (the euro sign, typographic quotes, dashes, S and Z with
// caron, ...), and a byte a code page has no character for is the control
// character of its number (U+0081, U+008D, U+008F, U+0090 and U+009D in
// 1252), as the system converts it; a pair without a character is U+FFFD.
// Control characters stay "\xNN" when bControls is false (for a terminal).
std::string AnsiAsUtf8(const std::string& bytes, uint32_t nCodePage, bool bControls);
inline std::string Cp1252AsUtf8(const std::string& bytes, bool bControls) {
    return AnsiAsUtf8(bytes, 1252, bControls);
}
