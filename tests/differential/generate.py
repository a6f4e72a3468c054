#!/usr/bin/env python3
"""Packages as authors write them, deterministic from a seed: Setting.ini in
the spellings people use (letter case of sections and keys, blanks around
'=', quotes, comments, CRLF or LF), program paths spelt in every way the
system accepts or refuses, program texts with arguments or without their
extension, missing programs, folders where a program is expected, companion
programs and hotfix packages, counts past the tables; each on a random
system with random options.

A case is a folder: case.json (the system, the options, the files of the
package and what each is) and the package's Setting.ini, byte for byte.
package.py lays a case out as a package.

usage: generate.py SEED FIRST COUNT OUT_DIR [plain]
  writes OUT_DIR/s<SEED>-<INDEX>/ for INDEX from FIRST to FIRST+COUNT-1;
  "plain" leaves out the path spellings beyond letter case, the files that
  are not ANSI and the .msu packages on XP (other sets of cases, named
  p<SEED>-<INDEX>), so a run finds what else differs while those are open"""
import json
import os
import random
import sys

SYSTEMS = ['xp-x86', 'xp-x64', 'vista-x86', 'vista-x64', 'vista-sp1-x86', 'vista-sp1-x64',
           'win7-sp1-x86', 'win7-sp1-x64']

# The settings name of each variant and its folder in a package.
VARIANTS = [('XPx86', 'XP_x86'), ('XPx64', 'XP_x64'), ('Vistax86', 'Vista_x86'),
            ('Vistax64', 'Vista_x64')]

BOX_TEXTS = ['Please restart the wizard.', 'Driver installed.', 'Re-plug the camera now.',
             'Not for this Windows, sorry.', 'Fertig! Ger\xe4t neu anstecken.',
             'D\xe9branchez le p\xe9riph\xe9rique.', 'Bitte & danke', '100% done']
CAPTIONS = ['Driver Setup', 'Camera Driver', 'Setup', 'Installation du pilote', 'R390 (c) 2009']


CURRENT_VERSION = r'SOFTWARE\Microsoft\Windows\CurrentVersion'
CURRENT_VERSION_32 = r'SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion'


def registry_writes(seed, index, system, value):
    """Who writes FinishInstall on a 64-bit system, and where: a 32-bit setup
    program (the 32-bit registry editor) into its view, an x64 one (the
    64-bit editor) into its own view or through Wow6432Node into the 32-bit
    one; at times the other view holds another value too. Drawn from a
    generator of their own, so the rest of every case stays as it was."""
    if not system.endswith('-x64'):
        return []
    rnd = random.Random('%s-%d-views' % (seed, index))
    writes = [rnd.choice([{'regedit': '32', 'key': CURRENT_VERSION},
                          {'regedit': '64', 'key': CURRENT_VERSION},
                          {'regedit': '64', 'key': CURRENT_VERSION_32}])]
    writes[0]['value'] = value
    if rnd.random() < 0.4:
        # The other view, with the other value.
        in32 = writes[0]['regedit'] == '32' or writes[0]['key'] == CURRENT_VERSION_32
        writes.append({'regedit': '64', 'key': CURRENT_VERSION if in32 else CURRENT_VERSION_32,
                       'value': 1 - value})
    return writes


class Case:
    def __init__(self, rnd, plain):
        self.rnd = rnd
        self.plain = plain
        self.files = {}  # relative path with '/' -> {"kind": ...}
        self.names = {}  # every path and folder, lower case -> (path, kind)
        self.keys = []  # (key, value) of [Const], in file order
        self.extra = []  # whole lines added elsewhere in the file

    def chance(self, p):
        return self.rnd.random() < p

    def pick(self, *choices):
        return self.rnd.choice(choices)

    def place(self, path, kind, **more):
        """Puts a file or folder in the package, unless the package has it
        already in any letter case: the system sees one name there, where
        the host's file system could hold two."""
        parts = path.split('/')
        for i in range(1, len(parts)):
            folder = self.names.get('/'.join(parts[:i]).lower())
            if folder is not None and folder[1] != 'dir':
                return
            if folder is not None:
                parts[i - 1] = folder[0].split('/')[-1]
        if path.lower() in self.names:
            return
        path = '/'.join(parts)
        for i in range(1, len(parts)):
            self.names.setdefault('/'.join(parts[:i]).lower(), ('/'.join(parts[:i]), 'dir'))
        self.names[path.lower()] = (path, kind)
        self.files[path] = dict(kind=kind, **more)


