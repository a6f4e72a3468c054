#pragma once
// The capture driver's vendor property interface, as its table is laid out.
#include "platform/Com.h"

#include <cstdint>

struct ICustomDeviceProperty : public IUnknown {
    // The driver's first own operation; the launcher never calls it, but its
    // slot keeps the next two in their places.
    virtual HRESULT STDMETHODCALLTYPE Unused() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProperty(uint32_t nProperty, void* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperty(uint32_t nProperty, void* pValue) = 0;

  protected:
    ~ICustomDeviceProperty() = default;
};

// {846A4C4E-76D8-42EC-A333-121F365A4DA8}
constexpr IID IID_ICustomDeviceProperty = {
    0x846A4C4E, 0x76D8, 0x42EC, {0xA3, 0x33, 0x12, 0x1F, 0x36, 0x5A, 0x4D, 0xA8}};

// Property numbers and what the value pointer designates for each.
constexpr uint32_t CUSTOM_PROP_I2C_REQUEST = 4103;       // 32-bit request word
constexpr uint32_t CUSTOM_PROP_I2C_DATA = 4104;          // count bytes of data
constexpr uint32_t CUSTOM_PROP_I2C_PROBE_ADDRESS = 4107; // 32-bit device address
constexpr uint32_t CUSTOM_PROP_I2C_PROBE = 4115;         // 32-bit probe value
constexpr uint32_t CUSTOM_PROP_I2C_READY = 4116;         // 32-bit flag, 0 not ready

// The request word of one two-wire transfer: count, register and device
// address in the low three bytes, 0x01 in the top byte.
constexpr uint32_t MakeI2CRequest(int32_t nAddress, int32_t nRegister, int32_t nCount) {
    return 0x01000000u | (static_cast<uint32_t>(nAddress) & 0xFFu) << 16 |
           (static_cast<uint32_t>(nRegister) & 0xFFu) << 8 |
           (static_cast<uint32_t>(nCount) & 0xFFu);
}
