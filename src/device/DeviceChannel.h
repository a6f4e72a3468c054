#pragma once
// One process-wide device channel for the EEPROM check: COM is initialised
// with it, and one-byte reads leave their values in the result variables.
#include "base/Text.h"
#include "device/DevicePropertyChannel.h"

#include <cstdint>

extern CDevicePropertyChannel* g_pDeviceChannel;
extern int32_t g_nByteValue;  // the last byte ReadI2CByte read
extern int32_t g_nPairFirst;  // the last byte ReadI2CBytePair read at the offset
extern int32_t g_nPairSecond; // the last byte ReadI2CBytePair read at the offset plus 1
// Sets the three results to 0, as a process starts with them: for a host
// that plays many runs in one process, each run from the same start.
void ResetDeviceChannelResults();

// 1 when the channel is open, 0 when it stays closed with nothing left behind.
int OpenDeviceChannel(Platform& sys, CRunLog log = CRunLog());
void CloseDeviceChannel();
// Probe of a two-wire device; a failing one is shown to the user.
int32_t CheckI2CDevice(int32_t nAddress, uint32_t* pResult);
// nValue is the transfer's storage; readers pass 0.
int32_t ReadI2CByte(int32_t nAddress, int32_t nOffset, int32_t nValue);
// The status of the read at nOffset + 1.
int32_t ReadI2CBytePair(int32_t nAddress, int32_t nOffset, int32_t nValue);
int32_t WriteI2CByte(int32_t nAddress, int32_t nOffset, int32_t nValue);

// The capture filter's friendly name as the driver's setup recorded it, into
// a buffer of kFilterNameSize bytes. 0 when the registry holds none.
int GetDeviceFilterName(IRegistryPort& registry, char* pszName);