def cased(rnd, text):
    """The same name in the letter case an author happened to type."""
    style = rnd.random()
    if style < 0.7:
        return text
    if style < 0.8:
        return text.lower()
    if style < 0.9:
        return text.upper()
    return ''.join(c.upper() if rnd.random() < 0.5 else c.lower() for c in text)


def spell_folder(case, folder):
    """A spelling of a package folder (parts joined by '/') that names it, or
    one that names it only to a lenient reader."""
    parts = folder.split('/')
    r = case.rnd
    if case.plain:
        return '\\'.join(cased(r, p) if r.random() < 0.2 else p for p in parts)
    # Most authors write the plain form.
    style = r.randrange(16)
    if style == 0 or style > 8:
        return '\\'.join(parts)
    if style == 1:
        return '.\\' + '\\'.join(parts)
    if style == 2:
        return '\\'.join(parts) + '\\'
    if style == 3:
        return '/'.join(parts)
    if style == 4:
        return '\\'.join(cased(r, p) for p in parts)
    if style == 5:
        return 'Other\\..\\' + '\\'.join(parts)
    if style == 6:
        return '\\\\'.join(parts)
    if style == 7:
        return parts[0] + '\\.\\' + '\\'.join(parts[1:]) if len(parts) > 1 else parts[0] + '\\.'
    return '\\'.join(parts)


def spell_program(case, name, args):
    """The program text for a file name and its arguments."""
    r = case.rnd
    text = name
    if name.lower().endswith('.exe') and case.chance(0.2):
        text = name[:-4]
    elif case.chance(0.15):
        text = cased(r, name)
    if args:
        text += ' ' + args
    return text


def setup_program(case, short, folder):
    """The variant's driver setup program: its keys and its file."""
    r = case.rnd
    use_default_folder = case.chance(0.4)
    target_folder = folder if use_default_folder or case.chance(0.5) else 'Drivers/' + folder
    name = case.pick('SetupDrv.exe', 'SetupDrv.exe', 'Install.exe', 'Setup Drv.exe', 'drv.EXE',
                     'Ger\xe4t.exe')
    args = case.pick('', '', '', '/S', '/S /v"/qn"', '-silent x')
    if name == 'SetupDrv.exe' and not args and use_default_folder and target_folder == folder:
        if case.chance(0.5):
            pass  # the defaults name it
        else:
            case.keys.append(('Setup%sPath' % short, spell_folder(case, folder)))
    else:
        if target_folder != folder or not use_default_folder or case.chance(0.5):
            case.keys.append(('Setup%sPath' % short, spell_folder(case, target_folder)))
        case.keys.append(('Setup%sExe' % short, spell_program(case, name, args)))
    if case.chance(0.05):
        # A folder, or no program, where the settings say.
        case.keys.append(('Setup%sExe' % short, ''))
    path = target_folder + '/' + name
    fate = r.random()
    if fate < 0.75:
        case.place(path, 'program')
    elif fate < 0.85:
        case.place(path, 'dir')
        case.place(path + '/readme.txt', 'text')
    elif fate < 0.9:
        case.place(path, 'text')  # not a program image
    # else: missing


