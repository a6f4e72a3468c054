#include "check/Utf8.h"

#include <cstdint>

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
        nCode = c & (0x3Fu >> nMore);
        nMin = kLeast[nMore];
    }
    return nMore == 0;
}

namespace {
// Code points of the bytes 0x80 to 0x9F in code page 1252; 0 where the code
// page has no character. From 0xA0 up the code page is Latin-1.
const char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

[[maybe_unused]] bool Cp1252Byte(char32_t c, char& byte) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<char>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == c) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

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
} // namespace

std::string AnsiName(const std::string& name, size_t* pLost) {
    if (pLost != nullptr)
        *pLost = 0;
#ifdef _WIN32
    // The system names files in its code page itself, with its own '?'.
    for (char c : name) {
        if (c == '?' && pLost != nullptr)
            ++*pLost;
    }
    return name;
#else
    std::u32string codes;
    if (!DecodeUtf8(name, &codes))
        return name;
    std::string ansi;
    for (char32_t c : codes) {
        char byte = 0;
        if (!Cp1252Byte(c, byte)) {
            byte = '?';
            if (pLost != nullptr)
                ++*pLost;
        }
        ansi += byte;
    }
    return ansi;
#endif
}

std::string Cp1252AsUtf8(const std::string& bytes, bool bControls) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        char32_t code =
            c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] != 0 ? kCp1252High[c - 0x80] : c;
        bool bControl = code < 0x20 || (code >= 0x7F && code < 0xA0);
        if (bControl && !bControls) {
            const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        } else {
            AppendUtf8(code, out);
        }
    }
    return out;
}
