#pragma once
// The ports' handles and the system's hold the same value; these are the
// only places where one becomes the other.
#include "platform/HandleTypes.h"

#include <windows.h>

// The port's handle of a system handle (null becomes none).
template <typename Handle, typename Native> Handle FromNative(Native h) {
    return static_cast<Handle>(reinterpret_cast<uintptr_t>(h));
}

// The system handle of a port's handle.
template <typename Native = HANDLE, typename Handle> Native ToNative(Handle h) {
    return reinterpret_cast<Native>(static_cast<uintptr_t>(h));
}
