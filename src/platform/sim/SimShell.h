#pragma once
// The simulated shell: opening a file starts the program associated with it,
// whose process the test ends when it likes.
#include "platform/WindowPorts.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SimFiles;

class SimShell : public IShellPort {
  public:
    SimShell(std::vector<std::string>& log, SimFiles& files) : m_log(log), m_files(files) {}

    bool ShellExecuteExA(const char* pszVerb, const char* pszFile, const char* pszParameters,
                         int nShow, ProcessHandle* phProcess) override;
    bool HasProcessEnded(ProcessHandle hProcess) override;
    void CloseProcess(ProcessHandle hProcess) override;

    // Ends the installer started for the file.
    void EndProcessOf(const std::string& file);

    struct Opened {
        std::string verb;
        std::string file;
        std::optional<std::string> parameters;
        int show;
        ProcessHandle process;
    };
    std::vector<Opened> opened;
    // Files that open but hand back no process; files that cannot be opened.
    std::set<std::string> withoutProcess;
    std::set<std::string> failing;
    // Handles given out and not yet closed, and misuses of handles (closed
    // twice, queried after closing).
    std::set<ProcessHandle> openHandles;
    int nMisuses = 0;
    int nQueries = 0;

  private:
    std::vector<std::string>& m_log;
    SimFiles& m_files;
    std::map<ProcessHandle, bool> m_ended;
    ProcessHandle m_nNext = 0x700;
};