def companion_entry(case):
    """One companion entry: a program, a hotfix package or a mistake."""
    r = case.rnd
    kind = r.random()
    if kind < 0.35:
        folder = case.pick('Tools', 'AP', 'Tools/Extra', '')
        name = case.pick('Tool.exe', 'Tool1.exe', 'Viewer.exe', 'My Tool.exe')
        path = (folder + '/' if folder else '') + name
        fate = r.random()
        if fate < 0.8:
            case.place(path, 'program')
        elif fate < 0.88:
            case.place(path, 'dir')
        text = (spell_folder(case, folder) + '\\' if folder else '') + spell_program(
            case, name, case.pick('', '', '/x', '-a -b'))
        if case.chance(0.1) and not case.plain:
            text = '..\\Pkg\\' + text
        return text
    if kind < 0.7:
        folder = case.pick('', '', 'Hotfix', 'Updates/KB')
        name = case.pick('fix.msu', 'Windows6.0-KB123-x86.msu', 'fix.MSU', 'fix.msu.bak')
        path = (folder + '/' if folder else '') + name
        fate = r.random()
        if fate < 0.8:
            case.place(path, 'msu', script=case.pick('', '', 'sleep 100'))
        elif fate < 0.85:
            case.place(path, 'dir')  # a folder that only looks like a package
        return (spell_folder(case, folder) + '\\' if folder else '') + name
    if kind < 0.8:
        return case.pick('Missing.exe', 'Missing', 'Tools\\Missing.exe /q')
    if kind < 0.9:
        case.place('Tools/readme.txt', 'text')
        return case.pick('Tools', 'Tools\\', 'Tools\\readme.txt')
    return ''


def settings_lines(case, crlf):
    r = case.rnd
    section = cased(r, 'Const')
    lines = []
    if case.chance(0.3):
        lines.append('; Settings of the driver package')
    if case.chance(0.2):
        lines += ['[Info]', 'Version=1.0', 'SetupXPx86Exe=Wrong.exe', '']
    lines.append('[%s]' % section if not case.chance(0.1) else '[ %s ]' % section)
    for key, value in case.keys:
        if case.chance(0.08):
            lines.append(case.pick('; ' + key + ' below', '', '# note'))
        if value and case.chance(0.12):
            value = '"%s"' % value
        eq = case.pick('=', '=', '=', ' = ', ' =', '= ', '\t=\t')
        lines.append(cased(r, key) + eq + value)
    lines += case.extra
    end = '\r\n' if crlf else '\n'
    text = end.join(lines)
    if case.chance(0.9):
        text += end
    return text


