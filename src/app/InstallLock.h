#pragma once
// One install at a time on a machine: two launchers that ran side by side
// would write the device's EEPROM and remove its entries while the other's
// driver setup program runs. The lock is a mutex that runs in every session
// (a service's, another user's) see, and that no standard user can make,
// hold or block: in a private namespace whose boundary only Administrators
// satisfy, or where the system has no such namespaces (XP, Wine), in the
// Global namespace with a DACL of its own.
#include "platform/PortHandles.h"
#include "run/Deadline.h"
#include "run/RunStatus.h"

// Of the launcher's own; a change of the name lets two versions install
// side by side.
constexpr char kInstallMutexName[] = "Global\\Saldrin.Setup.{5C3E8A21-7D44-4F0B-9B6A-2E1F0C9D8A73}";
constexpr char kInstallLockNamespace[] = "Saldrin.Setup";
constexpr char kInstallLockName[] = "Lock.{5C3E8A21-7D44-4F0B-9B6A-2E1F0C9D8A73}";
// How long a quiet run waits for another install to end before it gives up
// with kExitInstallInProgress, and an interactive one before it asks again;
// the log says every kInstallLockReportMs that it still waits.
constexpr uint32_t kInstallLockWaitMs = 10u * 60u * 1000u;
constexpr uint32_t kInstallLockReportMs = 60u * 1000u;

class CInstallLock {
  public:
    explicit CInstallLock(IProcessPort& process) : m_process(process), m_mutex(process) {}
    ~CInstallLock();
    CInstallLock(const CInstallLock&) = delete;
    CInstallLock& operator=(const CInstallLock&) = delete;

    // Takes the lock, waiting while another launcher holds it: a quiet run
    // up to kInstallLockWaitMs, an interactive one for as long as the person
    // at the screen chooses to wait. False when the run must end with
    // kExitInstallInProgress. A lock that cannot be made is waited for as a
    // held one. The wait counts against pDeadline (the run's /timeout, null
    // for none): a run whose deadline passes first ends without the lock.
    bool Take(bool bQuiet, Platform& sys, CRunLog& log, const char* pszCaption,
              const RunDeadline* pDeadline);

  private:
    // One look at the lock, waiting up to nMilliseconds: made again where it
    // could not be made or its handle fails (Failed while it cannot be).
    WaitResult TryTake(IClockPort& clock, uint32_t nMilliseconds);
    // The private namespace's mutex, or the Global one where the system
    // lacks the namespace calls.
    SyncHandle MakeLock();

    IProcessPort& m_process;
    CMutexHandle m_mutex;
    bool m_bOwned = false;
    bool m_bGlobal = false;
};
