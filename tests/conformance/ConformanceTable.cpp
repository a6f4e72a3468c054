/*
 * Turns the text of the case table into ConformanceCase records, and turns raw results of system
 * calls into the fixed words in which answers are compared. ParseCases drives the reading: it
 * splits the text into lines, columns and "|" parts, then hands file entries to ParseFile and
 * arguments to ExpandText. Splitting comes before expansion, so a separator written as %7C or %09
 * stays inside its value. The functions that word the answers make no system calls and keep no
 * state, so equal inputs give equal text whoever calls them.
 */
#include "ConformanceTable.h"

#include "platform/Ports.h"

#include <cstdio>

namespace {
// Gives -1 for a character that is no hexadecimal digit; ExpandText tests for that before it
// combines two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Keeps empty parts: "a||b" gives three and an empty text gives one empty part, so column counts
// stay exact. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        size_t n = text.find(separator);
        parts.push_back(text.substr(0, n));
        if (n == std::string_view::npos)
            return parts;
        text.remove_prefix(n + 1);
    }
}

// "-" is an empty column.
std::string_view Column(std::string_view text) {
    // Only a column that is exactly "-" becomes empty; "-1" passes through as it is.
    return text == "-" ? std::string_view() : text;
}

// Tests the raw entry for "=" first, so "!" and a trailing backslash are ordinary characters in a
// row that gives bytes. "Bin\App.exe!x64" becomes a Program with the Amd64 machine and the path
// "Bin\App.exe".
bool ParseFile(std::string_view entry, ConformanceFile& file) {
    size_t nEquals = entry.find('=');
    std::string_view name = entry.substr(0, nEquals);
    if (nEquals != std::string_view::npos) {
        file.kind = ConformanceFile::Kind::Bytes;
        if (!ExpandText(entry.substr(nEquals + 1), file.bytes))
            return false;
    } else if (size_t nBang = name.rfind('!');
               nBang != std::string_view::npos &&
               (nBang + 1 == name.size() || name.substr(nBang + 1) == "x64" ||
                name.substr(nBang + 1) == "arm64")) {
        // Reached only when the text after the last "!" is empty, "x64" or "arm64". Other endings
        // fall through to the folder test, so "A!b\" is a folder named "A!b".
        file.kind = ConformanceFile::Kind::Program;
        std::string_view machine = name.substr(nBang + 1);
        file.nMachine = machine == "x64"     ? kImageFileMachineAmd64
                        : machine == "arm64" ? kImageFileMachineArm64
                                             : 0;
        name = name.substr(0, nBang);
    } else if (!name.empty() && name.back() == '\\') {
        file.kind = ConformanceFile::Kind::Folder;
        name.remove_suffix(1);
    } else {
        return false;
    }
    // The name is expanded last, after its markers are cut off, so %3D or %21 puts a literal "="
    // or "!" into a path without changing the kind.
    return !name.empty() && ExpandText(name, file.path);
}
} // namespace

// Clears out before it reads, so text must not be a view into out. After a false return, out holds
// whatever was expanded before the malformed form.
bool ExpandText(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            // The first "}" ends the form, so the repeated text may hold %HH but no further
            // repeat: in "%{2:%{3:a}}" the inner call receives "%{3:a", finds no brace and fails.
            size_t nColon = text.find(':', i);
            size_t nClose = text.find('}', i);
            if (nColon == std::string_view::npos || nClose == std::string_view::npos ||
                nColon > nClose)
                return false;
            // The bound is tested before each multiplication, which keeps nCount far below the
            // range of unsigned long. With no digits, as in "%{:x}", the count stays 0 and nothing
            // is added.
            unsigned long nCount = 0;
            for (size_t j = i + 2; j < nColon; ++j) {
                if (text[j] < '0' || text[j] > '9' || nCount > 100000)
                    return false;
                nCount = nCount * 10 + static_cast<unsigned long>(text[j] - '0');
            }
            std::string part;
            if (!ExpandText(text.substr(nColon + 1, nClose - nColon - 1), part))
                return false;
            for (unsigned long n = 0; n < nCount; ++n)
                out += part;
            // The loop's own increment then steps past the closing brace.
            i = nClose;
            continue;
        }
        // Both digits must exist: "%41" gives 4 * 16 + 1 = 65, "A", while a "%" at the end of the
        // text is malformed. A literal percent sign is written %25.
        if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0)
            return false;
        out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
        i += 2;
    }
    return true;
}

