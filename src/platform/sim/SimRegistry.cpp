#include "platform/sim/SimRegistry.h"

#include "platform/sim/SimText.h"

#include <cstring>

RegResult SimRegistry::RegQueryValueExA(const char* pszPath, RegAccess, const char* pszValueName,
                                        void* pData, uint32_t* pcbData) {
    ++nQueries;
    valuesQueried.push_back(pszValueName);
    auto key = m_keys.find(Lower(pszPath));
    if (key == m_keys.end())
        return RegResult::KeyNotOpened;
    auto value = key->second.find(Lower(pszValueName));
    if (value == key->second.end() || value->second.size() > *pcbData)
        return RegResult::ValueNotRead;
    // An empty value has no data to copy from.
    if (!value->second.empty())
        std::memcpy(pData, value->second.data(), value->second.size());
    *pcbData = static_cast<uint32_t>(value->second.size());
    return RegResult::Ok;
}

void SimRegistry::SetBinary(const std::string& path, const std::string& name,
                            const std::vector<unsigned char>& data) {
    m_keys[Lower(path)][Lower(name)] = data;
}

void SimRegistry::SetString(const std::string& path, const std::string& name,
                            const std::string& value) {
    std::vector<unsigned char> data(value.begin(), value.end());
    data.push_back(0);
    SetBinary(path, name, data);
}

void SimRegistry::SetDword(const std::string& path, const std::string& name, uint32_t value) {
    SetBinary(path, name,
              {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
               static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)});
}

void SimRegistry::CreateKey(const std::string& path) {
    m_keys[Lower(path)];
}
