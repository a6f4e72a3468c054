#!/usr/bin/env bash
# The shipped Setup.exe's figures and checks; a self-test of the manifest
# checks on changed copies of res/Setup.manifest; then, where the 32-bit mingw-w64
# compiler is at hand, a self-test of the import checks: a tiny program that
# imports GetTickCount64 by name, a shell32 function by ordinal and SetupAPI must be
# refused for each, or the checks could not catch what they are there for; and
# a self-test of the size check: an English string table is the program's, a
# French one beside it a translation.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../python.sh"
image=${1:-build/win32/Setup.exe}
python3 "$here/check_setup_exe.py" "$image"

# The DLL search check refuses an image whose start-up no longer restricts
# the search: a copy with the names of its calls rubbed out.
blanked=$(mktemp /tmp/saldrin-dllsearch.XXXXXX)
python3 - "$image" "$blanked" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
for name in (b'SetDefaultDllDirectories', b'SetDllDirectoryA'):
    data = data.replace(b'\0' + name + b'\0', b'\0' + b'X' * len(name) + b'\0')
open(sys.argv[2], 'wb').write(data)
PY
if python3 "$here/check_setup_exe.py" --dll-search "$blanked" >/dev/null; then
    rm -f "$blanked"
    echo "FAIL: DLL search self-test: an image without the restriction's calls passes"
    exit 1
fi
rm -f "$blanked"
echo "DLL search self-test: an image without SetDefaultDllDirectories and SetDllDirectoryA is refused"

# Both builds signed with a throwaway certificate made now: the signature
# verifies, and the signed 32-bit image passes every check above (its size
# is measured without the certificate table).
signing=$(mktemp -d /tmp/saldrin-signing.XXXXXX)
"$here/throwaway-cert.sh" "$signing"
for build in "$image" "$(dirname "$image")/../win64/Setup.exe"; do
    [ -f "$build" ] || { echo "signing: no $build (not built here)"; continue; }
    "$here/../../scripts/sign.sh" "$build" --pfx "$signing/key.pfx" --password-file "$signing/password.txt" \
        --ca "$signing/cert.pem" --name "Saldrin driver setup" --out "$signing/Setup.exe" ||
        { rm -rf "$signing"; echo "FAIL: signing $build"; exit 1; }
    if [ "$build" = "$image" ] && ! python3 "$here/check_setup_exe.py" "$signing/Setup.exe" >"$signing/out.txt"; then
        echo "FAIL: the signed image fails the checks:"
        sed 's/^/    /' "$signing/out.txt"
        rm -rf "$signing"
        exit 1
    fi
done
rm -rf "$signing"

# The manifest checks pass the manifest as it is written and refuse each of
# these changes to it ("what|text|replacement").
manifest=$here/../../res/Setup.manifest
changed=$(mktemp /tmp/saldrin-manifest.XXXXXX)
python3 "$here/check_setup_exe.py" --manifest "$manifest" >"$changed" ||
    { echo "FAIL: manifest self-test: res/Setup.manifest itself is refused:"; cat "$changed"; exit 1; }
win81='<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>'
win10='<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'
refused=0
while IFS='|' read -r what from to; do
    sed "s%$from%$to%" "$manifest" >"$changed"
    if cmp -s "$manifest" "$changed" || python3 "$here/check_setup_exe.py" --manifest "$changed" >/dev/null; then
        rm -f "$changed"
        echo "FAIL: manifest self-test: a manifest $what passes (or the change found nothing to change)"
        exit 1
    fi
    refused=$((refused + 1))
