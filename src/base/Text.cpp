/*
 * Scans and compares zero-terminated bytes by hand and builds texts in buffers the caller owns.
 * CopyText and the character, decimal and hexadecimal appends all end in the sized Add, so the
 * bounds check stands in one place. A failure there stays in the builder, and a chain of appends
 * needs a single Ok() at its end.
 */
#include "base/Text.h"

namespace {
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
} // namespace

size_t TextLength(const char* psz) {
    size_t n = 0;
    while (psz[n] != '\0')
        ++n;
    return n;
}

bool TextEquals(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (*a == '\0')
            return true;
    }
}

bool TextEqualsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

bool TextStartsWith(const char* pszText, const char* pszPrefix) {
    for (; *pszPrefix != '\0'; ++pszText, ++pszPrefix) {
        if (*pszText != *pszPrefix)
            return false;
    }
    return true;
}

bool TextStartsWithNoCase(const char* pszText, const char* pszPrefix) {
    return TextStartsWithNoCase(pszText, SIZE_MAX, pszPrefix);
}

// The length is tested before the byte is read, so nothing at or beyond pText[nLength] is touched.
// The overload above passes SIZE_MAX and leaves the end to the terminator.
bool TextStartsWithNoCase(const char* pText, size_t nLength, const char* pszPrefix) {
    for (size_t i = 0; pszPrefix[i] != '\0'; ++i) {
        if (i == nLength || pText[i] == '\0' || LowerAscii(pText[i]) != LowerAscii(pszPrefix[i]))
            return false;
    }
    return true;
}

CTextBuilder::CTextBuilder(char* pBuffer, size_t nCapacity)
    : m_pBuffer(pBuffer), m_nCapacity(nCapacity), m_bOk(nCapacity > 0) {
    if (m_bOk)
        m_pBuffer[0] = '\0';
}

void CTextBuilder::Fail() {
    m_bOk = false;
    m_nLength = 0;
    if (m_nCapacity > 0)
        m_pBuffer[0] = '\0';
}

CTextBuilder& CTextBuilder::Add(const char* psz) {
    return Add(psz, TextLength(psz));
}

CTextBuilder& CTextBuilder::Add(const char* psz, size_t n) {
    if (!m_bOk)
        return *this;
    // The equal case fails too, because the terminator needs a byte: with capacity 8 and length 5,
    // two bytes fit and three do not. The length stays below the capacity, so the subtraction
    // cannot wrap.
    if (n >= m_nCapacity - m_nLength) {
        Fail();
        return *this;
    }
    for (size_t i = 0; i < n; ++i)
        m_pBuffer[m_nLength + i] = psz[i];
    m_nLength += n;
    m_pBuffer[m_nLength] = '\0';
    return *this;
}

CTextBuilder& CTextBuilder::Add(char c) {
    const char sz[2] = {c, '\0'};
    return Add(sz);
}

CTextBuilder& CTextBuilder::AddDecimal(int64_t n) {
    // The magnitude in unsigned arithmetic, so the most negative value has one.
    uint64_t v = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // Digits by subtracting powers of ten: a 32-bit processor divides no
    // 64-bit numbers, and the runtime's division routine would cost the
    // launcher more bytes than this loop.
    uint64_t powers[20];
    int nTop = 0;
    powers[0] = 1;
    // The division guards the multiplication against overflow. For 305 the powers reach 100, and
    // the loop below takes off 3, 0 and 5 of them in turn; for 0 only the power 1 is used, giving
    // "0".
    while (powers[nTop] <= UINT64_MAX / 10 && powers[nTop] * 10 <= v) {
        powers[nTop + 1] = powers[nTop] * 10;
        ++nTop;
    }
    char sz[22];
    char* p = sz;
    if (n < 0)
        *p++ = '-';
    for (int i = nTop; i >= 0; --i) {
        char digit = '0';
        while (v >= powers[i]) {
            v -= powers[i];
            ++digit;
        }
        *p++ = digit;
    }
    *p = '\0';
    return Add(sz);
}

CTextBuilder& CTextBuilder::AddHex(uint32_t n, int nDigits) {
    // Eight digits and the terminator; a larger nDigits still gives eight. 0x1F with nDigits 4
    // becomes "001F".
    char sz[9];
    char* p = sz + sizeof(sz) - 1;
    *p = '\0';
    int nWritten = 0;
    do {
        *--p = "0123456789ABCDEF"[n & 0xF];
        n >>= 4;
        ++nWritten;
    } while ((n != 0 || nWritten < nDigits) && p > sz);
    return Add(p);
}

bool CopyText(char* pDest, size_t nCapacity, const char* pszSource) {
    return CTextBuilder(pDest, nCapacity).Add(pszSource).Ok();
}

int32_t TextToInt(const char* psz) {
    while (IsBlank(*psz))
        ++psz;
    bool bNegative = false;
    if (*psz == '+' || *psz == '-') {
        bNegative = *psz == '-';
        ++psz;
    }
    int64_t v = 0;
    const int64_t limit = bNegative ? 2147483648LL : 2147483647LL;
    for (; *psz >= '0' && *psz <= '9'; ++psz) {
        v = v * 10 + (*psz - '0');
        // Clamping at each digit keeps the next multiplication within 64 bits, however long the
        // number is.
        if (v > limit)
            v = limit;
    }
    return static_cast<int32_t>(bNegative ? -v : v);
}
