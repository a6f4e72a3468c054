/*
 * Converts text between UTF-8, the machine's own encoding and a Windows code page, with code
 * points as the middle form. Text bound for the code page is first decoded whole into a u32string
 * and then encoded, counting the characters lost on the way; text that does not decode is handed
 * back unchanged. The opposite direction works character by character and needs no such buffer.
 */
#include "check/Utf8.h"

#include "platform/sim/SimCodePage.h"

#include <cstdint>
#include <string_view>

// Codes are appended as they are completed, so after a false return *pCodes can hold those decoded
// before the bad byte.
bool DecodeUtf8(const std::string& bytes, std::u32string* pCodes) {
    size_t nMore = 0;
    uint32_t nCode = 0, nMin = 0;
    for (unsigned char c : bytes) {
        if (nMore != 0) {
            if ((c & 0xC0) != 0x80)
                return false;
            nCode = nCode << 6 | (c & 0x3F);
            if (--nMore != 0)
                continue;
            // The range test needs the finished code: below nMin it is overlong, and a shift by 11
            // gives 0x1B exactly for 0xD800 to 0xDFFF, the surrogates.
            if (nCode < nMin || nCode > 0x10FFFF || (nCode >> 11) == 0x1B)
                return false;
            if (pCodes != nullptr)
                pCodes->push_back(nCode);
            continue;
        }
        if (c < 0x80) {
            if (pCodes != nullptr)
                pCodes->push_back(c);
            continue;
        }
        // The lead byte: how many bytes follow, its own bits of the code, and
        // the least code that needs that many (shorter forms are not UTF-8).
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        nMore = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (nMore == 0)
            return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three more
        // bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        nCode = c & (0x3Fu >> nMore);
        nMin = kLeast[nMore];
    }
    // Text that ends in the middle of a sequence is refused; empty text is well-formed.
    return nMore == 0;
}

namespace {
// There is no four-byte form here, so c must not exceed 0xFFFF. 0xE9 becomes C3 A9.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The characters of a name as the author's machine spells it: UTF-8 on the
// host; on Windows its own ANSI code page, where a character it lacks has
// already become '?' (no file name holds one).
bool HostCharacters(const std::string& name, std::u32string& codes) {
#ifdef _WIN32
    uint32_t nHost = HostCodePage();
    std::string_view rest(name);
    while (!rest.empty()) {
        size_t n = CharBytes(nHost, rest);
        // Code 0 marks a lost character, which EncodeCharacters writes as '?' and counts; a plain
        // '?' passed on would go uncounted.
        char32_t c = rest.substr(0, n) == "?" ? 0 : CharOf(nHost, rest.substr(0, n));
        codes.push_back(c);
        rest.remove_prefix(n);
    }
    return true;
#else
    return DecodeUtf8(name, &codes);
#endif
}
} // namespace

namespace {
std::string EncodeCharacters(const std::u32string& codes, uint32_t nCodePage, size_t* pLost) {
    if (pLost != nullptr)
        *pLost = 0;
    std::string ansi;
    for (char32_t c : codes) {
        // BytesOf adds the character's bytes to ansi itself, so only its failure needs handling
        // here.
        if (c == 0 || !BytesOf(nCodePage, c, ansi)) {
            ansi += '?';
            if (pLost != nullptr)
                ++*pLost;
        }
    }
    return ansi;
}
} // namespace

std::string AnsiName(const std::string& name, uint32_t nCodePage, size_t* pLost) {
    std::u32string codes;
    if (!HostCharacters(name, codes)) {
        // The count is set on this path too, so a caller never reads a stale one.
        if (pLost != nullptr)
            *pLost = 0;
        return name;
    }
    return EncodeCharacters(codes, nCodePage, pLost);
}

std::string Utf8AsAnsi(const std::string& utf8, uint32_t nCodePage, size_t* pLost) {
    std::u32string codes;
    if (!DecodeUtf8(utf8, &codes)) {
        if (pLost != nullptr)
            *pLost = 0;
        return utf8;
    }
    return EncodeCharacters(codes, nCodePage, pLost);
}

std::string AnsiAsUtf8(const std::string& bytes, uint32_t nCodePage, bool bControls) {
    std::string out;
    out.reserve(bytes.size());
    std::string_view rest(bytes);
    while (!rest.empty()) {
        size_t n = CharBytes(nCodePage, rest);
        std::string_view one = rest.substr(0, n);
        rest.remove_prefix(n);
        char32_t code = CharOf(nCodePage, one);
        if (code == 0)
            code = n == 1 ? static_cast<unsigned char>(one[0]) : 0xFFFD;
        // The test is on the code, not the byte: 0x80 in 1252 is the euro sign, U+20AC, and is no
        // control, while 0x81 is one and prints as "\x81".
        bool bControl = code < 0x20 || (code >= 0x7F && code < 0xA0);
        if (bControl && !bControls) {
            const char* hex = "0123456789ABCDEF";
            auto c = static_cast<unsigned char>(one[0]);
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        } else {
            AppendUtf8(code, out);
        }
    }
    return out;
}
