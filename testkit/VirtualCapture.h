#pragma once
// A virtual capture device for the end-to-end tests: an in-process COM
// server whose filter carries the vendor property interface, with the
// configuration EEPROM in a file beside the DLL. Never shipped.
//
// Files beside VirtualCapture.dll:
//   eeprom.bin  256 bytes the test seeds and reads back
//   device.ini  [Device] switches: VendorInterface=0, Ready=0, ProbeFails=1,
//               FailReads=8,37 and FailWrites=38 (registers, comma-separated)
//   refs.txt    "references N objects M", rewritten at every change, so its
//               last state is what the launcher left behind
#include <objbase.h>
#include <string>

// {5A1D0C3E-7B2F-4C8E-9D61-2E4F7A9B3C10}
extern const CLSID CLSID_VirtualCapture;

// A file beside the DLL.
std::string VirtualCaptureFile(const char* pszName);

// Reference bookkeeping of every object the DLL hands out.
void VirtualCaptureCount(long nReferences, long nObjects);
bool VirtualCaptureIdle();

HRESULT CreateVirtualFilter(REFIID riid, void** ppv);
