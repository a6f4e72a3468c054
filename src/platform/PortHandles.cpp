#include "platform/PortHandles.h"

CProcessHandle& CProcessHandle::operator=(CProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_pShell = other.m_pShell;
        m_h = other.m_h;
        other.m_h = {};
    }
    return *this;
}

void CProcessHandle::Close() {
    if (IsHandle(m_h))
        m_pShell->CloseProcess(m_h);
    m_h = {};
}

CProcessSnapshot::~CProcessSnapshot() {
    if (IsHandle(m_h))
        m_shell.CloseSnapshot(m_h);
}

bool CPropertyBuffer::Allocate(uint32_t nBytes) {
    Free();
    m_p = m_memory.LocalAlloc(nBytes);
    if (m_p == nullptr)
        return false;
    m_nCapacity = nBytes;
    return true;
}

void CPropertyBuffer::Free() {
    if (m_p != nullptr)
        m_memory.LocalFree(m_p);
    m_p = nullptr;
    m_nCapacity = 0;
}

void CFileHandle::TakeFrom(CFileHandle& other) {
    if (this == &other)
        return;
    Close();
    m_h = other.m_h;
    other.m_h = {};
}

void CFileHandle::Close() {
    if (IsHandle(m_h))
        m_files.CloseHandle(m_h);
    m_h = {};
}
