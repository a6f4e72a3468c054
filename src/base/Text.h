#pragma once
// Bounded 8-bit texts in fixed buffers. Every writer refuses a text that does
// not fit instead of cutting it: a cut command line is a different command.
#include <cstddef>
#include <cstdint>

// Buffer sizes of the launcher's texts.
constexpr size_t kSettingTextSize = 256; // a value of Setting.ini
constexpr size_t kPathSize = 512;        // paths and command lines

size_t TextLength(const char* psz);
bool TextEquals(const char* a, const char* b);
bool TextEqualsNoCase(const char* a, const char* b);
// Byte for byte, letter case included.
bool TextStartsWith(const char* pszText, const char* pszPrefix);
// ASCII letters compared without regard to case, every other byte as it is.
bool TextStartsWithNoCase(const char* pszText, const char* pszPrefix);
// The same over a text of at most nLength bytes that need not be terminated.
bool TextStartsWithNoCase(const char* pText, size_t nLength, const char* pszPrefix);

// Appends pieces to a zero-terminated buffer. Once a piece does not fit the
// builder fails for good and the buffer holds the empty text.
class CTextBuilder {
  public:
    CTextBuilder(char* pBuffer, size_t nCapacity);
    CTextBuilder& Add(const char* psz);
    // The first nLength bytes of the text, which must have that many.
    CTextBuilder& Add(const char* p, size_t nLength);
    CTextBuilder& Add(char c);
    CTextBuilder& AddDecimal(int64_t n);
    // Upper-case hexadecimal digits, at least nDigits of them.
    CTextBuilder& AddHex(uint32_t n, int nDigits);
    bool Ok() const { return m_bOk; }
    size_t Length() const { return m_nLength; }

  private:
    void Fail();
    char* m_pBuffer;
    size_t m_nCapacity;
    size_t m_nLength = 0;
    bool m_bOk;
};

// Copies the whole text or nothing; false when it does not fit.
bool CopyText(char* pDest, size_t nCapacity, const char* pszSource);

// The integer conversion of Setting.ini values: leading blanks, one sign,
// decimal digits up to the first other character. Values beyond 32 bits
// saturate, as the system's own conversion does.
int32_t TextToInt(const char* psz);
