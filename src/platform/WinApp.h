#pragma once
// The small application layer the launcher stands on: an application object
// with a start-up hook, the command-line record and the main-window pointer.
// The Win32 entry point (or a test) attaches the platform and the process
// arguments, then calls InitInstance once.
#include "base/Text.h"
#include "platform/Ports.h"

class CWnd {
  public:
    virtual ~CWnd() = default;
    WindowHandle m_hWnd = {};
};

// An argument that begins with '-' or '/' is a flag.
inline bool IsFlagArgument(const char* psz) {
    return psz[0] == '-' || psz[0] == '/';
}

class CCommandLineInfo {
  public:
    enum ShellCommand { FileNew, FileOpen, FilePrint, FileNothing };

    virtual ~CCommandLineInfo() = default;

    // One argument after another: a word that begins with '-' or '/' is a
    // flag, handed over without that character (which stands just before
    // the text); the first other word is the file name. bLast marks the last
    // argument. An argument of several flags comes as its pieces.
    virtual void ParseParam(const char* pszParam, bool bFlag, bool bLast);

    char m_strFileName[kPathSize] = {};
    ShellCommand m_nShellCommand = FileNew;

  private:
    bool m_bFileNameSeen = false;
};

class CWinApp {
  public:
    CWinApp() = default;
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Called once by the entry point before InitInstance.
    void Attach(Platform& platform, int argc, const char* const* argv);

    // The start-up hook; a result of 0 ends the program without a message loop.
    virtual int InitInstance() { return 1; }

    void ParseCommandLine(CCommandLineInfo& info) const;
    // No document actions exist here: FileNothing succeeds and does nothing,
    // anything else is refused.
    int ProcessShellCommand(const CCommandLineInfo& info) const;
    // No help file ships with the launcher.
    void OnHelp() {}

    // What the process returns to its starter.
    uint32_t ExitCode() const { return m_nExitCode; }

    CWnd* m_pMainWnd = nullptr;

  protected:
    Platform& Sys() const { return *m_pPlatform; }
    // Puts other ports in place of those attached; returns the ones it
    // replaced.
    Platform* SwapPlatform(Platform* pPlatform) {
        Platform* pOld = m_pPlatform;
        m_pPlatform = pPlatform;
        return pOld;
    }
    // The process arguments, argv[0] (the program itself) included.
    int ArgCount() const { return m_argc; }
    const char* Arg(int nIndex) const { return m_argv[nIndex]; }
    uint32_t m_nExitCode = 0;

  private:
    Platform* m_pPlatform = nullptr;
    int m_argc = 0;
    const char* const* m_argv = nullptr;
};