// Stops at the first bad row. cases then still holds the rows before it, so callers must go by the
// return value.
bool ParseCases(std::string_view table, std::vector<ConformanceCase>& cases, std::string& error) {
    cases.clear();
    std::map<std::string, size_t> ids;
    size_t nLine = 0;
    for (std::string_view line : Split(table, '\n')) {
        // Counted before comments and blank lines are skipped, so the number in a message is the
        // line's place in the file.
        ++nLine;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string_view> columns = Split(line, '\t');
        auto fail = [&](const std::string& why) {
            error = "cases.tsv:" + std::to_string(nLine) + ": " + why;
            return false;
        };
        if (columns.size() != 7)
            return fail("7 tab-separated columns expected, found " +
                        std::to_string(columns.size()));
        ConformanceCase c;
        c.nLine = nLine;
        c.id = std::string(columns[0]);
        c.call = std::string(columns[1]);
        if (c.call != "attributes" && c.call != "create" && c.call != "process" &&
            c.call != "profile" && c.call != "open" && c.call != "machine" && c.call != "log" &&
            c.call != "fullpath" && c.call != "station" && c.call != "remove" &&
            c.call != "versioninfo" && c.call != "sysdir" && c.call != "mutex" &&
            c.call != "wait" && c.call != "longpath" && c.call != "session" &&
            c.call != "logdelete" && c.call != "logdacl" && c.call != "registry" &&
            c.call != "sysfolder" && c.call != "profileheld" && c.call != "mutexsquat" &&
            c.call != "namespace" && c.call != "codepage" && c.call != "logowner")
            return fail("unknown call " + c.call);
        // Accepts one word at most, so no more than one of the three flags below is set.
        if (Column(columns[2]) != "" && columns[2] != "msu" && columns[2] != "pipe" &&
            columns[2] != "wow64")
            return fail("machine is msu, pipe, wow64 or -");
        c.bMsuInstaller = columns[2] == "msu";
        c.bPipeServer = columns[2] == "pipe";
        c.bWow64 = columns[2] == "wow64";
        // An empty column must not reach Split, which would return one empty entry that ParseFile
        // refuses.
        if (!Column(columns[3]).empty()) {
            for (std::string_view entry : Split(columns[3], '|')) {
                ConformanceFile file;
                if (!ParseFile(entry, file))
                    return fail("malformed file entry " + std::string(entry));
                c.files.push_back(file);
            }
        }
        // This column does not go through Column: "-" here is an argument of one character, and an
        // empty column is one empty argument.
        for (std::string_view arg : Split(columns[4], '|')) {
            std::string expanded;
            if (!ExpandText(arg, expanded))
                return fail("malformed argument " + std::string(arg));
            c.args.push_back(expanded);
        }
        // Must come before the count is checked, so that a profile row with four arguments passes
        // as one with five.
        if (c.call == "profile" && c.args.size() == 4)
            c.args.push_back("Setting.ini");
        // 0 means that no exact number is required; the calls that need at least two arguments are
        // checked separately below.
        size_t nArgs = c.call == "profile" ? 5
                       : c.call == "process" || c.call == "open" || c.call == "machine" ||
                               c.call == "station" || c.call == "remove" || c.call == "sysdir" ||
                               c.call == "mutex" || c.call == "session" || c.call == "logdelete" ||
                               c.call == "logdacl" || c.call == "logowner"
                           ? 1
                       : c.call == "wait" ? 3
                                          : 0;
        if ((c.call == "registry" || c.call == "sysfolder" || c.call == "codepage") &&
            c.args.size() < 2)
            return fail("wrong number of arguments for " + c.call);
        if ((nArgs != 0 && c.args.size() != nArgs) || c.args.empty())
            return fail("wrong number of arguments for " + c.call);
        c.windows = std::string(Column(columns[5]));
        c.note = std::string(Column(columns[6]));
        // A failed emplace leaves the first row's line number in the map, and that is the number
        // the message then reports.
        if (!ids.emplace(c.id, nLine).second)
            return fail("id " + c.id + " repeats line " + std::to_string(ids[c.id]));
        cases.push_back(std::move(c));
    }
    return true;
}

// More lenient than ParseCases: a line without a tab is skipped and a repeated id takes the last
// answer. Only the first tab divides, so an answer may contain tabs.
std::map<std::string, std::string> ParseAnswers(std::string_view text) {
    std::map<std::string, std::string> answers;
    for (std::string_view line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t nTab = line.find('\t');
        if (line.empty() || line.front() == '#' || nTab == std::string_view::npos)
            continue;
        answers[std::string(line.substr(0, nTab))] = std::string(line.substr(nTab + 1));
    }
    return answers;
}

std::string ConformancePath(const std::string& relative) {
    return std::string(kConformanceRoot) + "\\" + relative;
}

// "?a.log" becomes "\\?\C:\Conf\a.log" and "a.log" becomes "C:\Conf\a.log". An argument that
// starts with two backslashes, such as a pipe name, is left whole.
std::string LogPathArgument(const std::string& arg) {
    if (arg.compare(0, 2, "\\\\") == 0)
        return arg;
    if (arg.compare(0, 1, "?") == 0)
        return "\\\\?\\" + ConformancePath(arg.substr(1));
    return ConformancePath(arg);
}

