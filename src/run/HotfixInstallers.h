#pragma once
// The installers of the hotfix packages that the launcher opened. The
// completion dialog waits hidden for their dialogs; once every installer, and
// every process it started, has ended no dialog of theirs can come any more,
// so that is where the wait ends.
#include "run/Deadline.h"
#include "run/ProcessTree.h"

// How long the hidden wait lasts for a package whose installer the shell did
// not hand back as a process: 30 minutes from its opening, the time a large
// hotfix takes on a slow machine. The same bound holds the wait for a process
// of an installer's tree that could not be watched.
constexpr uint32_t kUntrackedInstallerWaitMs = 30u * 60u * 1000u;

// How long the processes that the installers left behind may hold the hidden
// wait once every installer the launcher opened has ended: 10 minutes, in
// which the work an installer hands to a copy of itself or to a package it
// unpacked is done, while a tray program or an updater it left running for
// good cannot keep the launcher waiting for ever.
constexpr uint32_t kLeftBehindWaitMs = 10u * 60u * 1000u;

class CHotfixInstallers {
  public:
    constexpr explicit CHotfixInstallers(CRunLog& log) : m_log(log) {}

    // The package entry was opened at nNow (GetTickCount); hProcess is its
    // installer, 0 when the shell gave none back.
    void Opened(IShellPort& shell, ProcessHandle hProcess, uint32_t nNow, const char* pszPackage);
    // True once every installer handed back and every process it started has
    // ended and, where a package came without one or part of a tree could not
    // be watched, the time bound has passed; or once what the installers left
    // behind has run kLeftBehindWaitMs past their end (EndedByBound).
    // Every kStillWaitingMs of the wait a line names what it waits for.
    bool AllEnded(uint32_t nNow);
    // The bound ended the wait while a process still ran: named by the
    // event.
    bool EndedByBound() const { return m_bEndedByBound; }
    const ProcessEntry& BoundProcess() const { return m_boundProcess; }
    // An installer whose exit code was read asked for a restart.
    bool RestartNeeded() const { return m_tree.RestartNeeded(); }
    // An installer whose exit code was read failed, or its code could not
    // be read.
    bool Failed() const { return m_tree.Failed(); }
    // A package was opened whose installer did not answer that the update
    // was there already or does not apply (or whose answer is not read).
    bool AnyInstalled() const { return m_nOpened > m_tree.Unchanged(); }
    void CloseAll();
    // Only the windows of these processes are the installers' to confirm.
    bool IsWatched(uint32_t nProcessId) const { return m_tree.IsWatched(nProcessId); }

    // The run's /timeout passed while an installer or what it started still
    // ran: the wait ended there, with what still ran named in the log.
    bool TimedOut() const { return m_bTimedOut; }
    const char* TimedOutName() const { return m_pszTimedOut; }

    // The installers' exit codes are read and logged.
    bool m_bReadExitCodes = false;
    // The run's /timeout, null for none: the wait ends there too.
    const RunDeadline* m_pDeadline = nullptr;

  private:
    CRunLog& m_log;
    CProcessTree m_tree;
    int m_nOpened = 0;
    // A package without a process: the wait lasts until the bound after the
    // latest.
    bool m_bUntracked = false;
    uint32_t m_nUntrackedSince = 0;
    // Some of a tree could not be watched.
    bool m_bTreeUnseen = false;
    uint32_t m_nTreeUnseenSince = 0;
    bool m_bInstallersEnded = false;
    uint32_t m_nInstallersEndedAt = 0;
    bool m_bEndedByBound = false;
    bool m_bTimedOut = false;
    const char* m_pszTimedOut = nullptr;
    ProcessEntry m_boundProcess = {};
    // The package opened without a process, and when the wait began and
    // last said what it waits for.
    const char* m_pszUntracked = nullptr;
    bool m_bWaiting = false;
    uint32_t m_nWaitStart = 0;
    uint32_t m_nWaitReported = 0;
};
