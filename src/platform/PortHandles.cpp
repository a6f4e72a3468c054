/*
 * Frees the old block before allocating, so a failed Allocate leaves a null pointer and capacity
 * 0.
 */
#include "platform/PortHandles.h"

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