def generate(seed, index, plain=False):
    prefix = 'p' if plain else 's'
    rnd = random.Random('%s%s-%d' % ('plain-' if plain else '', seed, index))
    case = Case(rnd, plain)
    system = rnd.choice(SYSTEMS)

    for short, folder in VARIANTS:
        setup_program(case, short, folder)

    count = rnd.choice([0, 0, 1, 2, 3, 4, 5, 5, 6, 7])
    if count:
        case.keys.append(('AnotherAPNum', str(count)))
    for i in range(max(count, 1) + (1 if case.chance(0.3) else 0)):
        for short, _ in VARIANTS:
            if case.chance(0.55):
                entry = companion_entry(case)
                if not (plain and short.startswith('XP') and entry.endswith('.msu')):
                    case.keys.append(('AnotherAP%sExe%d' % (short, i), entry))
    if case.chance(0.5):
        case.keys.append(('LaunchAnotherAPParam', case.pick('', '7', '/quiet /x', 'a  b')))
    if case.chance(0.4):
        case.keys.append(('HotfixSilenceMode', case.pick('1', '0', '2')))
    if case.chance(0.3):
        case.keys.append(('EnableTimer', '1'))
        case.keys.append(('WaitTimer', case.pick('100', '5', '250')))
    if case.chance(0.15):
        n = rnd.choice([2, 11, 12])
        case.keys.append(('DeviceIDNum', str(n)))
        for i in range(n):
            case.keys.append(('DevDrvID%d' % i, 'USB\\VID_1234&PID_%04d' % i))

    texts = list(BOX_TEXTS)
    rnd.shuffle(texts)
    if case.chance(0.6):
        case.keys.append(('Setup', rnd.choice(CAPTIONS)))
    if case.chance(0.4):
        case.keys.append(('NoSetupPath', texts.pop()))
    if case.chance(0.5):
        case.keys.append(('RePlugin', texts.pop()))
        case.keys.append(('MustRePlugin', case.pick('1', '0', ' 2')))
    reboot = None
    if case.chance(0.25):
        # ASCII: the answerer is told the text on its command line.
        reboot = case.pick('Restart now?', 'Reboot to finish.', 'Please Reboot your computer.')
        if reboot != 'Please Reboot your computer.':
            case.keys.append(('HotfixReBoot', reboot))
        case.keys.append(('HotfixMustRebootMessage', '1'))
    finish_install = None
    finish_writes = []
    if case.chance(0.2):
        case.keys.append(('CheckFinishInstall', '1'))
        finish_install = rnd.choice([0, 1])
        finish_writes = registry_writes(seed, index, system, finish_install)
    if case.chance(0.1):
        case.keys.append(('SilenceMode', '1'))
    if case.chance(0.1):
        case.keys.append(('UnknownKey', 'x'))
    rnd.shuffle(case.keys)
    if case.chance(0.1):
        # A key set twice.
        key, _ = rnd.choice(case.keys) if case.keys else ('Setup', '')
        case.keys.append((key, 'Second.exe'))

    crlf = case.chance(0.7)
    ini = settings_lines(case, crlf)
    encoding = 'ansi'
    if plain:
        pass
    elif case.chance(0.03):
        encoding = 'utf-8-bom'
    elif case.chance(0.03):
        encoding = 'utf-16'
    if encoding == 'utf-8-bom' and not ini.isascii():
        # Wine reads such a file as UTF-8, Windows as ANSI bytes: a known
        # difference of Wine (the conformance table has it), no question for
        # the prediction.
        encoding = 'ansi'
    data = ini.encode('latin-1')
    if encoding == 'utf-8-bom':
        # Windows takes the mark as bytes of the first line, Wine skips it;
        # before a comment both read the file alike.
        eol = '\r\n' if crlf else '\n'
        data = b'\xef\xbb\xbf' + ('; saved as UTF-8' + eol + ini).encode('utf-8')
    elif encoding == 'utf-16':
        data = ini.encode('utf-16')  # with its byte-order mark

    silence = case.chance(0.2)
    setup_exit = rnd.choice([0, 0, 0, 0, 1, 5, 1602, 3010])
    args = [rnd.choice(['silence', 'SILENCE', 'Silence'])] if silence else []
    options = []
    if silence:
        options.append('--silence')
    if setup_exit:
        options += ['--setup-exit', str(setup_exit)]
    if finish_install is not None:
        options += ['--finish-install', str(finish_install)]
    # The restart question is declined, as the check declines it.
    answers = ['%s=2' % reboot] if reboot else []
    settings_name = rnd.choice(['Setting.ini'] * 8 + ['setting.ini', 'SETTING.INI'])
    if case.chance(0.03):
        settings_name = None  # no settings file at all
    return {
        'name': '%s%s-%d' % (prefix, seed, index),
        'system': system,
        'check_options': options,
        'arguments': args,
        'setup_exit': setup_exit,
        'finish_install': finish_install,
        'finish_writes': finish_writes,
        'answers': answers,
        'settings': settings_name,
        'encoding': encoding,
        'files': case.files,
    }, data


def write_case(out_dir, manifest, data):
    folder = os.path.join(out_dir, manifest['name'])
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'case.json'), 'w', encoding='utf-8') as f:
        json.dump(manifest, f, indent=1, sort_keys=True, ensure_ascii=False)
        f.write('\n')
    with open(os.path.join(folder, 'Setting.ini'), 'wb') as f:
        f.write(data)
    return folder


def main(seed, first, count, out_dir, mode=''):
    if mode not in ('', 'plain'):
        sys.exit(__doc__)
    for index in range(int(first), int(first) + int(count)):
        manifest, data = generate(seed, index, mode == 'plain')
        print(write_case(out_dir, manifest, data))


if __name__ == '__main__':
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    main(*sys.argv[1:])
