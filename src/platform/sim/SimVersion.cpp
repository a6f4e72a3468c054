/*
 * Answers version and WOW64 queries from settable fields; a refused query leaves its outputs
 * untouched.
 */
#include "platform/sim/SimVersion.h"

bool SimVersion::GetVersionExA(OsVersionInfo* pInfo) {
    if (bFails)
        return false;
    *pInfo = info;
    return true;
}

// The process machine is 0 unless InWow64() holds, as when both are i386.
bool SimVersion::IsWow64Process2(uint16_t* pProcessMachine, uint16_t* pNativeMachine) {
    if (!bHasIsWow64Process2)
        return false;
    *pProcessMachine = InWow64() ? nProcessMachine : 0;
    *pNativeMachine = nNativeMachine;
    return true;
}

bool SimVersion::IsWow64Process(bool* pbWow64) {
    if (!bHasIsWow64Process)
        return false;
    *pbWow64 = InWow64();
    return true;
}
