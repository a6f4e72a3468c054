#include "app/HotfixInstallers.h"

CProcessHandle& CProcessHandle::operator=(CProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_pShell = other.m_pShell;
        m_h = other.m_h;
        other.m_h = 0;
    }
    return *this;
}

void CProcessHandle::Close() {
    if (m_h != 0)
        m_pShell->CloseProcess(m_h);
    m_h = 0;
}

void CHotfixInstallers::Opened(IShellPort& shell, ProcessHandle hProcess, uint32_t nNow) {
    CProcessHandle process(shell, hProcess);
    if (hProcess != 0) {
        for (CProcessHandle& slot : m_processes) {
            if (slot.Get() == 0) {
                slot = static_cast<CProcessHandle&&>(process);
                return;
            }
        }
    }
    // Without a handle to watch (or room for one) only time can end the wait;
    // the bound counts from the latest such package.
    m_bUntracked = true;
    m_nUntrackedSince = nNow;
}

bool CHotfixInstallers::AllEnded(uint32_t nNow) {
    bool bEnded = true;
    for (CProcessHandle& process : m_processes) {
        if (process.Get() == 0)
            continue;
        if (process.HasEnded())
            process.Close();
        else
            bEnded = false;
    }
    // Unsigned difference: right across the wrap of the tick count.
    if (m_bUntracked && nNow - m_nUntrackedSince < kUntrackedInstallerWaitMs)
        bEnded = false;
    return bEnded;
}

void CHotfixInstallers::CloseAll() {
    for (CProcessHandle& process : m_processes)
        process.Close();
    m_bUntracked = false;
}
