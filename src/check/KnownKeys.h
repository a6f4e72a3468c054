#pragma once
// The keys of Setting.ini the launcher reads, and the one of them a key it
// does not read was likely meant to be.
#include "platform/sim/SimText.h"
#include <array>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A plain whole number: an optional sign and one to ten digits.
bool IsPlainNumber(std::string_view s);

// A key of Setting.ini as the launcher may read it.
struct KnownKey {
    std::string name;
    bool bNumber = false;
    // For an entry of a table: its stem, index and the table's room.
    std::string stem;
    int nIndex = -1;
    int nRoom = 0;
};

class CKnownKeys {
  public:
    // How often each letter, digit and other byte occurs in a lower-case name.
    using Letters = std::array<uint16_t, 37>;

    CKnownKeys();
    CKnownKeys(const CKnownKeys&) = delete;
    CKnownKeys& operator=(const CKnownKeys&) = delete;

    // The key of that name in any letter case, or null.
    const KnownKey* Find(const std::string& name) const;
    // The closest known key within its own reach of the lower-case name, or
    // null.
    const KnownKey* Closest(const std::string& lower);

  private:
    std::vector<KnownKey> m_keys;
    std::vector<size_t> m_row; // the edit distance's working row
    std::vector<std::string> m_lowerKeys;
    std::vector<Letters> m_keyLetters;              // m_keys' names in lower case
    std::map<std::string, const KnownKey*> m_known; // by lower-case name
};
