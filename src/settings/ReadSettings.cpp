#include "app/LauncherApp.h"
#include "app/ProgramText.h"

namespace {
const char kSection[] = "Const";
const char kSetupExeDefault[] = "SetupDrv.exe";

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
    if (bPath) {
        m_log.Record(RunEventKind::Settings, szPath, nullptr,
                     IsExistingFile(Sys().files, szPath) ? 1 : 0);
    } else {
        m_log.Record(RunEventKind::Settings);
    }
    CSettingsReader ini(Sys().profile, bPath ? szPath : nullptr, m_log);
    LauncherSettings& s = m_settings;

    // Counts beyond a table's room are held to that room, so no entry is ever
    // read into a place outside it.
    s.DeviceIDNum = ClampCount(ini.Int("DeviceIDNum"), kDevDrvIDCount);
    if (s.DeviceIDNum != 0) {
        for (int i = 0; i < s.DeviceIDNum; ++i)
            ini.IndexedText("DevDrvID", i, s.DevDrvID[i]);
        CollectMatchedDevIDs();
    }

    ini.Text("SetupVistax64Path", "Vista_x64", s.SetupVistax64Path);
    ini.Text("SetupVistax64Exe", kSetupExeDefault, s.SetupVistax64Exe);
    ini.Text("SetupVistax86Path", "Vista_x86", s.SetupVistax86Path);
    ini.Text("SetupVistax86Exe", kSetupExeDefault, s.SetupVistax86Exe);
    ini.Text("SetupXPx64Path", "XP_x64", s.SetupXPx64Path);
    ini.Text("SetupXPx64Exe", kSetupExeDefault, s.SetupXPx64Exe);
    ini.Text("SetupXPx86Path", "XP_x86", s.SetupXPx86Path);
    ini.Text("SetupXPx86Exe", kSetupExeDefault, s.SetupXPx86Exe);

    if (m_state.m_bSilence == 0) {
        m_state.m_bSilence = ini.Int("SilenceMode");
        if (m_state.m_bSilence != 0)
            m_log.Record(RunEventKind::Silent, "SilenceMode");
    }

    s.EnableAudioClass = ini.Int("EnableAudioClass");
    s.EnableXPAudioClass = ini.Int("EnableXPAudioClass");
    s.DelAudioRegKey = ini.Int("DelAudioRegKey");
    s.DelAudioRegKeyMessage = ini.Int("DelAudioRegKeyMessage");
    s.EnableAudioVol = ini.Int("EnableAudioVol");
    s.EnableTimer = ini.Int("EnableTimer");
    s.WaitTimer = ini.Int("WaitTimer");
    s.CheckFinishInstall = ini.Int("CheckFinishInstall");
    s.AnotherAPNum = ClampCount(ini.Int("AnotherAPNum"), kAnotherAPCount);
    s.HotfixSilenceMode = ini.Int("HotfixSilenceMode");

    for (int i = 0; i < s.AnotherAPNum; ++i) {
        ini.IndexedText("AnotherAPVistax64Exe", i, s.AnotherAPVistax64Exe[i]);
        ini.IndexedText("AnotherAPVistax86Exe", i, s.AnotherAPVistax86Exe[i]);
        ini.IndexedText("AnotherAPXPx64Exe", i, s.AnotherAPXPx64Exe[i]);
        ini.IndexedText("AnotherAPXPx86Exe", i, s.AnotherAPXPx86Exe[i]);
    }

    ini.Text("Setup", "SetupDrv", s.Setup);
    ini.Text("NoSetupPath", "The driver of this version does not support this operating system.",
             s.NoSetupPath);
    ini.Text("RePlugin", "Please Re-Plugin the USB device on your computer.", s.RePlugin);
    ini.Text("HotfixReBoot", "Please Reboot your computer.", s.HotfixReBoot);
    ini.Text("LaunchAnotherAPParam", "0", s.LaunchAnotherAPParam);

    s.MustRePlugin = ini.Int("MustRePlugin");
    s.HotfixMustRebootMessage = ini.Int("HotfixMustRebootMessage");
    return 1;
}
