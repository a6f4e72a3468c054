/*
 * Reads a registry export into a list of changes in file order, for HKEY_LOCAL_MACHINE alone.
 * ParseRegFile brings the bytes to one text, joins continued lines and goes through them with the
 * current key as its state; value lines below such a key go to ParseValue. The byte order mark,
 * not the version in the first line, decides bUnicode, and with it whether names and texts are
 * converted to the code page. Results are added to out, and those gathered before an error stay
 * there.
 */
#include "check/RegFile.h"

#include "check/Utf8.h"
#include "platform/sim/SimText.h"

#include <cctype>

namespace {
const char kVersion5[] = "Windows Registry Editor Version 5.00";
const char kVersion4[] = "REGEDIT4";
const char kMachine[] = "hkey_local_machine";
const char kMachineShort[] = "hklm";

// UTF-16 LE as UTF-8; false for a lone surrogate.
bool Utf16AsUtf8(const std::string& bytes, size_t nStart, std::string& out) {
    // Takes two bytes a step, low byte first; the bound leaves a single last byte unread, which
    // the return value then reports.
    for (size_t i = nStart; i + 1 < bytes.size(); i += 2) {
        uint32_t c = static_cast<unsigned char>(bytes[i]) |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 3 >= bytes.size())
                return false;
            uint32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8;
            if (low < 0xDC00 || low >= 0xE000)
                return false;
            // Each half of a pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600. The extra step of two skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        // The size of the code point picks one to four bytes, six bits in each byte after the
        // first: U+00E9 becomes C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // True when the bytes from nStart on are an even number, so a cut-off last unit makes the text
    // invalid.
    return bytes.size() % 2 == nStart % 2;
}

std::string Where(size_t nLine) {
    return "line " + std::to_string(nLine) + ": ";
}

// A quoted text with the editor's two escapes (\\ and \"), from *pAt to
// past its closing quote.
bool Quoted(const std::string& line, size_t* pAt, std::string& text) {
    if (*pAt >= line.size() || line[*pAt] != '"')
        return false;
    for (size_t i = *pAt + 1; i < line.size(); ++i) {
        // Whatever follows a backslash is taken as it stands, so an escaped quote does not end the
        // text: "C:\\a" yields C:\a.
        if (line[i] == '\\' && i + 1 < line.size()) {
            text += line[++i];
        } else if (line[i] == '"') {
            *pAt = i + 1;
            return true;
        } else {
            text += line[i];
        }
    }
    // No closing quote was found; *pAt is unchanged, but text holds what was read so far.
    return false;
}

// Separators may repeat or be missing at the ends, so "0d,,0a," gives two bytes and an empty text
// gives none. On false, the bytes read before the bad place stay in the vector.
bool HexBytes(const std::string& text, std::vector<unsigned char>& bytes) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ','))
            ++i;
        if (i == text.size())
            break;
        if (i + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
        // Two digits must be followed by a separator or the end: "0102" is refused rather than
        // split in two.
        if (i < text.size() && text[i] != ',' && text[i] != ' ' && text[i] != '\t')
            return false;
    }
    return true;
}

// A text of the export in the code page the launcher reads it in.
std::string InCodePage(const std::string& utf8, bool bUnicode, uint32_t nCodePage) {
    // Without UTF-16 the bytes are passed on as they are, taken to be in the launcher's code page
    // already.
    return bUnicode ? Utf8AsAnsi(utf8, nCodePage) : utf8;
}

