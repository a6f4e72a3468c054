/*
 * Plays the process token and the restart request. Opening hands out a fresh handle, and the
 * privilege and elevation calls first require that handle to be open, then check the access asked
 * for at the latest opening. Enabling the shutdown privilege sets one flag, which decides whether
 * a later restart request succeeds.
 */
#include "platform/sim/SimSecurity.h"

#include <cstring>

TokenHandle SimSecurity::OpenProcessToken(uint32_t nDesiredAccess) {
    // Recorded before the refusal, so a refused opening shows here too.
    tokenAccess.push_back(nDesiredAccess);
    if (bTokenRefused)
        return {};
    TokenHandle hToken{m_nNext};
    m_nNext += 4;
    openTokens.insert(hToken);
    return hToken;
}

void SimSecurity::CloseToken(TokenHandle hToken) {
    openTokens.erase(hToken);
}

bool SimSecurity::LookupPrivilegeValueA(const char* pszName, PrivilegeLuid* pLuid) {
    if (std::strcmp(pszName, "SeShutdownPrivilege") != 0)
        return false;
    *pLuid = kShutdownLuid;
    return true;
}

bool SimSecurity::AdjustTokenPrivileges(TokenHandle hToken, const PrivilegeLuid& luid,
                                        uint32_t nAttributes) {
    // Adjusting needs TOKEN_ADJUST_PRIVILEGES on an open token.
    if (openTokens.count(hToken) == 0 || (tokenAccess.back() & kTokenAdjustPrivileges) == 0)
        return false;
    // Another privilege's identifier succeeds but leaves the flag alone.
    if (luid.lowPart == kShutdownLuid.lowPart && luid.highPart == kShutdownLuid.highPart)
        bShutdownPrivilegeEnabled = (nAttributes & kSePrivilegeEnabled) != 0;
    return true;
}

bool SimSecurity::ExitWindowsEx(uint32_t nFlags, uint32_t nReason) {
    // A request without the privilege is recorded and logged as well; just the result tells it
    // failed.
    restarts.push_back({nFlags, nReason, bShutdownPrivilegeEnabled});
    m_log.push_back("restart");
    return bShutdownPrivilegeEnabled;
}

bool SimSecurity::GetTokenElevation(TokenHandle hToken, bool* pElevated) {
    if (openTokens.count(hToken) == 0 || (tokenAccess.back() & kTokenQuery) == 0 ||
        !bElevationClass)
        return false;
    *pElevated = bElevated;
    return true;
}

bool SimSecurity::CheckTokenMembership(bool* pMember) {
    if (!bMembershipKnown)
        return false;
    *pMember = bAdministrator;
    return true;
}
