#!/usr/bin/env python3
"""Lays out a generated case (case.json and Setting.ini, see generate.py) as
a package with the testkit's programs where the case puts them, and gives
what the Wine prefix needs for the case's system.

usage: package.py layout CASE_DIR PACKAGE_DIR TESTKIT_DIR
       package.py system-registry SYSTEM   a prefix's registry lines (REGEDIT4,
                                           no header) for a system
       package.py shell CASE_DIR [PACKAGE_DIR TESTKIT_DIR]
           the case as bash assignments: system, setup_exit, check_options,
           arguments, answers, registry and registry64 (the lines its
           options add to its system's prefix, through the 32-bit and the
           64-bit registry editor); with the folders, lays the package out
           too, and under WOW64 (E2E_ARCH=wow64) the case's registry writes
           for saldrin-check's --registry"""
import json
import os
import shlex
import shutil
import sys

CURRENT_VERSION = r'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion'
CURRENT_VERSION_32 = r'HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion'


def load(case_dir):
    with open(os.path.join(case_dir, 'case.json'), encoding='utf-8') as f:
        return json.load(f)


def layout(case_dir, package_dir, testkit_dir):
    case = load(case_dir)
    program = os.path.join(testkit_dir, 'TestProgram.exe')
    # Folders first, so a file below a folder of the case finds it there.
    for path, entry in sorted(case['files'].items(), key=lambda item: item[1]['kind'] != 'dir'):
        target = os.path.join(package_dir, *path.split('/'))
        if entry['kind'] == 'dir':
            os.makedirs(target, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if entry['kind'] == 'program':
            shutil.copyfile(program, target)
        elif entry['kind'] == 'batch':
            # A batch file the system runs through its command interpreter;
            # it ends as a program of the testkit does.
            with open(target, 'w', newline='\r\n') as f:
                f.write('@exit 0\n')
        elif entry['kind'] == 'msu':
            with open(target, 'w', newline='\r\n') as f:
                f.write(entry.get('script', '') + '\n')
        else:
            with open(target, 'w', newline='\r\n') as f:
                f.write('Not a program.\n')
    if case['settings']:
        shutil.copyfile(os.path.join(case_dir, 'Setting.ini'),
                        os.path.join(package_dir, case['settings']))


def system_registry(system):
    lines = []
    if system.startswith('xp-'):
        lines += [r'[HKEY_CURRENT_USER\Software\Wine]', '"Version"="winxp"', '']
    elif system.startswith('vista-sp1-'):
        lines += [r'[HKEY_CURRENT_USER\Software\Wine]', '"Version"=-', '',
                  r'[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]',
                  '"CurrentVersion"="6.0"', '"CurrentBuildNumber"="6001"',
                  '"CSDVersion"="Service Pack 1"', '',
                  r'[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Windows]',
                  '"CSDVersion"=dword:00000100', '']
    elif system.startswith('win7-sp1-'):
        # Wine's own answer without a version: 6.1 with "Service Pack 1".
        lines += [r'[HKEY_CURRENT_USER\Software\Wine]', '"Version"=-', '']
    else:
        lines += [r'[HKEY_CURRENT_USER\Software\Wine]', '"Version"="vista"', '']
    if system.endswith('-x64'):
        lines += ['[%s]' % CURRENT_VERSION, r'"ProgramFilesDir (x86)"="C:\\Program Files (x86)"', '']
    # XP has no installer for hotfix packages (the run removes Wine's); on
    # the others the testkit's stands in for the system's wusa.exe, which
    # Wine is told to leave alone.
    if not system.startswith('xp-'):
        lines += [r'[HKEY_CURRENT_USER\Software\Wine\DllOverrides]', '"wusa.exe"="native"', '']
    print('\n'.join(lines))


def views_apart():
    """Only a 32-bit launcher in a 64-bit prefix has two registry views and
    both registry editors: elsewhere a case's writes are those of a 32-bit
    setup program, where the launcher reads them."""
    return os.environ.get('E2E_ARCH') == 'wow64'


def case_registry(case, regedit='32'):
    if case['finish_install'] is None:
        return ''
    writes = case.get('finish_writes') or []
    if views_apart() and writes:
        return ''.join('[HKEY_LOCAL_MACHINE\\%s]\n"FinishInstall"=dword:%08x\n\n'
                       % (w['key'], w['value']) for w in writes if w['regedit'] == regedit)
    if regedit != '32':
        return ''
    # Where a 32-bit installer's value lies on each system.
    key = CURRENT_VERSION_32 if case['system'].endswith('-x64') else CURRENT_VERSION
    return '[%s]\n"FinishInstall"=dword:%08x\n' % (key, case['finish_install'])


def check_registry(case, path):
    """The writes as a 64-bit registry export shows them (the 32-bit view
    below Wow6432Node), for saldrin-check's --registry; the check options
    with it in place of --finish-install. None where the views are one."""
    writes = case.get('finish_writes') or []
    if not views_apart() or not writes:
        return None
    lines = ['Windows Registry Editor Version 5.00', '']
    for w in writes:
        key = w['key']
        if w['regedit'] == '32' and not key.startswith('SOFTWARE\\Wow6432Node'):
            key = key.replace('SOFTWARE\\', 'SOFTWARE\\Wow6432Node\\', 1)
        lines += ['[HKEY_LOCAL_MACHINE\\%s]' % key, '"FinishInstall"=dword:%08x' % w['value'], '']
    with open(path, 'wb') as f:
        f.write('\r\n'.join(lines).encode('utf-16'))
    options = list(case['check_options'])
    at = options.index('--finish-install')
    return options[:at] + options[at + 2:] + ['--registry', path]


def shell(case_dir, package_dir=None, testkit_dir=None):
    case = load(case_dir)
    if package_dir is not None:
        layout(case_dir, package_dir, testkit_dir)
    print('system=%s' % shlex.quote(case['system']))
    print('setup_exit=%d' % case['setup_exit'])
    if testkit_dir is not None:
        options = check_registry(case, os.path.join(testkit_dir, 'machine.reg'))
        if options is not None:
            case['check_options'] = options
    for key in ('check_options', 'arguments', 'answers'):
        print('%s=(%s)' % (key, ' '.join(shlex.quote(item) for item in case[key])))
    print('registry=%s' % shlex.quote(case_registry(case)))
    print('registry64=%s' % shlex.quote(case_registry(case, '64')))


def main(argv):
    commands = {'layout': (layout, (3,)), 'system-registry': (system_registry, (1,)),
                'shell': (shell, (1, 3))}
    if len(argv) < 1 or argv[0] not in commands or len(argv) - 1 not in commands[argv[0]][1]:
        sys.exit(__doc__)
    commands[argv[0]][0](*argv[1:])


if __name__ == '__main__':
    main(sys.argv[1:])
