#pragma once
// Setting.ini as text, as the system's reader sees it: its encoding, its
// lines and sections, and the keys of [Const] as they are spelt.
#include "check/FindingList.h"
#include "check/KnownKeys.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct IniLine;

struct KeyLine {
    std::string name; // as written
    std::string value;
    size_t nLine;
};

class CSettingsText {
  public:
    CSettingsText(const PackageFolder& package, const CheckOptions& options, CFindingList& list);
    CSettingsText(const CSettingsText&) = delete;
    CSettingsText& operator=(const CSettingsText&) = delete;

    // Reads the file line by line: what is wrong with it as text, and the
    // keys of [Const].
    void CheckFile();
    // Each key of [Const] the launcher does not read.
    void CheckUnknownKeys();

    // The keys of [Const] at their first appearance, by lower-case name.
    const std::map<std::string, KeyLine>& Keys() const { return m_first; }
    // The line of a key's first appearance in [Const], 0 when absent.
    size_t LineOf(const std::string& key) const;
    std::optional<std::string> ValueOf(const std::string& key) const;
    // The key's spelling in the file, or its own.
    std::string Spelt(const std::string& key) const;
    const KnownKey* Known(const std::string& name) const { return m_keys.Find(name); }

  private:
    bool CheckEncoding();
    void CheckUtf8Mark(const std::string& text);
    // A file saved as UTF-8 without its mark, the line's bytes as the boxes
    // show them.
    void AddUtf8Text(const std::string& text, size_t nLine, size_t nLines);
    void AddRepeatedSection(const IniLine& line, size_t nFirst);
    void CheckUnknown(const KeyLine& line);

    const PackageFolder& m_package;
    const CheckOptions& m_options;
    CFindingList& m_list;
    CKnownKeys m_keys;
    std::string m_text; // Setting.ini as the system's reader sees it
    std::vector<KeyLine> m_lines;
    std::map<std::string, KeyLine> m_first; // by lower-case name
    bool m_sawSection = false;
};
