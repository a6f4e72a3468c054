#pragma once
// A registry export as Windows writes it ("reg export" or the registry
// editor): "Windows Registry Editor Version 5.00" in UTF-16 LE with its
// byte-order mark, or REGEDIT4 in the ANSI code page. Only HKEY_LOCAL_MACHINE
// is the launcher's; the keys are read as a 64-bit system exports them, with
// the 32-bit view below SOFTWARE\Wow6432Node.
#include <cstdint>
#include <string>
#include <vector>

struct RegChange {
    enum class Kind { SetValue, DeleteValue, DeleteKey, CreateKey };
    Kind kind = Kind::SetValue;
    std::string key;  // below HKLM, in the system's code page
    std::string name; // the value's name; empty for the default value
    // The bytes RegQueryValueExA hands out: a text in the code page with
    // its NUL, a number's little-endian bytes, or the bytes as given.
    std::vector<unsigned char> data;
    size_t nLine = 0;
};

struct RegFile {
    std::vector<RegChange> changes;
    // Lines skipped, each with why (a key outside HKLM).
    std::vector<std::string> skipped;
};

// The longest line the reader takes (the editor writes a long value on
// lines of its own ended by '\').
constexpr size_t kMaxRegLine = 64u * 1024u;

// False with the reason (naming the line) for bytes that are no registry
// export. Texts are converted to the code page (1252 unless told).
bool ParseRegFile(const std::string& bytes, RegFile& out, std::string& error,
                  uint32_t nCodePage = 1252);
