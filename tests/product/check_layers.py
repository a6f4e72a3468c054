#!/usr/bin/env python3
"""The rooms of src/ and what each may include.

The core's rooms take what the run shares from run/ (the transcript's
vocabulary, the status, the waits) and log/ (the file of /log), never from
app/, the application object's room: a room that reached up into app/ would
tie its code to the application and its build to every change there.

Rules:
- Nothing under device/, settings/, ui/, run/ or log/ includes app/, except
  the files whose functions the application's design makes members of the
  application object (ALLOWED below: each with the headers it may take).
- log/ depends on the ports (platform/, not its Win32 or simulated
  machine) and the transcript's vocabulary (run/RunLog.h, run/OsVersionText.h)
  only, besides base/ and itself.
- run/ depends on base/, the ports and itself only.
- No core room includes the Win32 adapters or the simulated machine.

Prints which folders include which, and fails naming each include that
breaks a rule. --self-test plants breaking includes in a copy and fails
unless each is refused.
"""
import os
import re
import shutil
import sys
import tempfile

CORE = ("base", "run", "log", "app", "settings", "device", "ui", "platform")
GUARDED = ("device", "settings", "ui", "run", "log")
# The member functions of the application object that live in these rooms.
ALLOWED = {
    "settings/ReadSettings.cpp": {"app/LauncherApp.h"},  # ReadSettings
    "device/EepromCheck.cpp": {"app/LauncherApp.h"},  # CheckEepromAudioConfig
    "device/StaleDevices.cpp": {"app/LauncherApp.h"},  # CollectMatchedDevIDs, RemoveMatchedDevices
}
LOG_MAY = ("base/", "platform/", "log/", "run/RunLog.h", "run/OsVersionText.h")
RUN_MAY = ("base/", "platform/", "run/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def includes(src):
    """(file relative to src, included path) for every quoted include."""
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8") as f:
                for target in INCLUDE.findall(f.read()):
                    yield rel, target


def room(rel):
    parts = rel.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def faults(src):
    found = []
    graph = {}
    for rel, target in includes(src):
        if "/" not in target:
            continue
        a, b = room(rel), room(target)
        if a != b:
            graph.setdefault(a, set()).add(b)
        if a in GUARDED and target.startswith("app/") and target not in ALLOWED.get(rel, ()):
            found.append(f"{rel} includes {target}: {a}/ takes nothing from app/")
        if a == "log" and not target.startswith(LOG_MAY):
            found.append(f"{rel} includes {target}: log/ takes only the ports and the vocabulary")
        if a == "run" and not target.startswith(RUN_MAY):
            found.append(f"{rel} includes {target}: run/ takes only base/, the ports and run/")
        if a in CORE and b in ("platform/win32", "platform/sim"):
            found.append(f"{rel} includes {target}: the core knows no platform's adapters")
    return found, graph


def check(src, quiet=False):
    found, graph = faults(src)
    if not quiet:
        print("layers: which rooms include which")
        for a in sorted(graph):
            print(f"  {a:16} -> {', '.join(sorted(graph[a]))}")
    for f in found:
        print("FAIL: " + f)
    return not found


def self_test(src):
    plants = [
        ("device/DeviceChannel.cpp", "app/LauncherApp.h"),
        ("ui/LauncherDlg.cpp", "app/OsVariant.h"),
        ("log/LogFile.cpp", "device/DeviceList.h"),
        ("run/RunStatus.cpp", "settings/LauncherSettings.h"),
        ("app/Probes.cpp", "platform/sim/SimMachine.h"),
        ("settings/ReadSettings.cpp", "app/InstallLock.h"),
    ]
    refused = 0
    for rel, target in plants:
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "src")
            shutil.copytree(src, copy)
            with open(os.path.join(copy, rel), "a", encoding="utf-8") as f:
                f.write(f'\n#include "{target}"\n')
            if faults(copy)[0]:
                refused += 1
            else:
                print(f"FAIL: self-test: {rel} including {target} was not refused")
    print(f"layers self-test: {refused} of {len(plants)} planted includes refused")
    return refused == len(plants)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    src = os.path.join(root, "src")
    ok = check(src, quiet=False)
    if "--self-test" in sys.argv[1:]:
        ok = self_test(src) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
