// The image's entry point, in place of the runtime's start-up object, which
// brings its handlers of thread-local storage, of floating-point exceptions
// and of signals, its unwind tables and their imports: about five kilobytes
// of the image for a program that uses none of them. What the launcher needs
// of the start-up is done here, in the runtime's order: the arguments parsed
// by msvcrt, the constructors (the stack guard's first), WinMain, and an
// exit through msvcrt that runs the destructors registered with atexit.
#include <windows.h>

#include <stdlib.h>

extern "C" {
// msvcrt's own start-up entry; the runtime's headers leave it undeclared.
struct StartupInfo {
    int newMode;
};
void __cdecl __set_app_type(int type); // 2: a GUI program
int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards,
                          StartupInfo* info);
[[noreturn]] void __cdecl _amsg_exit(int code);
// The runtime library's runner of the constructor list (libgcc's __main).
void __main();

// msvcrt keeps the table of what exit() runs; a destructor of a static
// object is registered there, as the runtime's start-up object does.
int __cdecl atexit(void(__cdecl* pFunction)()) {
    return _onexit(reinterpret_cast<_onexit_t>(pFunction)) != nullptr ? 0 : -1;
}

// Not protected: the guard changes while this frame is live (the first
// constructor sets it), and the frame never returns.
[[noreturn]] __attribute__((no_stack_protector, force_align_arg_pointer)) void WinMainCRTStartup() {
    // msvcrt reports its own run-time errors in a message box.
    __set_app_type(2);
    // Arguments as the runtime parses them: no wildcard expanded, the
    // default allocation failure mode.
    int nArgs = 0;
    char** ppArgs = nullptr;
    char** ppEnv = nullptr;
    StartupInfo info = {0};
    // No room for them: msvcrt's own report of that (R6008) and exit.
    if (__getmainargs(&nArgs, &ppArgs, &ppEnv, 0, &info) < 0)
        _amsg_exit(8);
    __main();
    // WinMain reads the arguments from __argv and names none of its own
    // parameters.
    exit(WinMain(::GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT));
}
}
