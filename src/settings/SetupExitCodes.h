#pragma once
// How the driver setup program's exit code is read, as SetupExitCodes says:
// the system's driver installer front ends end with codes that mean success
// but read as failures to a distribution system (DPInst's 0x40000001, one
// package installed and a restart needed; pnputil's 259, no device updated).
#include <cstdint>

// SetupExitCodes: empty, the code as it is; "dpinst", its bit fields
// (0x80000000 set: a failure, the code as it is; else 0x40000000 set: 3010;
// else 0); "pnputil", its 259 read as 0 (0, 3010 and 1641 are the
// launcher's own, any other code a failure); or a list of decimal CODE or
// CODE=STATUS (CODE alone: 0), separated by commas without blanks, where the
// first entry of a code counts and a code not listed is as it is.
// The status the run takes for nCode. *pbMalformed when the list cannot be
// read: the code is then as it is, as without the setting, so that a fault in
// how the status is reported never keeps the driver from being installed.
uint32_t ReadSetupExitCode(const char* pszMapping, uint32_t nCode, bool* pbMalformed);
