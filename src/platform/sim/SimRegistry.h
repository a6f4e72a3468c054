#pragma once
// The simulated registry: keys of values, set by a test and read as the
// launcher reads them. The keys are held as a 64-bit system holds them: the
// 32-bit view of HKLM\SOFTWARE\X is the key SOFTWARE\Wow6432Node\X, as a
// 64-bit registry editor shows and exports it.
#include "platform/Ports.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class SimRegistry : public IRegistryPort {
  public:
    RegResult RegQueryValueExA(const char* pszPath, RegAccess access, const char* pszValueName,
                               void* pData, uint32_t* pcbData) override;

    // The setters name keys as they are held (see above): SOFTWARE\X is the
    // 64-bit key on a 64-bit system, the only one on a 32-bit system.
    void SetString(const std::string& path, const std::string& name, const std::string& value);
    void SetDword(const std::string& path, const std::string& name, uint32_t value);
    void SetBinary(const std::string& path, const std::string& name,
                   const std::vector<unsigned char>& data);
    // Makes a key exist without values.
    void CreateKey(const std::string& path);
    // Takes a key away with its values and the keys below it.
    void DeleteKey(const std::string& path);
    void DeleteValue(const std::string& path, const std::string& name);

    // The key a 32-bit program on a 64-bit system reaches by the path, as it
    // is held: SOFTWARE\X and SOFTWARE\Wow6432Node\X are both
    // SOFTWARE\Wow6432Node\X; keys outside SOFTWARE are one in both views.
    static std::string In32BitView(const std::string& path);

    // Whether the caller is a 32-bit process on a 64-bit system, whose
    // HKLM\SOFTWARE is the 32-bit view; unset: one view.
    std::function<bool()> callerInWow64;

    int nQueries = 0;
    // The value names queried, in order.
    std::vector<std::string> valuesQueried;

  private:
    // Keys and value names are matched without regard to case.
    std::map<std::string, std::map<std::string, std::vector<unsigned char>>> m_keys;
};
