#pragma once
// How the system's file calls read a path, so that every call of the
// simulated machine finds the same file for the same text: "/" is a
// separator as "\" is; doubled separators, "." segments and the name before
// each ".." go (".." stops at the drive), in the text, whether or not the
// names exist; a folder name before a separator loses one trailing dot, the
// last name all its trailing dots and blanks; letter case does not matter.
// The text is in the system's ANSI code page and read a character at a time
// (SimCodePage.h): in a double-byte code page a trail byte that is 0x5C or
// an ASCII letter is neither a separator nor a letter of its own.
// The conformance table (tests/conformance) pins each rule.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The ANSI file calls convert a path in a buffer of MAX_PATH + 1 characters:
// a longer text is refused before it is read.
constexpr size_t kAnsiPathLimit = 260;

// The resolved path in lower case ("c:\conf\ap\tool1.exe"), or none when the
// text is longer than nLimit (0: no limit) or a name holds a character no
// name can hold.
std::optional<std::string> ResolvePath(std::string_view path, size_t nLimit, uint32_t nCodePage);

// The last name of a resolved path.
std::string_view LastName(std::string_view resolved, uint32_t nCodePage);
// The folder of a resolved path, empty for a drive or a bare name.
std::string_view FolderOf(std::string_view resolved, uint32_t nCodePage);
