#pragma once
// The processes of the hotfix installers the launcher opened, and of every
// process they started: the hidden wait of the completion dialog ends when
// all of them have ended.
#include "platform/PortHandles.h"
#include "run/RunLog.h"

// Exit codes of the Windows Update standalone installer that are no failure:
// the update is there already, or this system does not need it.
constexpr uint32_t kInstallerAlreadyInstalled = 0x00240006; // WU_S_ALREADY_INSTALLED
constexpr uint32_t kInstallerNotApplicable = 0x80240017;    // WU_E_NOT_APPLICABLE

// The processes of the installers opened and of everything they started,
// directly or through their children. Installers often hand their work to
// another process and end at once (a 32-bit caller handed to the native copy
// of a system installer, a self-extracting package), so the installer's own
// end says nothing about its dialogs.
//
// A handle stays open on every tracked process, so its identifier cannot pass
// to another process while it is watched. The system reuses the identifier of
// a process gone, though, and the processes that the earlier owner started
// still bear it as their parent; and creation times are read from the system
// clock, which may be stepped back at any moment (on the first start of an
// imaged machine, say), so neither they nor the clock can order two processes
// created apart in time. Hence:
// - A process that a snapshot shows with a tracked parent, and that the
//   parent's first snapshot (the first taken after its handle was opened)
//   did not show, was created while that handle kept the identifier: it is a
//   child, whatever the times say.
// - Only in the parent's first snapshot may the child of an earlier owner
//   stand: there the child must be created no earlier than its parent, the
//   two processes' own creation times compared, which only a clock stepped
//   back in the moment between the parent's start and that snapshot can
//   mislead. One that is older is remembered by identifier and creation
//   time, and never taken at a later look.
// - The identifier in a snapshot may pass to a newcomer before it is opened:
//   a process just opened is confirmed by a snapshot taken at once, in which
//   the identifier (held now) must still name the parent it was taken for. A
//   process that ended before that snapshot is let go unconfirmed.
class CProcessTree {
  public:
    // Processes watched at once. The live part of an installer's tree is a
    // few processes; an ended one leaves the table at the next look.
    static constexpr int kCapacity = 16;

    struct Look {
        // Every tracked process has ended, no new one was taken in and the
        // snapshots looked at every child.
        bool bEnded;
        // A child was seen running that found no room in the table: it is
        // not watched, and only time can tell its end.
        bool bUnwatchedSeen;
        // Every installer opened (at least one) has ended; what runs on is
        // what they left behind.
        bool bInstallersEnded;
    };

    // Takes the installer's process of the package entry, the one owner of
    // its handle from now on. False when the table is full; the handle is
    // then closed.
    bool AddOpened(IShellPort& shell, ProcessHandle hProcess, const char* pszPackage);
    // Checks the tracked processes and takes their new children in. With a
    // log, the exit code of each installer that ended goes into it, and a
    // restart it asks for is kept (RestartNeeded).
    Look LookAgain(CRunLog* pLog);
    // Names each tracked process that still runs in the log, with its
    // executable's name where a snapshot shows it; the number named.
    int RecordLeftRunning(CRunLog& log);
    // What the wait is for: the package of an installer still running, or
    // else the executable of a process of their trees; null when none runs.
    const char* RunningName(ProcessEntry* pEntry);
    bool RestartNeeded() const { return m_bRestartNeeded; }
    bool Failed() const { return m_bFailed; }
    // Installers whose exit code said the update was there already or does
    // not apply.
    int Unchanged() const { return m_nUnchanged; }
    void CloseAll();
    // The process is an installer opened or a confirmed process of its tree,
    // held open, so its identifier is not another's (one that ended is held
    // until the next snapshot: the last pass still answers its dialogs).
    bool IsWatched(uint32_t nProcessId) const;

  private:
    struct Tracked {
        CProcessHandle process;
        uint32_t nId = 0;
        // The package entry of an installer the launcher opened; null for a
        // process of its tree.
        const char* pszPackage = nullptr;
        // Its children are looked for: its identifier is known and, for a
        // child, confirmed.
        bool bFollowed = false;
        bool bEnded = false;
        // A snapshot taken after its handle was opened has been walked.
        bool bSeen = false;
        // The parent a child was taken for, until a snapshot confirms it.
        uint32_t nParentId = 0;
        // The number of the last snapshot taken before its handle.
        uint32_t nHeldAfter = 0;
    };
    // A process let go at the last look, held until the next.
    struct LetGo {
        CProcessHandle process;
        uint32_t nId = 0;
    };
    // The child of an earlier owner of a tracked identifier.
    struct Stranger {
        uint32_t nId;
        uint64_t nCreated;
    };

    Tracked* FreeSlot();
    Tracked* FollowedWithId(uint32_t nId);
    Tracked* TrackedWithId(uint32_t nId);
    // Confirms or lets go of the children just opened, then takes in the
    // running children of the tracked processes; true when it opened any.
    bool TakeInChildren(CProcessSnapshot& snapshot, Look* pLook);
    bool IsChild(const Tracked& parent, ProcessHandle hProcess, uint32_t nId);
    void InstallerEnded(const Tracked& tracked, CRunLog& log);

    IShellPort* m_pShell = nullptr;
    Tracked m_tracked[kCapacity];
    LetGo m_letGo[kCapacity];
    Stranger m_strangers[kCapacity] = {};
    int m_nStrangers = 0;
    // More strangers were met than remembered: times decide for all.
    bool m_bStrangersLost = false;
    uint32_t m_nSnapshots = 0;
    int m_nInstallers = 0;
    int m_nInstallersRunning = 0;
    bool m_bRestartNeeded = false;
    bool m_bFailed = false;
    int m_nUnchanged = 0;
};
