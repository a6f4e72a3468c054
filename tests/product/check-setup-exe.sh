#!/usr/bin/env bash
# The shipped Setup.exe's figures and checks.
set -euo pipefail
exec python3 "$(dirname "$0")/check_setup_exe.py" "${1:-build/win32/Setup.exe}"
