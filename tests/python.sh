# Sourced by the test scripts: python3 is Debian's, which install-deps.sh
# installs, wherever it is at hand, and not a version manager's shim that
# may come first on PATH. A shim costs a few tenths of a CPU-second a call,
# and the end-to-end scenarios make about a hundred and fifty calls.
python3() {
    if [ -x /usr/bin/python3 ]; then /usr/bin/python3 "$@"; else command python3 "$@"; fi
}
