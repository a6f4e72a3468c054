/*
 * Keeps one process-wide channel to the capture device and offers byte reads, writes and a probe
 * over its I2C bus. OpenDeviceChannel must succeed first; until then, and after
 * CloseDeviceChannel, the transfers return kChannelNoInterface. Transfers that reach the channel
 * are recorded in its run log, failed ones included. Values read successfully are left in global
 * variables, which outlive the channel until they are overwritten or reset.
 */
#include "device/DeviceChannel.h"

#include <new>

CDevicePropertyChannel* g_pDeviceChannel = nullptr;
int32_t g_nByteValue = 0;
int32_t g_nPairFirst = 0;
int32_t g_nPairSecond = 0;

namespace {
const char kProbeCaption[] = "KR310 Custom Property Demo";

// The channel must exist. It was built by placement new in LocalAlloc memory, so its destructor is
// called by hand and the block freed apart; the memory port is fetched beforehand because it is
// reached through the channel.
void DestroyChannel() {
    CDevicePropertyChannel* pChannel = g_pDeviceChannel;
    g_pDeviceChannel = nullptr;
    IMemoryPort& memory = pChannel->Sys().memory;
    pChannel->~CDevicePropertyChannel();
    memory.LocalFree(pChannel);
}

// Without a channel nValue keeps what the caller passed; otherwise it is cleared before the read,
// even if that fails.
int32_t ReadByteInto(int32_t nAddress, int32_t nOffset, int32_t& nValue) {
    if (g_pDeviceChannel == nullptr)
        return kChannelNoInterface;
    // The byte lands in the low end of a zeroed slot and arrives zero-extended.
    nValue = 0;
    int32_t nStatus = g_pDeviceChannel->ReadI2C(nAddress, nOffset, 1, &nValue);
    g_pDeviceChannel->Log().Record(RunEventKind::EepromRead, nullptr, nullptr, nOffset, nValue,
                                   nStatus);
    return nStatus;
}
} // namespace

void ResetDeviceChannelResults() {
    g_nByteValue = g_nPairFirst = g_nPairSecond = 0;
}

// Returns 1 with COM left initialized for CloseDeviceChannel to balance, or 0 with everything
// undone, so a failed open needs no close.
int OpenDeviceChannel(Platform& sys, CRunLog log) {
    sys.com.CoInitialize();
    void* pMemory = sys.memory.LocalAlloc(sizeof(CDevicePropertyChannel));
    if (pMemory == nullptr) {
        sys.com.CoUninitialize();
        return 0;
    }
    g_pDeviceChannel = new (pMemory) CDevicePropertyChannel(sys, log);
    if (g_pDeviceChannel->Open() != nullptr)
        return 1;
    DestroyChannel();
    sys.com.CoUninitialize();
    return 0;
}

void CloseDeviceChannel() {
    if (g_pDeviceChannel == nullptr)
        return;
    // Taken before the channel goes, since COM is uninitialized last, after the interface is
    // released and the channel destroyed. A second close finds a null pointer and does nothing.
    IComPort& com = g_pDeviceChannel->Sys().com;
    g_pDeviceChannel->ReleaseInterface();
    DestroyChannel();
    com.CoUninitialize();
}

// pResult must not be null. It holds the probe's value only on kChannelOk and 0 otherwise; a
// failed probe also shows a warning, but a missing channel returns silently.
int32_t CheckI2CDevice(int32_t nAddress, uint32_t* pResult) {
    *pResult = 0;
    if (g_pDeviceChannel == nullptr)
        return kChannelNoInterface;
    int32_t nStatus = g_pDeviceChannel->ProbeI2CDevice(nAddress, pResult);
    g_pDeviceChannel->Log().Record(RunEventKind::I2CProbe, nullptr, nullptr, nAddress, nStatus);
    if (nStatus == kChannelOk)
        return nStatus;
    *pResult = 0;
    const char* pszText = nStatus == kChannelNotReady ? "I2C device was powered down or not ready"
                                                      : "I2C device not detected";
    g_pDeviceChannel->Sys().messages.MessageBoxA({}, pszText, kProbeCaption,
                                                 kMbOk | kMbIconWarning);
    return nStatus;
}

// nValue only serves as the read's local slot, so what the caller passes has no effect;
// g_nByteValue keeps its earlier value when the read fails.
int32_t ReadI2CByte(int32_t nAddress, int32_t nOffset, int32_t nValue) {
    int32_t nStatus = ReadByteInto(nAddress, nOffset, nValue);
    if (nStatus == kChannelOk)
        g_nByteValue = nValue;
    return nStatus;
}

// Reads nOffset and nOffset + 1 as two separate transfers, each updating its own global only if it
// succeeds.
int32_t ReadI2CBytePair(int32_t nAddress, int32_t nOffset, int32_t nValue) {
    if (ReadByteInto(nAddress, nOffset, nValue) == kChannelOk)
        g_nPairFirst = nValue;
    int32_t nStatus = ReadByteInto(nAddress, nOffset + 1, nValue);
    if (nStatus == kChannelOk)
        g_nPairSecond = nValue;
    return nStatus;
}

int32_t WriteI2CByte(int32_t nAddress, int32_t nOffset, int32_t nValue) {
    if (g_pDeviceChannel == nullptr)
        return kChannelNoInterface;
    // The low byte of the slot is the byte sent.
    uint32_t nSlot = static_cast<uint32_t>(nValue);
    int32_t nStatus = g_pDeviceChannel->WriteI2C(nAddress, nOffset, 1, &nSlot);
    // The log takes nValue whole although one byte is sent: 0x1FF is recorded as 511 and goes out
    // as 0xFF.
    g_pDeviceChannel->Log().Record(RunEventKind::EepromWrite, nullptr, nullptr, nOffset, nValue,
                                   nStatus);
    return nStatus;
}