done <<CHANGES
naming Windows 8.1|</application></compatibility>|$win81</application></compatibility>
naming Windows 10|</application></compatibility>|$win10</application></compatibility>
without Windows 8|<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>|
not aware of the DPI|>true</dpiAware>|>false</dpiAware>
with an x86 identity|version="1.0.0.0" processorArchitecture="\*"|version="1.0.0.0" processorArchitecture="x86"
with x86 common controls|6.0.0.0" processorArchitecture="\*"|6.0.0.0" processorArchitecture="x86"
with common controls 5|6.0.0.0|5.82.0.0
running as the invoker|requireAdministrator|asInvoker
that is not well-formed|</assembly>|</assembly
with dpiAware written twice|</dpiAware>|</dpiAware><dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
with dpiAware directly under assembly|<application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>\(<dpiAware[^<]*</dpiAware>\)</windowsSettings></application>|\1
with the common controls' identity outside dependentAssembly|<dependentAssembly>\(.*\)</dependentAssembly>|\1
with supportedOS outside application|<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1"><application>\(.*\)</application></compatibility>|<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">\1</compatibility>
with uiAccess="no"|level="requireAdministrator"|level="requireAdministrator" uiAccess="no"
CHANGES
rm -f "$changed"
echo "manifest self-test: res/Setup.manifest passes; $refused changes to it are refused"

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
#include <setupapi.h>
__declspec(dllimport) BOOL WINAPI IsUserAnAdmin(void);
int main(void) {
    return (int)GetTickCount64() + IsUserAnAdmin() + SetupDiDestroyDeviceInfoList(NULL);
}
EOF
"$cc" -D_WIN32_WINNT=0x0600 -O1 -s "$tmp/bad.c" -L"$tmp" -lordinal -lsetupapi -o "$tmp/bad.exe"
status=0
python3 "$here/check_setup_exe.py" --imports "$tmp/bad.exe" >"$tmp/out.txt" || status=$?
refused=1
[ "$status" = 1 ] || refused=0
grep -q '^FAIL: no import missing on .*kernel32\.dll!GetTickCount64' "$tmp/out.txt" || refused=0
grep -q '^FAIL: every function imported by name: .*shell32\.dll ordinal 680' "$tmp/out.txt" || refused=0
# SetupAPI is no known DLL on XP: a copy beside the program would load.
grep -qi '^FAIL: imports statically only known DLLs .*setupapi\.dll' "$tmp/out.txt" || refused=0
if [ "$refused" = 1 ]; then
    echo "import self-test: a program importing GetTickCount64, an ordinal and SetupAPI is refused"
else
    echo "FAIL: import self-test: the import checks did not refuse GetTickCount64, shell32 ordinal 680 and SetupAPI's import (exit $status):"
    sed 's/^/    /' "$tmp/out.txt"
    exit 1
fi

# The size check leaves out translations, not the program's own English: a
# program with an English string table counts none of it, one with a French
# table beside it counts that.
translations() {
    printf '#include <windows.h>\n%s\n' "$2" >"$tmp/$1.rc"
    i686-w64-mingw32-windres "$tmp/$1.rc" -O coff -o "$tmp/$1.o"
    "$cc" -O1 -s "$tmp/$1.o" -x c - -o "$tmp/$1.exe" <<<'int main(void) { return 0; }'
    # The program fails the launcher's other checks: only its figures count.
    { python3 "$here/check_setup_exe.py" "$tmp/$1.exe" || true; } |
        sed -n 's/.* \([0-9]*\) of translations.*/\1/p'
}
english='LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US
STRINGTABLE { 1, "Please Re-Plugin the USB device on your computer." }'
french='LANGUAGE LANG_FRENCH, SUBLANG_FRENCH
STRINGTABLE { 1, "Veuillez rebrancher le périphérique USB sur votre ordinateur." }'
alone=$(translations english "$english")
beside=$(translations french "$english
$french")
if [ "$alone" = 0 ] && [ -n "$beside" ] && [ "$beside" -gt 0 ]; then
    echo "translation self-test: English counts as the program, a French table beside it ($beside bytes) as a translation"
else
    echo "FAIL: translation self-test: English alone counted \"$alone\" bytes of translations, with French \"$beside\""
    exit 1
fi
