#include "platform/sim/SimRegistry.h"

#include "platform/sim/SimText.h"

#include <cstring>

namespace {
const char kSoftware[] = "software\\";
const char kWow6432Node[] = "wow6432node";

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Keys are matched without regard to case, as the system matches them.
std::string Tidy(const std::string& path) {
    return Lower(path);
}
} // namespace

std::string SimRegistry::In32BitView(const std::string& path) {
    // Only HKLM\SOFTWARE has a second view; SYSTEM and HARDWARE are one.
    // Windows shares some keys below SOFTWARE between the views too (COM
    // registrations, App Paths, Windows NT\CurrentVersion\Fonts and a few
    // more); the launcher reads none of them, so none is modelled.
    std::string key = Tidy(path);
    if (!StartsWith(key + "\\", kSoftware))
        return key;
    std::string rest = key.size() > 8 ? key.substr(9) : std::string();
    if (rest == kWow6432Node || StartsWith(rest, std::string(kWow6432Node) + "\\"))
        return key;
    return std::string(kSoftware) + kWow6432Node + (rest.empty() ? "" : "\\" + rest);
}

RegResult SimRegistry::RegQueryValueExA(const char* pszPath, RegAccess, const char* pszValueName,
                                        void* pData, uint32_t* pcbData) {
    ++nQueries;
    valuesQueried.push_back(pszValueName);
    std::string path = callerInWow64 && callerInWow64() ? In32BitView(pszPath) : Tidy(pszPath);
    auto key = m_keys.find(path);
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
    CreateKey(path);
    m_keys[Tidy(path)][Lower(name)] = data;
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
    // A key's parents exist with it.
    std::string key = Tidy(path);
    for (size_t nAt = key.find('\\'); nAt != std::string::npos; nAt = key.find('\\', nAt + 1))
        m_keys[key.substr(0, nAt)];
    m_keys[key];
}

void SimRegistry::DeleteKey(const std::string& path) {
    std::string key = Tidy(path);
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        bool bBelow = it->first == key || StartsWith(it->first, key + "\\");
        it = bBelow ? m_keys.erase(it) : std::next(it);
    }
}

void SimRegistry::DeleteValue(const std::string& path, const std::string& name) {
    auto key = m_keys.find(Tidy(path));
    if (key != m_keys.end())
        key->second.erase(Lower(name));
}
