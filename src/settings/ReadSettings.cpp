#include "app/LauncherApp.h"
#include "platform/FileAttributes.h"
#include "settings/SettingKeys.h"

namespace {
const char kSection[] = "Const";

// Reads the keys one by one; the transcript gets each value that differs
// from its default.
class CSettingsReader {
  public:
    CSettingsReader(IProfilePort& profile, const char* pszPath, CRunLog& log)
        : m_profile(profile), m_pszPath(pszPath), m_log(log) {}

    void Text(const char* pszKey, const char* pszDefault, char (&dest)[kSettingTextSize]) {
        Read(pszKey, pszDefault, dest);
        if (!TextEquals(dest, pszDefault))
            m_log.Record(RunEventKind::Setting, pszKey, dest);
    }

    int32_t Int(const char* pszKey) {
        char szScratch[kSettingTextSize];
        Read(pszKey, "0", szScratch);
        int32_t n = TextToInt(szScratch);
        if (n != 0) {
            char szNumber[12];
            CTextBuilder(szNumber, sizeof(szNumber)).AddDecimal(n);
            m_log.Record(RunEventKind::Setting, pszKey, szNumber);
        }
        return n;
    }

    void IndexedText(const char* pszStem, int nIndex, char (&dest)[kSettingTextSize]) {
        char szKey[64];
        if (CTextBuilder(szKey, sizeof(szKey)).Add(pszStem).AddDecimal(nIndex).Ok())
            Text(szKey, "", dest);
    }

  private:
    void Read(const char* pszKey, const char* pszDefault, char (&dest)[kSettingTextSize]) {
        if (m_pszPath == nullptr) {
            CopyText(dest, sizeof(dest), pszDefault);
            return;
        }
        m_profile.GetPrivateProfileStringA(kSection, pszKey, pszDefault, dest, sizeof(dest),
                                           m_pszPath);
        dest[sizeof(dest) - 1] = '\0';
    }

    IProfilePort& m_profile;
    const char* m_pszPath;
    CRunLog& m_log;
};

int32_t ClampCount(int32_t n, int32_t nCapacity) {
    return n > nCapacity ? nCapacity : n;
}
} // namespace

int CLauncherApp::ReadSettings() {
    // Without a whole path the file cannot be named, and every key keeps its
    // default, as for a package without Setting.ini.
    char szPath[kPathSize];
    const char* pszFolder = GetLauncherFolder();
    bool bPath =
        pszFolder != nullptr &&
        CTextBuilder(szPath, sizeof(szPath)).Add(pszFolder).Add('\\').Add("Setting.ini").Ok();
    if (bPath && IsExistingFile(Sys().files, szPath)) {
        // The profile reader answers a file it cannot open as one without
        // the key: a file held open by an unfinished copy or a sync client
        // would run the defaults, not what the package asks.
        CFileHandle file(Sys().files, Sys().files.CreateFileA(szPath, FileOpen::Read));
        if (!IsHandle(file.Get())) {
            m_log.Record(RunEvent{RunEventKind::Settings, szPath, nullptr, kSettingsUnreadable,
                                  Sys().files.GetLastError()});
            m_bSettingsUnreadable = true;
            return 0;
        }
        m_log.Record(RunEventKind::Settings, szPath, nullptr, 1);
    } else if (bPath) {
        m_log.Record(RunEventKind::Settings, szPath, nullptr, 0);
    } else {
        m_log.Record(RunEventKind::Settings);
    }
    CSettingsReader ini(Sys().profile, bPath ? szPath : nullptr, m_log);
    LauncherSettings& s = m_settings;

    // Counts beyond a table's room are held to that room, so no entry is ever
    // read into a place outside it.
    s.DeviceIDNum = ClampCount(ini.Int(kDeviceIDNumKey), kDevDrvIDCount);
    if (s.DeviceIDNum != 0) {
        for (int i = 0; i < s.DeviceIDNum; ++i)
            ini.IndexedText(kDevDrvIDStem, i, s.DevDrvID[i]);
        CollectMatchedDevIDs();
    }

    for (const TextKey& key : kSetupTextKeys)
        ini.Text(key.pszName, key.pszDefault, s.*key.field);

    if (m_state.m_bSilence == 0) {
        m_state.m_bSilence = ini.Int(kSilenceModeKey);
        if (m_state.m_bSilence != 0)
            m_log.Record(RunEventKind::Silent, RunReason::SilenceModeSetting);
    }

    for (const IntKey& key : kSwitchKeys)
        s.*key.field = ini.Int(key.pszName);
    s.AnotherAPNum = ClampCount(s.AnotherAPNum, kAnotherAPCount);

    for (int i = 0; i < s.AnotherAPNum; ++i) {
        for (const TableKey& key : kCompanionKeys)
            ini.IndexedText(key.pszStem, i, (s.*key.table)[i]);
    }

    for (const TextKey& key : kMessageTextKeys)
        ini.Text(key.pszName, key.pszDefault, s.*key.field);
    for (const IntKey& key : kLateSwitchKeys)
        s.*key.field = ini.Int(key.pszName);
    return 1;
}
