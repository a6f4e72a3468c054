#include "settings/SetupExitCodes.h"

#include "base/Text.h"

namespace {
// A decimal number of the list; false on anything else or past 32 bits.
bool ReadNumber(const char*& p, uint32_t* pValue) {
    uint32_t n = 0;
    const char* pStart = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        uint32_t nDigit = static_cast<uint32_t>(*p - '0');
        if (n > (0xFFFFFFFFu - nDigit) / 10)
            return false;
        n = n * 10 + nDigit;
    }
    *pValue = n;
    return p != pStart;
}
} // namespace

uint32_t ReadSetupExitCode(const char* pszMapping, uint32_t nCode, bool* pbMalformed) {
    *pbMalformed = false;
    if (TextEqualsNoCase(pszMapping, "dpinst"))
        return (nCode & 0x80000000u) != 0 ? nCode : (nCode & 0x40000000u) != 0 ? 3010u : 0u;
    if (TextEqualsNoCase(pszMapping, "pnputil"))
        pszMapping = "259";
    // The whole list is read before any entry counts: a list with a fault
    // in it says nothing sure of any code.
    uint32_t nStatus = nCode;
    bool bListed = false;
    for (const char* p = pszMapping; *p != '\0';) {
        uint32_t nListed = 0, nTo = 0;
        if (!ReadNumber(p, &nListed) || (*p == '=' && !ReadNumber(++p, &nTo)) ||
            (*p != '\0' && (*p++ != ',' || *p == '\0'))) {
            *pbMalformed = true;
            return nCode;
        }
        if (nListed == nCode && !bListed) {
            nStatus = nTo;
            bListed = true;
        }
    }
    return nStatus;
}
