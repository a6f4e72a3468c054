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
