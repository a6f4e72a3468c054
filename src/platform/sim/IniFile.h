#pragma once
// The host's reader of initialization files, reading them as the system's
// reader does: section and key names without regard to case, blanks around
// names and values ignored, one pair of matching quotes around a value
// dropped, the first of duplicate keys winning. A UTF-8 byte-order mark, CRLF
// or LF line ends and a last line without a line end are all accepted.
#include <optional>
#include <string>
#include <string_view>

std::optional<std::string> IniLookup(std::string_view content, std::string_view section,
                                     std::string_view key);