// UTF-16 LE value data (hex(2), hex(7) of version 5) as the ANSI call hands
// it out: each string in the code page with its NUL.
std::vector<unsigned char> Utf16DataAsAnsi(const std::vector<unsigned char>& data,
                                           uint32_t nCodePage) {
    std::string bytes(data.begin(), data.end());
    // Half a unit at the end would make Utf16AsUtf8 refuse the whole data.
    if (bytes.size() % 2 != 0)
        bytes.pop_back();
    std::string utf8;
    // Data with a broken surrogate pair is no text to convert and is handed back byte for byte.
    if (!Utf16AsUtf8(bytes, 0, utf8))
        return data;
    std::string ansi;
    size_t nStart = 0;
    // Each string is converted without its NUL, which is then put back. An empty string gives just
    // its NUL, so the double NUL that ends a multiple text stays: a, NUL, b, NUL, NUL keeps that
    // shape.
    for (size_t nNul = utf8.find('\0'); nNul != std::string::npos;
         nStart = nNul + 1, nNul = utf8.find('\0', nStart))
        ansi += Utf8AsAnsi(utf8.substr(nStart, nNul - nStart), nCodePage) + '\0';
    // A last string without a NUL gets none added.
    if (nStart < utf8.size())
        ansi += Utf8AsAnsi(utf8.substr(nStart), nCodePage);
    return std::vector<unsigned char>(ansi.begin(), ansi.end());
}

bool ParseValue(const std::string& line, size_t nLine, bool bUnicode, uint32_t nCodePage,
                const std::string& key, RegFile& out, std::string& error) {
    RegChange change;
    change.key = key;
    change.nLine = nLine;
    size_t nAt = 0;
    // '@' stands for the key's default value, whose name stays empty. The caller passes only lines
    // that begin with '@' or a quote, so line[0] exists.
    if (line[0] == '@') {
        nAt = 1;
    } else if (!Quoted(line, &nAt, change.name)) {
        error = Where(nLine) + "a value's name must be quoted";
        return false;
    }
    change.name = InCodePage(change.name, bUnicode, nCodePage);
    if (nAt >= line.size() || line[nAt] != '=') {
        error = Where(nLine) + "'=' must follow the value's name";
        return false;
    }
    std::string data = line.substr(nAt + 1);
    if (data == "-") {
        change.kind = RegChange::Kind::DeleteValue;
    } else if (!data.empty() && data[0] == '"') {
        std::string text;
        size_t nText = 0;
        // The closing quote must be the data's last character; anything after it, even a space, is
        // an error.
        if (!Quoted(data, &nText, text) || nText != data.size()) {
            error = Where(nLine) + "a text value must be one quoted text";
            return false;
        }
        text = InCodePage(text, bUnicode, nCodePage);
        change.data.assign(text.begin(), text.end());
        // The export leaves out the ending NUL that a text has as registry data.
        change.data.push_back(0);
    } else if (Lower(data.substr(0, 6)) == "dword:") {
        std::string digits = data.substr(6);
        // Checked before std::stoul, which throws on an empty text and would accept a sign or a 0x
        // prefix. Eight digits are the most that fit 32 bits.
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            error = Where(nLine) + "a dword takes up to 8 hexadecimal digits";
            return false;
        }
        uint32_t n = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        // Stored low byte first, as the registry holds a dword: dword:0000012c becomes 2c 01 00
        // 00.
        change.data = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                       static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    } else if (Lower(data.substr(0, 3)) == "hex") {
        size_t nColon = data.find(':');
        // The part between "hex" and the colon: empty for "hex:", "(7)" for "hex(7):". Types other
        // than (2) and (7) keep their bytes unchanged, and the type itself is not stored in the
        // change.
        std::string type = nColon == std::string::npos ? "" : Lower(data.substr(3, nColon - 3));
        bool bTyped = type.size() >= 3 && type.front() == '(' && type.back() == ')';
        if (nColon == std::string::npos || (!type.empty() && !bTyped) ||
            !HexBytes(data.substr(nColon + 1), change.data)) {
            error = Where(nLine) + "hex data is bytes of two hexadecimal digits, separated by "
                                   "commas";
            return false;
        }
        // Expandable and multiple texts are UTF-16 in version 5's exports.
        if (bUnicode && (type == "(2)" || type == "(7)"))
            change.data = Utf16DataAsAnsi(change.data, nCodePage);
    } else {
        error = Where(nLine) + "no value type the registry editor writes: " + data.substr(0, 40);
        return false;
    }
    out.changes.push_back(change);
    return true;
}
} // namespace

