#pragma once
// The host's reader of initialization files, reading them as the system's
// reader does (the conformance table in tests/conformance pins each rule):
// section and key names without regard to case; blanks (space, tab, vertical
// tab, Ctrl-Z) around names and values ignored; one pair of matching quotes
// around a value dropped; CR, LF or CRLF line ends; only the first section of
// a name is read and the first of duplicate keys wins; a line without "="
// names a key without a value, which reads as missing and hides a later line
// of the same key. A file that starts with the UTF-16 LE byte-order mark is
// Unicode text; a UTF-8 byte-order mark is not understood, its bytes belong
// to the first line.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The file's text as the ANSI reader sees it: UTF-16 LE text (with its
// byte-order mark) in the bytes of the code page, '?' for each character it
// lacks; any other file as it is.
std::string IniDecode(std::string_view content, uint32_t nCodePage);
// The file starts with the UTF-16 LE byte-order mark.
bool IniIsUnicode(std::string_view content);

// One line of the file as the reader sees it. Names and values are views
// into the content, without their blanks; lines count from 1.
struct IniLine {
    enum class Kind { Blank, Comment, Section, Key, Other };
    Kind kind;
    size_t nLine;
    std::string_view section; // the section the line is in (its own, for a header)
    std::string_view key;     // for a Key line, and for an Other line: its text
    std::string_view value;   // without one pair of matching quotes
    bool bQuoted;             // the value stood in a pair of quotes
    // The line is in (or heads) a section whose name came before: the
    // reader never looks at it.
    bool bRepeatedSection;
};

// Visits every line of decoded text (IniDecode) in order.
void IniScan(std::string_view content, const std::function<void(const IniLine&)>& visit);

std::optional<std::string> IniLookup(std::string_view content, std::string_view section,
                                     std::string_view key, uint32_t nCodePage = 1252);

// Every key's first line, found by section and key without regard to case:
// one pass over a file that is read many times.
class CIniIndex {
  public:
    CIniIndex(std::string_view content, uint32_t nCodePage);
    // The value, none for a missing key or a key without "=".
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;
    // GetPrivateProfileStringA's copy of the key's value into the buffer
    // (nCapacity at least 1): false, with the buffer untouched, when the key
    // reads as missing.
    bool CopyValue(std::string_view section, std::string_view key, char* pDest, uint32_t nCapacity,
                   uint32_t* pnCopied) const;

  private:
    struct Entry {
        bool bHasValue;
        bool bQuoted;
        std::string value;
    };
    const Entry* Find(std::string_view section, std::string_view key) const;

    std::map<std::string, Entry> m_values; // by "section\nkey", lower case
};
