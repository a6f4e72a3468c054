#pragma once
// The system's ANSI code page, as its 8-bit calls read text: which bytes
// make one character, the character each stands for, and a character's
// bytes. In the double-byte code pages (932, 936, 949, 950) a lead byte and
// the byte after it are one character, and that trail byte may be any of
// 0x40 to 0xFE, a backslash or an ASCII letter among them: text is walked a
// character at a time, never a byte. The conformance table
// (tests/conformance) pins the lead bytes and the characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The code pages a simulated system can have: the ANSI code pages of
// Windows (874, 932, 936, 949, 950, 1250 to 1258).
bool IsAnsiCodePage(uint32_t nCodePage);

// IsDBCSLeadByteEx: the byte begins a character of two bytes.
bool IsLeadByte(uint32_t nCodePage, unsigned char c);

// The bytes of the character text starts with (CharNextExA): two for a lead
// byte with a byte after it, else one; 0 for empty text.
size_t CharBytes(uint32_t nCodePage, std::string_view text);

// The character of the bytes (one character, CharBytes long), as
// MultiByteToWideChar gives it; 0 where the code page has none.
char32_t CharOf(uint32_t nCodePage, std::string_view bytes);

// The character's bytes in the code page, as WideCharToMultiByte gives them
// without a look-alike: false where the code page lacks it.
bool BytesOf(uint32_t nCodePage, char32_t c, std::string& out);

// The text with its letters in lower case as the file system compares names
// (on their Unicode form, so a trail byte is never folded on its own): ASCII,
// the Latin, Greek and Cyrillic letters and the full-width Latin ones.
std::string FoldNameCase(uint32_t nCodePage, std::string_view text);

#ifdef _WIN32
// The ANSI code page of the Windows the check runs on, in which it reads the
// package's names.
uint32_t HostCodePage();
#endif
