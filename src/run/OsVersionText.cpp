/*
 * Appends the version to the caller's builder piece by piece, with the service-pack text cut at
 * its terminator or the buffer's end.
 */
#include "run/OsVersionText.h"

#include "base/Text.h"
#include "platform/Ports.h"

void AddOsVersionText(CTextBuilder& text, const OsVersionInfo* pInfo) {
    if (pInfo == nullptr) {
        text.Add("unknown");
        return;
    }
    // The system need not end the service-pack text within its buffer.
    size_t nCsd = 0;
    // The bound is tested before the character, so a full buffer is never read past.
    while (nCsd < sizeof(pInfo->szCSDVersion) && pInfo->szCSDVersion[nCsd] != '\0')
        ++nCsd;
    text.Add(pInfo->dwPlatformId == kPlatformWin32Nt ? "Windows NT " : "platform ")
        .AddDecimal(pInfo->dwMajorVersion)
        .Add('.')
        .AddDecimal(pInfo->dwMinorVersion)
        .Add(" build ")
        .AddDecimal(pInfo->dwBuildNumber)
        .Add(' ')
        .Add(pInfo->szCSDVersion, nCsd);
}
