#pragma once
// The launcher's command line: the silence word of old, and the switches of
// an unattended run. Flag names count in any letter case, a repeated flag's
// last value wins, and flags the launcher does not know are left alone.
#include "platform/WinApp.h"

class CLauncherCommandLineInfo : public CCommandLineInfo {
  public:
    // /log FILE, /log:FILE (also with '-'): the transcript goes to FILE. The
    // file is the next argument unless that is a flag; a /log without a file
    // leaves m_szLogFile empty.
    // /quiet, /q: no message box is shown.
    // /?, /help, /h: the usage is shown and nothing else is done.
    void ParseParam(const char* pszParam, bool bFlag, bool bLast) override;

    bool m_bQuiet = false;
    bool m_bHelp = false;
    bool m_bLog = false;
    // Empty when /log named no file or one too long to be kept whole.
    char m_szLogFile[kPathSize] = {};

  private:
    void SetLogFile(const char* pszFile);
    bool m_bLogFileNext = false;
};
