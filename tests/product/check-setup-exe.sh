#!/usr/bin/env bash
# The shipped Setup.exe's figures and checks; then, where the 32-bit mingw-w64
# compiler is at hand, a self-test of the import checks: a tiny program that
# imports GetTickCount64 by name and a shell32 function by ordinal must be
# refused for both, or the checks could not catch what they are there for.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/check_setup_exe.py" "${1:-build/win32/Setup.exe}"

cc=i686-w64-mingw32-gcc
if ! command -v "$cc" >/dev/null 2>&1 || ! command -v i686-w64-mingw32-dlltool >/dev/null 2>&1; then
    echo "import self-test: skipped (no $cc)"
    exit 0
fi
tmp=$(mktemp -d /tmp/saldrin-imports.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# Ordinal 680 of shell32.dll is IsUserAnAdmin; an import library of its own
# makes the linker take it by number.
printf 'LIBRARY shell32.dll\nEXPORTS\nIsUserAnAdmin@0 @680 NONAME\n' >"$tmp/ordinal.def"
i686-w64-mingw32-dlltool -d "$tmp/ordinal.def" -l "$tmp/libordinal.a"
cat >"$tmp/bad.c" <<'EOF'
#include <windows.h>
__declspec(dllimport) BOOL WINAPI IsUserAnAdmin(void);
int main(void) { return (int)GetTickCount64() + IsUserAnAdmin(); }
EOF
"$cc" -D_WIN32_WINNT=0x0600 -O1 -s "$tmp/bad.c" -L"$tmp" -lordinal -o "$tmp/bad.exe"
status=0
python3 "$here/check_setup_exe.py" --imports "$tmp/bad.exe" >"$tmp/out.txt" || status=$?
refused=1
[ "$status" = 1 ] || refused=0
grep -q '^FAIL: no import missing on .*kernel32\.dll!GetTickCount64' "$tmp/out.txt" || refused=0
grep -q '^FAIL: every function imported by name: .*shell32\.dll ordinal 680' "$tmp/out.txt" || refused=0
if [ "$refused" = 1 ]; then
    echo "import self-test: a program importing GetTickCount64 and an ordinal is refused"
else
    echo "FAIL: import self-test: the import checks did not refuse GetTickCount64 and shell32 ordinal 680 (exit $status):"
    sed 's/^/    /' "$tmp/out.txt"
    exit 1
fi
