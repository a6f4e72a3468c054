#include "base/Text.h"
#include "device/RemovalHelper.h"

#include <cstring>

namespace {
// The top bits of every report. System failures (0xC...), installer codes
// and small error codes never carry them.
const uint32_t kReportMark = 0x5A0C0000;
const uint32_t kReportMarkMask = 0xFFFF0000;

uint32_t Held(uint32_t n) {
    return n > 0xFF ? 0xFF : n;
}

uint32_t ResourceLength(const uint8_t* p, size_t cb) {
    return cb < 2 ? 0 : static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
} // namespace

uint32_t RemovalReportCode(const RemovalTally& tally) {
    // A pass cut short left entries it never saw: one at least.
    return kReportMark | Held(tally.nNotRemoved + (tally.bComplete ? 0 : 1)) << 8 |
           Held(tally.nRemoved);
}

bool ReadRemovalReport(uint32_t nExitCode, RemovalTally* pTally) {
    if ((nExitCode & kReportMarkMask) != kReportMark)
        return false;
    pTally->nRemoved = nExitCode & 0xFF;
    pTally->nNotRemoved = nExitCode >> 8 & 0xFF;
    pTally->bComplete = true;
    return true;
}

bool NamesBusAndVendor(const char* pszPrefix) {
    const char* p = pszPrefix;
    while (*p != '\0' && *p != '\\')
        ++p;
    return *p != '\0' && p != pszPrefix && TextLength(p + 1) >= kVendorPartLength;
}

bool AddQuotedArgument(CTextBuilder& text, const char* pszArgument) {
    text.Add('"');
    size_t nBackslashes = 0;
    for (const char* p = pszArgument; *p != '\0'; ++p) {
        if (*p == '"')
            return false;
        nBackslashes = *p == '\\' ? nBackslashes + 1 : 0;
        text.Add(*p);
    }
    // Backslashes before a quote escape it: doubled, they stand for
    // themselves.
    for (; nBackslashes > 0; --nBackslashes)
        text.Add('\\');
    text.Add('"');
    return true;
}

bool SameVersionResource(const uint8_t* pFirst, size_t cbFirst, const uint8_t* pSecond,
                         size_t cbSecond) {
    uint32_t nFirst = ResourceLength(pFirst, cbFirst);
    uint32_t nSecond = ResourceLength(pSecond, cbSecond);
    return nFirst >= 2 && nFirst == nSecond && nFirst <= cbFirst && nSecond <= cbSecond &&
           std::memcmp(pFirst, pSecond, nFirst) == 0;
}
