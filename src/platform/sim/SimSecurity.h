#pragma once
// The simulated process token and restart request. Nothing here touches the
// machine the tests run on.
#include "platform/WindowPorts.h"

#include <set>
#include <string>
#include <vector>

class SimSecurity : public ISecurityPort {
  public:
    explicit SimSecurity(std::vector<std::string>& log) : m_log(log) {}

    TokenHandle OpenProcessToken(uint32_t nDesiredAccess) override;
    void CloseToken(TokenHandle hToken) override;
    bool LookupPrivilegeValueA(const char* pszName, PrivilegeLuid* pLuid) override;
    bool AdjustTokenPrivileges(TokenHandle hToken, const PrivilegeLuid& luid,
                               uint32_t nAttributes) override;
    bool ExitWindowsEx(uint32_t nFlags, uint32_t nReason) override;
    bool GetTokenElevation(TokenHandle hToken, bool* pElevated) override;
    bool CheckTokenMembership(bool* pMember) override;

    // The identifier the system gives the shutdown privilege.
    static constexpr PrivilegeLuid kShutdownLuid = {19, 0};

    bool bTokenRefused = false;
    std::vector<uint32_t> tokenAccess; // access asked for at each opening
    std::set<TokenHandle> openTokens;
    bool bShutdownPrivilegeEnabled = false;
    struct Restart {
        uint32_t flags;
        uint32_t reason;
        bool privileged; // the shutdown privilege was enabled at the time
    };
    std::vector<Restart> restarts;
    // The token's elevation, where the system knows the class (Vista and
    // later), and the membership in Administrators, where it can be told.
    bool bElevationClass = false;
    bool bElevated = true;
    bool bMembershipKnown = true;
    bool bAdministrator = true;

  private:
    std::vector<std::string>& m_log;
    uintptr_t m_nNext = 0x900;
};
