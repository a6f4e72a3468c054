#pragma once
// The host's reader of initialization files, reading them as the system's
// reader does: section and key names without regard to case, blanks around
// names and values ignored, one pair of matching quotes around a value
// dropped, the first of duplicate keys winning. A UTF-8 byte-order mark, CRLF
// or LF line ends and a last line without a line end are all accepted.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// One line of the file as the reader sees it. Names and values are views
// into the content, without their blanks; lines count from 1.
struct IniLine {
    enum class Kind { Blank, Comment, Section, Key, Other };
    Kind kind;
    size_t nLine;
    std::string_view section; // the section the line is in (its own, for a header)
    std::string_view key;
    std::string_view value; // without one pair of matching quotes
};

// Visits every line in order.
void IniScan(std::string_view content, const std::function<void(const IniLine&)>& visit);

std::optional<std::string> IniLookup(std::string_view content, std::string_view section,
                                     std::string_view key);

// Every key's first value, found by section and key without regard to case:
// one pass over a file that is read many times.
class CIniIndex {
  public:
    explicit CIniIndex(std::string_view content);
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

  private:
    std::map<std::string, std::string> m_values; // by "section\nkey", lower case
};
