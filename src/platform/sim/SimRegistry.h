#pragma once
// The simulated registry: keys of values, set by a test and read as the
// launcher reads them.
#include "platform/Ports.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SimRegistry : public IRegistryPort {
  public:
    RegResult RegQueryValueExA(const char* pszPath, RegAccess access, const char* pszValueName,
                               void* pData, uint32_t* pcbData) override;

    void SetString(const std::string& path, const std::string& name, const std::string& value);
    void SetDword(const std::string& path, const std::string& name, uint32_t value);
    void SetBinary(const std::string& path, const std::string& name,
                   const std::vector<unsigned char>& data);
    // Makes a key exist without values.
    void CreateKey(const std::string& path);

    int nQueries = 0;
    // The value names queried, in order.
    std::vector<std::string> valuesQueried;

  private:
    // Keys and value names are matched without regard to case.
    std::map<std::string, std::map<std::string, std::vector<unsigned char>>> m_keys;
};
