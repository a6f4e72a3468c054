#include "platform/sim/SimCodePage.h"

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {
constexpr uint32_t kCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                   1252, 1253, 1254, 1255, 1256, 1257, 1258};

bool IsDoubleByte(uint32_t nCodePage) {
    return nCodePage == 932 || nCodePage == 936 || nCodePage == 949 || nCodePage == 950;
}

// The character of one or two bytes, from the converter of the machine the
// check runs on: on Windows the system's own tables, elsewhere the C
// library's (glibc knows every ANSI code page of Windows by its CP name).
// Each table is read once, a byte or a pair at a time, so both converters
// answer the same questions; the conformance table holds their answers to
// Windows's.
class CCodePageConverter {
  public:
    explicit CCodePageConverter(uint32_t nCodePage);
    ~CCodePageConverter();
    CCodePageConverter(const CCodePageConverter&) = delete;
    CCodePageConverter& operator=(const CCodePageConverter&) = delete;
    char32_t Convert(const char* pBytes, size_t nBytes);

  private:
#ifdef _WIN32
    uint32_t m_nCodePage;
#else
    iconv_t m_cd;
#endif
};

#ifdef _WIN32
CCodePageConverter::CCodePageConverter(uint32_t nCodePage) : m_nCodePage(nCodePage) {}
CCodePageConverter::~CCodePageConverter() = default;

char32_t CCodePageConverter::Convert(const char* pBytes, size_t nBytes) {
    wchar_t wide[2] = {};
    int n = ::MultiByteToWideChar(m_nCodePage, MB_ERR_INVALID_CHARS, pBytes,
                                  static_cast<int>(nBytes), wide, 2);
    return n == 1 ? static_cast<char32_t>(wide[0]) : 0;
}
#else
CCodePageConverter::CCodePageConverter(uint32_t nCodePage)
    : m_cd(iconv_open("UTF-32LE", ("CP" + std::to_string(nCodePage)).c_str())) {}

CCodePageConverter::~CCodePageConverter() {
    if (m_cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(m_cd);
}

char32_t CCodePageConverter::Convert(const char* pBytes, size_t nBytes) {
    if (m_cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    std::array<unsigned char, 16> out{};
    char* pIn = const_cast<char*>(pBytes);
    char* pOut = reinterpret_cast<char*>(out.data());
    size_t nIn = nBytes, nOut = out.size();
    if (iconv(m_cd, &pIn, &nIn, &pOut, &nOut) == static_cast<size_t>(-1) || nIn != 0)
        return 0;
    // A converter that composes (1258's tone marks) holds a letter back
    // until it sees what follows: the end gives it.
    if (iconv(m_cd, nullptr, nullptr, &pOut, &nOut) == static_cast<size_t>(-1))
        return 0;
    if (out.size() - nOut != 4)
        return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                 static_cast<uint32_t>(out[3]) << 24);
}
#endif

// A code page's characters both ways.
struct CodePageTable {
    std::array<char32_t, 256> single{};
    std::vector<char32_t> pairs; // (lead - 0x80) * 256 + trail
    std::unordered_map<char32_t, std::string> bytes;
};

std::unique_ptr<CodePageTable> ReadTable(uint32_t nCodePage) {
    auto table = std::make_unique<CodePageTable>();
    CCodePageConverter converter(nCodePage);
    for (int c = 0; c < 256; ++c) {
        if (IsLeadByte(nCodePage, static_cast<unsigned char>(c)))
            continue;
        char byte = static_cast<char>(c);
        table->single[c] = c < 0x80 ? static_cast<char32_t>(c) : converter.Convert(&byte, 1);
        if (table->single[c] != 0)
            table->bytes.emplace(table->single[c], std::string(1, byte));
    }
    if (!IsDoubleByte(nCodePage))
        return table;
    table->pairs.assign(128 * 256, 0);
    for (int lead = 0x80; lead < 0x100; ++lead) {
        if (!IsLeadByte(nCodePage, static_cast<unsigned char>(lead)))
            continue;
        for (int trail = 0x40; trail < 0x100; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char32_t c = converter.Convert(pair, 2);
            table->pairs[(lead - 0x80) * 256 + trail] = c;
            if (c != 0)
                table->bytes.emplace(c, std::string(pair, 2));
        }
    }
    return table;
}

// Tables are read when a code page is first asked for and kept for the
// process (the simulated machine runs on one thread); another number reads
// as 1252 (the check refuses it before).
const CodePageTable& TableOf(uint32_t nCodePage) {
    static std::map<uint32_t, std::unique_ptr<CodePageTable>> tables;
    if (!IsAnsiCodePage(nCodePage))
        nCodePage = 1252;
    std::unique_ptr<CodePageTable>& table = tables[nCodePage];
    if (!table)
        table = ReadTable(nCodePage);
    return *table;
}

// The lower-case letter of an upper-case one, for the scripts of the ANSI
// code pages; any other character is its own.
char32_t LowerLetter(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if ((c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14A && c <= 0x177) ||
        (c >= 0x1EA0 && c <= 0x1EF9))
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) != 0 ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    if (c == 0x1A0 || c == 0x1AF || c == 0x490)
        return c + 1;
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F) ||
        (c >= 0xFF21 && c <= 0xFF3A))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    switch (c) {
    case 0x386:
        return 0x3AC;
    case 0x388:
    case 0x389:
    case 0x38A:
        return c + 0x25;
    case 0x38C:
        return 0x3CC;
    case 0x38E:
    case 0x38F:
        return c + 0x3F;
    default:
        return c;
    }
}
} // namespace

#ifdef _WIN32
uint32_t HostCodePage() {
    return ::GetACP();
}
#endif

bool IsAnsiCodePage(uint32_t nCodePage) {
    for (uint32_t n : kCodePages) {
        if (n == nCodePage)
            return true;
    }
    return false;
}

bool IsLeadByte(uint32_t nCodePage, unsigned char c) {
    switch (nCodePage) {
    case 932:
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
        return c >= 0x81 && c <= 0xFE;
    default:
        return false;
    }
}

size_t CharBytes(uint32_t nCodePage, std::string_view text) {
    if (text.empty())
        return 0;
    return text.size() >= 2 && IsLeadByte(nCodePage, static_cast<unsigned char>(text[0])) ? 2 : 1;
}

char32_t CharOf(uint32_t nCodePage, std::string_view bytes) {
    const CodePageTable& table = TableOf(nCodePage);
    if (bytes.size() == 1)
        return table.single[static_cast<unsigned char>(bytes[0])];
    if (bytes.size() != 2 || table.pairs.empty())
        return 0;
    auto lead = static_cast<unsigned char>(bytes[0]);
    auto trail = static_cast<unsigned char>(bytes[1]);
    return lead < 0x80 ? 0 : table.pairs[(lead - 0x80) * 256 + trail];
}

bool BytesOf(uint32_t nCodePage, char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return true;
    }
    const CodePageTable& table = TableOf(nCodePage);
    auto found = table.bytes.find(c);
    if (found == table.bytes.end())
        return false;
    out += found->second;
    return true;
}

std::string FoldNameCase(uint32_t nCodePage, std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    while (!text.empty()) {
        size_t n = CharBytes(nCodePage, text);
        std::string_view bytes = text.substr(0, n);
        text.remove_prefix(n);
        char32_t c = CharOf(nCodePage, bytes);
        char32_t lower = LowerLetter(c);
        if (lower == c || !BytesOf(nCodePage, lower, folded))
            folded += bytes;
    }
    return folded;
}
