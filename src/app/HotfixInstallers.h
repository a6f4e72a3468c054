#pragma once
// The installers of the hotfix packages that the launcher opened. The
// completion dialog waits hidden for their dialogs; once every installer has
// ended no dialog of theirs can come any more, so that is where the wait ends.
#include "platform/WindowPorts.h"

// How long the hidden wait lasts for a package whose installer the shell did
// not hand back as a process: 30 minutes from its opening, the time a large
// hotfix takes on a slow machine.
constexpr uint32_t kUntrackedInstallerWaitMs = 30u * 60u * 1000u;

// The one owner of a process handle: it closes the handle when it goes.
class CProcessHandle {
  public:
    CProcessHandle() = default;
    CProcessHandle(IShellPort& shell, ProcessHandle hProcess) : m_pShell(&shell), m_h(hProcess) {}
    ~CProcessHandle() { Close(); }
    CProcessHandle(const CProcessHandle&) = delete;
    CProcessHandle& operator=(const CProcessHandle&) = delete;
    CProcessHandle& operator=(CProcessHandle&& other) noexcept;

    ProcessHandle Get() const { return m_h; }
    bool HasEnded() const { return m_pShell->HasProcessEnded(m_h); }
    void Close();

  private:
    IShellPort* m_pShell = nullptr;
    ProcessHandle m_h = 0;
};

class CHotfixInstallers {
  public:
    static constexpr int kCapacity = 5; // one package per companion entry

    // A package was opened at nNow (GetTickCount); hProcess is its installer,
    // 0 when the shell gave none back.
    void Opened(IShellPort& shell, ProcessHandle hProcess, uint32_t nNow);
    // True once every installer handed back has ended and, for packages
    // without one, the time bound has passed.
    bool AllEnded(uint32_t nNow);
    void CloseAll();

  private:
    CProcessHandle m_processes[kCapacity];
    bool m_bUntracked = false;
    uint32_t m_nUntrackedSince = 0;
};
