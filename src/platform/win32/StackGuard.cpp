// The stack protector's guard value and its failure handler, which the
// compiler's checks call. The toolchain's own library would bring a second
// runtime's texts and printing into the image; these need only kernel32.
#include <windows.h>

extern "C" {
// Set before the first protected frame is entered and never after: a change
// while such a frame is live would end it as overrun.
uintptr_t __stack_chk_guard = 0x2B992DDF;

// A frame's guard was overwritten: the stack can no longer be trusted, so
// nothing of the program's own may run; the process ends at once, with the
// status the system gives an overrun found by its own checks.
[[noreturn]] __attribute__((no_stack_protector)) void __stack_chk_fail() {
    ::TerminateProcess(::GetCurrentProcess(), 0xC0000409); // STATUS_STACK_BUFFER_OVERRUN
    __builtin_trap();
}
}

namespace {
// Runs before every constructor of the program's own (no protected frame of
// ours is live yet): the guard differs from run to run, as the system's
// cookie of its own images does, from values an attacker cannot read from
// the file.
__attribute__((constructor(101), no_stack_protector)) void InitStackGuard() {
    LARGE_INTEGER counter = {};
    ::QueryPerformanceCounter(&counter);
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    uintptr_t nGuard = __stack_chk_guard;
    nGuard ^=
        static_cast<uintptr_t>(counter.QuadPart) ^ static_cast<uintptr_t>(counter.QuadPart >> 32);
    nGuard ^= now.dwLowDateTime ^ now.dwHighDateTime;
    nGuard ^= ::GetCurrentProcessId() << 16 ^ ::GetCurrentThreadId() ^ ::GetTickCount();
    nGuard ^= reinterpret_cast<uintptr_t>(&counter);
    // A zero byte first stops a string copy at the guard.
    __stack_chk_guard = nGuard & ~static_cast<uintptr_t>(0xFF);
}
} // namespace