bool ParseRegFile(const std::string& bytes, RegFile& out, std::string& error, uint32_t nCodePage) {
    std::string text;
    bool bUnicode = bytes.compare(0, 2, "\xFF\xFE") == 0;
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        error = "UTF-16 big-endian text: the registry editor writes little-endian";
        return false;
    }
    if (bUnicode && !Utf16AsUtf8(bytes, 2, text)) {
        error = "not UTF-16 text: an odd length or a broken surrogate pair";
        return false;
    }
    if (!bUnicode)
        text = bytes;
    // Also stops UTF-16 text that lacks its byte order mark, as its ASCII letters have a zero byte
    // each.
    if (text.find('\0') != std::string::npos) {
        error = "a NUL byte: binary data, not a registry export";
        return false;
    }
    // Lines, a line ended by '\' going on in the next.
    std::vector<std::pair<std::string, size_t>> lines;
    std::string current;
    size_t nLine = 0, nStartLine = 1;
    size_t nStart = 0;
    // The bound includes text.size(), so a text that ends with a line break yields one more, empty
    // line and any joined text still gets stored.
    while (nStart <= text.size()) {
        size_t nEnd = text.find('\n', nStart);
        std::string line =
            text.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        ++nLine;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Two limits: one for a single line and one, sixteen times as large, for a joined one, so
        // endless continuations cannot grow current without bound.
        if (line.size() > kMaxRegLine || current.size() + line.size() > 16 * kMaxRegLine) {
            error = Where(nLine) + "longer than " + std::to_string(kMaxRegLine) + " characters";
            return false;
        }
        // A joined line is reported by the number of its first part.
        if (current.empty())
            nStartLine = nLine;
        size_t nFirst = line.find_first_not_of(" \t");
        current += current.empty() || nFirst == std::string::npos ? line : line.substr(nFirst);
        // A '\' at the very end of the text has no next line to join, so it stays and the line is
        // stored.
        if (!current.empty() && current.back() == '\\' && nEnd != std::string::npos) {
            current.pop_back();
        } else {
            lines.push_back({current, nStartLine});
            current.clear();
        }
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    if (lines.empty() || (lines[0].first != kVersion5 && lines[0].first != kVersion4)) {
        error = std::string("not a registry export: its first line must be \"") + kVersion5 +
                "\" or \"" + kVersion4 + "\"";
        return false;
    }
    std::string key;
    // False until the first key, so value lines before one are passed over.
    bool bInMachine = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i].first;
        size_t n = lines[i].second;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                error = Where(n) + "a key's line ends with ']'";
                return false;
            }
            // The ']' check above makes the line at least two characters long, so neither length
            // below can go under zero: "[-]" gives an empty path.
            bool bDelete = line.size() > 1 && line[1] == '-';
            std::string path = InCodePage(
                line.substr(bDelete ? 2 : 1, line.size() - (bDelete ? 3 : 2)), bUnicode, nCodePage);
            size_t nSlash = path.find('\\');
            std::string hive = Lower(path.substr(0, nSlash));
            // Both the full name and the short one count, in any letter case: [HKLM\Software\X]
            // gives the key Software\X.
            bInMachine = hive == kMachine || hive == kMachineShort;
            if (!bInMachine) {
                out.skipped.push_back(Where(n) + path.substr(0, 80) +
                                      ": outside HKEY_LOCAL_MACHINE, which is all the launcher "
                                      "reads");
                // Leaves key at its earlier value; bInMachine being false keeps the values that
                // follow from being filed under it.
                continue;
            }
            // The hive's name alone stands for its root, an empty key.
            key = nSlash == std::string::npos ? std::string() : path.substr(nSlash + 1);
            RegChange change;
            change.kind = bDelete ? RegChange::Kind::DeleteKey : RegChange::Kind::CreateKey;
            change.key = key;
            change.nLine = n;
            out.changes.push_back(change);
            continue;
        }
        if (line[0] != '"' && line[0] != '@') {
            error = Where(n) + "neither a key, a value nor a comment";
            return false;
        }
        // Values below a skipped key are not parsed, so mistakes in their names or data raise no
        // error.
        if (!bInMachine)
            continue;
        if (!ParseValue(line, n, bUnicode, nCodePage, key, out, error))
            return false;
    }
    return true;
}
