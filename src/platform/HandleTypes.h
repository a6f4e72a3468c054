#pragma once
// The handles the ports hand out, one type a kind: a handle of one kind
// cannot be passed where another kind is wanted, nor taken for a number.
// Each holds the system's own handle value; the value-initialised handle,
// H{}, is none. They cost nothing beside the number they hold.
#include <cstdint>

enum class WindowHandle : uintptr_t {};
enum class FileHandle : uintptr_t {};
// A named kernel object of the launcher's own (the install lock's mutex).
enum class SyncHandle : uintptr_t {};
enum class ProcessHandle : uintptr_t {};
// A snapshot of the system's processes.
enum class SnapshotHandle : uintptr_t {};
enum class IconHandle : uintptr_t {};
enum class DeviceContext : uintptr_t {};
enum class TokenHandle : uintptr_t {};

// Whether a handle of any kind is one.
template <typename Handle> constexpr bool IsHandle(Handle h) {
    return h != Handle{};
}
// The handle's value, where the system wants it as a number (a message's
// parameter, a table's key).
template <typename Handle> constexpr uintptr_t HandleValue(Handle h) {
    return static_cast<uintptr_t>(h);
}
