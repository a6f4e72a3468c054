// The virtual device's filter: a minimal IBaseFilter, and the vendor
// property interface with a two-wire bus whose EEPROM at 0xA0 is a file.
#include "TestLog.h"
#include "VirtualCapture.h"
#include "device/CustomDeviceProperty.h"

#include <cstdio>
#include <set>
#include <strmif.h>
#include <vector>

namespace {
const int kEepromAddress = 0xA0;

std::string ConfigFile() {
    return VirtualCaptureFile("device.ini");
}

// Looks the key up at each call and keeps no copy; a missing key or file gives nDefault.
int ConfigInt(const char* pszKey, int nDefault) {
    return static_cast<int>(
        GetPrivateProfileIntA("Device", pszKey, nDefault, ConfigFile().c_str()));
}

// Collects the numbers of a list such as "8,37" into {8, 37}. Base 0 lets strtol take 0x25 for 37
// as well, but also reads a leading zero as octal, so 010 means 8. An absent key gives an empty
// set, which makes nothing fail.
std::set<int> ConfigRegisters(const char* pszKey) {
    char text[256] = {};
    GetPrivateProfileStringA("Device", pszKey, "", text, sizeof(text), ConfigFile().c_str());
    std::set<int> registers;
    for (char* p = text; *p != '\0';) {
        char* end = nullptr;
        long n = std::strtol(p, &end, 0);
        // No number starts here, as at a comma: step over one character, or the loop would stay on
        // it forever.
        if (end == p) {
            ++p;
            continue;
        }
        registers.insert(static_cast<int>(n & 0xFF));
        p = end;
    }
    return registers;
}

// The image is 256 bytes whatever the file holds: a missing file reads as zeros, and a short one
// leaves zeros after its end.
std::vector<unsigned char> LoadEeprom() {
    std::vector<unsigned char> bytes(256, 0);
    if (FILE* f = std::fopen(VirtualCaptureFile("eeprom.bin").c_str(), "rb")) {
        size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
        (void)n;
        std::fclose(f);
    }
    return bytes;
}

void StoreEeprom(const std::vector<unsigned char>& bytes) {
    if (FILE* f = std::fopen(VirtualCaptureFile("eeprom.bin").c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// One object behind two interfaces, sharing one reference count. A bus transfer takes two calls:
// SetProperty with CUSTOM_PROP_I2C_REQUEST stores the request word, then CUSTOM_PROP_I2C_DATA, set
// to write or got to read, carries it out through Transfer. The EEPROM's bytes are not kept here
// but loaded from the file for each transfer.
class VirtualFilter : public IBaseFilter, public ICustomDeviceProperty {
  public:
    // Counts the object together with the reference that m_nRefs starts with. The destructor takes
    // off the object alone, since the last Release has already taken off that reference.
    VirtualFilter() { VirtualCaptureCount(1, 1); }
    virtual ~VirtualFilter() { VirtualCaptureCount(0, -1); }

    // IUnknown is answered with the IBaseFilter pointer whichever interface is asked, as COM
    // identity requires. VendorInterface=0 hides the vendor interface, so the filter looks like
    // one without it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter ||
            riid == IID_IBaseFilter)
            *ppv = static_cast<IBaseFilter*>(this);
        else if (riid == IID_ICustomDeviceProperty && ConfigInt("VendorInterface", 1) != 0)
            *ppv = static_cast<ICustomDeviceProperty*>(this);
        if (*ppv == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        VirtualCaptureCount(1, 0);
        return static_cast<ULONG>(++m_nRefs);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the member is gone after delete this.
        long n = --m_nRefs;
        VirtualCaptureCount(-1, 0);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // IPersist, IMediaFilter, IBaseFilter: a filter that is never run.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsid) override {
        *pClsid = CLSID_VirtualCapture;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* pState) override {
        *pState = State_Stopped;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** ppClock) override {
        *ppClock = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override {
        *ppEnum = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin** ppPin) override {
        *ppPin = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override {
        // JoinFilterGraph stores neither name nor graph, so both are reported empty and the caller
        // gets no graph reference to release.
        pInfo->achName[0] = L'\0';
        pInfo->pGraph = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* ppInfo) override {
        *ppInfo = nullptr;
        return E_NOTIMPL;
    }

    // The vendor interface.
    HRESULT STDMETHODCALLTYPE Unused() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE SetProperty(uint32_t nProperty, void* pValue) override {
        switch (nProperty) {
        case CUSTOM_PROP_I2C_REQUEST: {
            uint32_t nWord = *static_cast<uint32_t*>(pValue);
            // A nonzero word must have 0x01 in its top byte; zero is accepted and drops a pending
            // request. A refused word leaves the earlier request in place.
            if (nWord != 0 && nWord >> 24 != 0x01)
                return E_INVALIDARG;
            m_nRequest = nWord;
            return S_OK;
        }
        case CUSTOM_PROP_I2C_DATA:
            return Transfer(true, static_cast<unsigned char*>(pValue));
        case CUSTOM_PROP_I2C_PROBE_ADDRESS:
            m_nProbeAddress = static_cast<int>(*static_cast<uint32_t*>(pValue) & 0xFF);
            return S_OK;
        default:
            return E_INVALIDARG;
        }
    }

    HRESULT STDMETHODCALLTYPE GetProperty(uint32_t nProperty, void* pValue) override {
        switch (nProperty) {
        case CUSTOM_PROP_I2C_DATA:
            return Transfer(false, static_cast<unsigned char*>(pValue));
        // Only the EEPROM's address follows the Ready switch; another address, or none set yet,
        // reads as ready.
        case CUSTOM_PROP_I2C_READY:
            *static_cast<uint32_t*>(pValue) =
                m_nProbeAddress == kEepromAddress ? (ConfigInt("Ready", 1) != 0) : 1;
            return S_OK;
        case CUSTOM_PROP_I2C_PROBE:
            // The probe finds a device at the EEPROM's address alone, and on failure leaves the
            // caller's value untouched.
            if (m_nProbeAddress != kEepromAddress || ConfigInt("ProbeFails", 0) != 0)
                return E_FAIL;
            *static_cast<uint32_t*>(pValue) = 1;
            return S_OK;
        default:
            return E_INVALIDARG;
        }
    }

  private:
    // Carries out the pending request, whose lower three bytes are address, first register and
    // count: 0x01A02504 means four bytes from register 0x25 at address 0xA0. The caller's buffer
    // must hold that many bytes. Success uses the request up, so the next transfer needs a new
    // one; after E_FAIL it stays pending and the data call can be repeated.
    HRESULT Transfer(bool bWrite, unsigned char* pData) {
        uint32_t nRequest = m_nRequest;
        if (nRequest == 0)
            return E_UNEXPECTED;
        int nAddress = static_cast<int>(nRequest >> 16 & 0xFF);
        int nRegister = static_cast<int>(nRequest >> 8 & 0xFF);
        int nCount = static_cast<int>(nRequest & 0xFF);
        if (nAddress != kEepromAddress || ConfigInt("Ready", 1) == 0)
            return E_FAIL;
        // All registers are checked before a byte moves, so a failure leaves buffer, file and log
        // as they were. With FailWrites=38, a write of four bytes from 36 covers 36 to 39 and
        // fails whole.
        std::set<int> failing = ConfigRegisters(bWrite ? "FailWrites" : "FailReads");
        for (int i = 0; i < nCount; ++i) {
            if (failing.count((nRegister + i) & 0xFF) != 0)
                return E_FAIL;
        }
        std::vector<unsigned char> bytes = LoadEeprom();
        for (int i = 0; i < nCount; ++i) {
            // Registers wrap within the 256 bytes: four from 0xFE are 0xFE, 0xFF, 0x00 and 0x01.
            unsigned char& cell = bytes[static_cast<size_t>((nRegister + i) & 0xFF)];
            if (bWrite) {
                cell = pData[i];
                char line[48];
                // One log line per byte, in register order, such as "eeprom write 25=7F".
                std::snprintf(line, sizeof(line), "eeprom write %02X=%02X", (nRegister + i) & 0xFF,
                              pData[i]);
                TestLogAppend(line);
            } else {
                pData[i] = cell;
            }
        }
        // Stored once after the loop; the whole image goes back, so registers outside the request
        // keep their loaded values.
        if (bWrite)
            StoreEeprom(bytes);
        m_nRequest = 0;
        return S_OK;
    }

    long m_nRefs = 1;
    // The request word waiting for its data call; 0 means none.
    uint32_t m_nRequest = 0;
    // -1 matches no address, since SetProperty stores values from 0 to 255.
    int m_nProbeAddress = -1;
};
} // namespace

// The new filter starts with one reference, QueryInterface adds the caller's, and Release drops
// the first. If riid is not supported, nothing was added, so that Release deletes the filter and
// *ppv stays null.
HRESULT CreateVirtualFilter(REFIID riid, void** ppv) {
    VirtualFilter* pFilter = new VirtualFilter;
    HRESULT hr = static_cast<IBaseFilter*>(pFilter)->QueryInterface(riid, ppv);
    static_cast<IBaseFilter*>(pFilter)->Release();
    return hr;
}
