#pragma once
// The installers of the hotfix packages that the launcher opened. The
// completion dialog waits hidden for their dialogs; once every installer, and
// every process it started, has ended no dialog of theirs can come any more,
// so that is where the wait ends.
#include "platform/WindowPorts.h"

// How long the hidden wait lasts for a package whose installer the shell did
// not hand back as a process: 30 minutes from its opening, the time a large
// hotfix takes on a slow machine. The same bound holds the wait for a process
// of an installer's tree that could not be watched.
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

// The one owner of a process snapshot, and the walk over it.
class CProcessSnapshot {
  public:
    explicit CProcessSnapshot(IShellPort& shell)
        : m_shell(shell), m_h(shell.CreateToolhelp32Snapshot()) {}
    ~CProcessSnapshot();
    CProcessSnapshot(const CProcessSnapshot&) = delete;
    CProcessSnapshot& operator=(const CProcessSnapshot&) = delete;

    bool Taken() const { return m_h != 0; }
    bool First(ProcessEntry* pEntry) { return m_shell.Process32First(m_h, pEntry); }
    bool Next(ProcessEntry* pEntry) { return m_shell.Process32Next(m_h, pEntry); }

  private:
    IShellPort& m_shell;
    SnapshotHandle m_h;
};

// The processes of the installers opened and of everything they started,
// directly or through their children. Installers often hand their work to
// another process and end at once (a 32-bit caller handed to the native copy
// of a system installer, a self-extracting package), so the installer's own
// end says nothing about its dialogs.
//
// A process is the child of a tracked one when its parent identifier is that
// process's and it was created no earlier: the system reuses the identifier
// of a process gone, and the processes that the earlier owner started still
// bear it as their parent. A handle stays open on every tracked process, so
// its identifier cannot pass to another process while it is watched.
class CProcessTree {
  public:
    // Processes watched at once. The live part of an installer's tree is a
    // few processes; an ended one leaves the table at the next look.
    static constexpr int kCapacity = 16;

    struct Look {
        // Every tracked process has ended and no new one was taken in.
        bool bEnded;
        // A child was seen running that found no room in the table: it is
        // not watched, and only time can tell its end.
        bool bUnwatchedSeen;
        // No snapshot could be taken: children went unlooked for.
        bool bSnapshotFailed;
    };

    // Takes the installer's process, the one owner of its handle from now
    // on. False when the table is full; the handle is then closed.
    bool AddOpened(IShellPort& shell, ProcessHandle hProcess);
    // Checks the tracked processes and takes their new children in.
    Look LookAgain();
    void CloseAll();

  private:
    struct Tracked {
        CProcessHandle process;
        uint32_t nId = 0;
        // Its children are looked for: its identifier is known.
        bool bFollowed = false;
        bool bEnded = false;
    };

    Tracked* FreeSlot();
    const Tracked* FollowedWithId(uint32_t nId) const;
    // Takes in the running children of the tracked processes.
    void TakeInChildren(CProcessSnapshot& snapshot, Look* pLook);

    IShellPort* m_pShell = nullptr;
    Tracked m_tracked[kCapacity];
};

class CHotfixInstallers {
  public:
    // A package was opened at nNow (GetTickCount); hProcess is its installer,
    // 0 when the shell gave none back.
    void Opened(IShellPort& shell, ProcessHandle hProcess, uint32_t nNow);
    // True once every installer handed back and every process it started has
    // ended and, where a package came without one or part of a tree could not
    // be watched, the time bound has passed.
    bool AllEnded(uint32_t nNow);
    void CloseAll();

  private:
    void StartTimeBound(uint32_t nNow);

    CProcessTree m_tree;
    bool m_bUntracked = false;
    bool m_bSnapshotFailed = false;
    uint32_t m_nUntrackedSince = 0;
};
