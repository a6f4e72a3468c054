#include "app/LauncherApp.h"

#include "app/OsVariant.h"
#include "app/ProgramText.h"
#include "ui/LauncherDlg.h"

CLauncherApp::CLauncherApp() : MatchedDevIDNum(0) {}

int CLauncherApp::InitInstance() {
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // The launcher opens no document whatever the arguments say.
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    ProcessShellCommand(cmdInfo);
    if (TextEqualsNoCase(cmdInfo.m_strFileName, "silence"))
        m_state.m_bSilence = 1;

    ReadSettings();

    m_state.m_bVista = IsVista();
    m_state.m_bX64 = IsX64();
    m_state.m_bVistaSp1 = IsVistaSp1();

    char szHotfixParams[kPathSize] = {};
    CTextBuilder(szHotfixParams, sizeof(szHotfixParams)).Add("/quiet").Add(" /norestart");

    const char* pszFolder = GetLauncherFolder();
    RunDriverSetup(pszFolder);

    if (!m_state.m_bVista || m_settings.EnableAudioClass) {
        if (CheckEepromAudioConfig())
            ShowMessage(m_settings.RePlugin);
    }

    if (m_settings.CheckFinishInstall)
        ReadFinishInstall();
    else
        m_state.m_bFinishInstall = 1;

    if (m_state.m_bFinishInstall) {
        if (m_settings.MustRePlugin)
            ShowMessage(m_settings.RePlugin);
        RunCompanions(pszFolder, szHotfixParams);
    }

    CLauncherDlg dlg(*this, nullptr);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The installers run on by themselves; the launcher only lets go of them.
    m_hotfixInstallers.CloseAll();
    return 0;
}

const char* CLauncherApp::GetLauncherFolder() {
    char szModule[kPathSize];
    uint32_t nLength = Sys().module.GetModuleFileNameA(szModule, sizeof(szModule));
    if (nLength == 0 || nLength >= sizeof(szModule))
        return nullptr;
    szModule[nLength] = '\0';
    // The folder ends at the last backslash, whatever the launcher is called.
    size_t nCut = nLength;
    while (nCut > 0 && szModule[nCut - 1] != '\\')
        --nCut;
    if (nCut < 2)
        return nullptr;
    szModule[nCut - 1] = '\0';
    CopyText(m_szLauncherFolder, sizeof(m_szLauncherFolder), szModule);
    return m_szLauncherFolder;
}

void CLauncherApp::RunDriverSetup(const char* pszFolder) {
    VariantSetup setup = GetVariantSetup(m_settings, GetOsVariant(m_state));
    if (setup.pszPath[0] == '\0' || setup.pszExe[0] == '\0') {
        ShowMessage(m_settings.NoSetupPath);
        m_nExitCode = kExitNoSetupForSystem;
        return;
    }
    // Both texts together are the program text, relative to the package.
    char szText[kPathSize];
    CTextBuilder text(szText, sizeof(szText));
    text.Add(setup.pszPath).Add('\\').Add(setup.pszExe);
    uint32_t nExitCode = 0;
    if (text.Ok() && LaunchAndWait(pszFolder, szText, nullptr, &nExitCode))
        m_nExitCode = nExitCode;
    else
        m_nExitCode = kExitSetupNotStarted;
}

int CLauncherApp::LaunchAndWait(const char* pszFolder, const char* pszText,
                                const char* pszParameters, uint32_t* pExitCode) {
    PackageProgram program = {};
    ProgramLookup lookup = pszFolder != nullptr && pszText != nullptr
                               ? FindPackageProgram(Sys().files, pszFolder, pszText, program)
                               : ProgramLookup::DoesNotFit;
    // The path stands quoted at the start of the command line and goes to the
    // process creation as the application name, so a blank in the package's
    // folder cannot make the system run another program.
    char szCommandLine[kPathSize];
    CTextBuilder cmd(szCommandLine, sizeof(szCommandLine));
    if (lookup != ProgramLookup::DoesNotFit)
        cmd.Add('"').Add(program.szPath).Add('"');
    if (program.pszArguments != nullptr)
        cmd.Add(' ').Add(program.pszArguments);
    if (pszParameters != nullptr)
        cmd.Add(' ').Add(pszParameters);
    if (m_state.m_bSilence)
        cmd.Add(" Silence");

    uint32_t nExitCode = 0;
    if (lookup == ProgramLookup::DoesNotFit || !cmd.Ok() ||
        !Sys().process.CreateProcessAndWait(program.szPath, szCommandLine, &nExitCode)) {
        ShowMessage("CreateProcess failed.");
        return 0;
    }
    if (pExitCode != nullptr)
        *pExitCode = nExitCode;
    return 1;
}

void CLauncherApp::ShowMessage(const char* pszText) {
    Sys().messages.MessageBoxA(0, pszText, m_settings.Setup, kMbOk);
}
