#include "check/KnownKeys.h"

#include "settings/SettingKeys.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

std::vector<KnownKey> AllKeys() {
    std::vector<KnownKey> keys;
    auto number = [&](const char* psz) { keys.push_back({psz, true, "", -1, 0}); };
    auto text = [&](const char* psz) { keys.push_back({psz, false, "", -1, 0}); };
    auto table = [&](const char* pszStem, int nRoom) {
        for (int i = 0; i < nRoom; ++i)
            keys.push_back({pszStem + std::to_string(i), false, pszStem, i, nRoom});
    };
    number(kDeviceIDNumKey);
    table(kDevDrvIDStem, kDevDrvIDCount);
    for (const TextKey& key : kSetupTextKeys)
        text(key.pszName);
    number(kSilenceModeKey);
    for (const IntKey& key : kSwitchKeys)
        number(key.pszName);
    for (const TableKey& key : kCompanionKeys)
        table(key.pszStem, kAnotherAPCount);
    for (const TextKey& key : kMessageTextKeys)
        text(key.pszName);
    for (const IntKey& key : kLateSwitchKeys)
        number(key.pszName);
    return keys;
}

using Letters = CKnownKeys::Letters;
Letters CountLetters(const std::string& name) {
    Letters counts = {};
    for (char c : name) {
        size_t n = c >= 'a' && c <= 'z'   ? static_cast<size_t>(c - 'a')
                   : c >= '0' && c <= '9' ? 26 + static_cast<size_t>(c - '0')
                                          : 36;
        if (counts[n] < UINT16_MAX)
            ++counts[n];
    }
    return counts;
}

// No fewer edits than this turn one name into the other: each letter one
// has more of must be deleted or changed, each it has fewer of inserted or
// changed.
size_t LetterGap(const Letters& a, const Letters& b) {
    size_t nMore = 0, nFewer = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] > b[i])
            nMore += a[i] - b[i];
        else
            nFewer += b[i] - a[i];
    }
    return std::max(nMore, nFewer);
}

// The edit distance of a and b when it is at most nLimit, nLimit + 1 when it
// is more: only the band of cells within nLimit of the diagonal counts, and
// a row with no cell within nLimit ends the count.
size_t EditDistanceWithin(const std::string& a, const std::string& b, size_t nLimit,
                          std::vector<size_t>& row) {
    const size_t nFar = nLimit + 1;
    size_t nGap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (nGap > nLimit)
        return nFar;
    row.resize(b.size() + 2);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = std::min(j, nFar);
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t nFrom = i > nLimit ? i - nLimit : 1;
        size_t nTo = std::min(b.size(), i + nLimit);
        size_t diagonal = row[nFrom - 1];
        row[nFrom - 1] = nFrom == 1 ? std::min(i, nFar) : nFar;
        size_t nRowLeast = row[nFrom - 1];
        for (size_t j = nFrom; j <= nTo; ++j) {
            size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1]), nFar});
            diagonal = above;
            nRowLeast = std::min(nRowLeast, row[j]);
        }
        row[nTo + 1] = nFar;
        if (nRowLeast > nLimit)
            return nFar;
    }
    return row[b.size()];
}

// How many edits away a misspelling of the key may be to suggest it.
size_t SuggestionReach(const std::string& key) {
    return std::max<size_t>(2, key.size() / 4);
}
} // namespace

bool IsPlainNumber(std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size() || s.size() - i > 10)
        return false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

CKnownKeys::CKnownKeys() : m_keys(AllKeys()) {
    for (const KnownKey& key : m_keys) {
        m_lowerKeys.push_back(Lower(key.name));
        m_keyLetters.push_back(CountLetters(m_lowerKeys.back()));
        m_known.emplace(m_lowerKeys.back(), &key);
    }
}

const KnownKey* CKnownKeys::Find(const std::string& name) const {
    auto found = m_known.find(Lower(name));
    return found == m_known.end() ? nullptr : found->second;
}

// A count that leaves the reach stops, so long names cost no more than short
// ones.
const KnownKey* CKnownKeys::Closest(const std::string& lower) {
    Letters letters = CountLetters(lower);
    const KnownKey* pBest = nullptr;
    size_t nBest = SIZE_MAX;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const std::string& known = m_lowerKeys[i];
        size_t nReach = SuggestionReach(known);
        size_t nLengthGap =
            lower.size() > known.size() ? lower.size() - known.size() : known.size() - lower.size();
        if (nLengthGap > nReach || LetterGap(letters, m_keyLetters[i]) > nReach)
            continue;
        size_t n = EditDistanceWithin(lower, known, nReach, m_row);
        if (n <= nReach && n < nBest) {
            nBest = n;
            pBest = &m_keys[i];
        }
    }
    return pBest;
}
