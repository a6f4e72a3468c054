#pragma once
// The simulated system's version and the machine it runs on, as the
// version calls and the WOW64 calls tell them.
#include "platform/Ports.h"

#include <cstdint>

class SimVersion : public IVersionPort {
  public:
    bool GetVersionExA(OsVersionInfo* pInfo) override;
    bool IsWow64Process2(uint16_t* pProcessMachine, uint16_t* pNativeMachine) override;
    bool IsWow64Process(bool* pbWow64) override;
    // The calling process runs under WOW64: a 32-bit process on a machine
    // of another kind.
    bool InWow64() const {
        return nProcessMachine == kImageFileMachineI386 && nNativeMachine != kImageFileMachineI386;
    }

    bool bFails = false;
    OsVersionInfo info = {5, 1, 2600, kPlatformWin32Nt, "Service Pack 3"};
    // The machine, as IsWow64Process2 tells it; systems before 10 have no
    // such call, those before XP SP2 no IsWow64Process either.
    bool bHasIsWow64Process2 = true;
    bool bHasIsWow64Process = true;
    uint16_t nNativeMachine = kImageFileMachineI386;
    // The build of the process that calls: the 32-bit Setup.exe, or its
    // 64-bit build while that runs as the removal helper.
    uint16_t nProcessMachine = kImageFileMachineI386;
};