// Changes ASCII letters only and asks no locale, so the result does not depend on the system's
// settings.
std::string LowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string LogOpenAnswer(bool bOpened, uint32_t nError, uint32_t nType,
                          const std::string& finalPath) {
    if (!bOpened)
        return "failed error=" + std::to_string(nError);
    std::string answer = "opened type=" + std::to_string(nType);
    if (!finalPath.empty())
        answer += " final=" + LowerCase(finalPath);
    return answer;
}

std::string SystemFoldersAnswer(const std::string& system, const std::string& windows,
                                uint32_t nWusa, uint32_t nSysnativeWusa) {
    return LowerCase(system) + "|" + LowerCase(windows) + "|wusa=" + AttributesAnswer(nWusa) +
           "|sysnative=" + AttributesAnswer(nSysnativeWusa);
}

std::string AttributesAnswer(uint32_t nAttributes) {
    // Must be tested before the folder bit: this is what GetFileAttributes returns on failure, and
    // with all its bits set it would pass for a folder.
    if (nAttributes == 0xFFFFFFFF)
        return "none";
    return (nAttributes & 0x10) != 0 ? "folder" : "file";
}

std::string ProcessAnswer(bool bStarted, uint32_t nExitCode, uint32_t nError) {
    if (bStarted)
        return "started exit=" + std::to_string(nExitCode);
    return "failed error=" + std::to_string(nError);
}

std::string ProfileAnswer(uint32_t nReturned, const char* pBuffer, uint32_t nCapacity) {
    std::string answer = std::to_string(nReturned) + " \"";
    // The capacity bounds the loop, so a buffer left without a NUL is not read past its end. The
    // bytes a%b with a returned length of 3 give 3 "a%25b".
    for (uint32_t i = 0; i < nCapacity && pBuffer[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(pBuffer[i]);
        if (c < 0x20 || c >= 0x7F || c == '%' || c == '"') {
            char sz[4];
            std::snprintf(sz, sizeof(sz), "%%%02X", c);
            answer += sz;
        } else {
            answer.push_back(static_cast<char>(c));
        }
    }
    return answer + "\"";
}

std::string StationAnswer(bool bRead, uint32_t nFlags) {
    if (!bRead)
        return "failed";
    // Only the flag the launcher decides by: other bits may differ between
    // systems without changing what it does.
    return (nFlags & 0x0001 /* WSF_VISIBLE */) != 0 ? "visible" : "not-visible";
}

std::string MachineAnswer(bool bPresent, bool bAnswered, uint16_t nProcess, uint16_t nNative) {
    if (!bPresent)
        return "absent";
    if (!bAnswered)
        return "failed";
    char sz[40];
    std::snprintf(sz, sizeof(sz), "process=%04X native=%04X", nProcess, nNative);
    return sz;
}

// The error is in hexadecimal here, unlike the decimal of the other answers: 1168 reads "failed
// error=00000490".
std::string RemoveAnswer(bool bCreated, uint32_t nError) {
    if (!bCreated)
        return "not-created";
    if (nError == 0)
        return "removed";
    char sz[40];
    std::snprintf(sz, sizeof(sz), "failed error=%08X", nError);
    return sz;
}

// The resource begins with its length as a 16-bit little-endian number: bytes 34 03 give 0x0334,
// "length=820". Below two bytes pInfo is not touched.
std::string VersionInfoAnswer(uint32_t cbInfo, const uint8_t* pInfo) {
    if (cbInfo < 2)
        return "none";
    return "length=" + std::to_string(static_cast<uint32_t>(pInfo[0]) | pInfo[1] << 8);
}

std::string Wow64Answer(bool bPresent, bool bAnswered, bool bWow64) {
    if (!bPresent)
        return "absent";
    if (!bAnswered)
        return "failed";
    return bWow64 ? "wow64=yes" : "wow64=no";
}

std::string RegistryAnswer(bool bRead, const std::string& value) {
    // The quotes keep an empty value, "", apart from a missing one.
    return bRead ? "\"" + value + "\"" : "missing";
}

std::string CharactersAnswer(const std::vector<std::pair<std::string, uint32_t>>& characters) {
    const char* hex = "0123456789abcdef";
    std::string answer;
    for (const auto& [bytes, nUnit] : characters) {
        if (!answer.empty())
            answer += ' ';
        for (char c : bytes) {
            answer += hex[static_cast<unsigned char>(c) >> 4];
            answer += hex[static_cast<unsigned char>(c) & 0xF];
        }
        answer += '=';
        // A unit of 0 is the caller's sign that the bytes could not be converted.
        if (nUnit == 0) {
            answer += "none";
            continue;
        }
        // Takes four bits at a time from the top, so leading zeros stay: 0x0041 gives "0041".
        for (int nShift = 12; nShift >= 0; nShift -= 4)
            answer += hex[nUnit >> nShift & 0xF];
    }
    return answer;
}
