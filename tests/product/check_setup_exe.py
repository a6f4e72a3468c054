#!/usr/bin/env python3
"""Checks the built Setup.exe as it ships: a 32-bit GUI program that loads on
XP, imports only system DLLs and none of their functions that XP lacks, stays
small, and carries the dialog template, icon, version information and
manifest the launcher needs. Prints its figures and exits non-zero on any
miss.

With --imports, only the import checks run (on any PE file); with
--manifest, only the manifest checks (on a manifest file): the script's
self-tests feed them a program and manifests made to fail them."""
import os
import struct
import sys
import xml.etree.ElementTree as ET

import manifest_schema

# A DLL imported statically is mapped before any of the launcher's code runs,
# so the DLL-search restriction cannot keep a copy planted beside Setup.exe
# (in a downloads folder) from loading in its place: only a known DLL
# (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs),
# which the loader takes from System32 whatever the folder holds, is safe.
# These are known DLLs on XP and on every later release.
KNOWN_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll'}
# Imported, though XP does not list it among its known DLLs, and why.
NOT_KNOWN_ON_XP = {
    'msvcrt.dll': "the C runtime of the compiler's start-up code (__getmainargs, _onexit, "
                  "exit); later releases list it among their known DLLs, XP does not. Only a "
                  "start-up code of the launcher's own could leave it out",
}
ALLOWED_DLLS = KNOWN_DLLS | set(NOT_KNOWN_ON_XP)
# What only some runs need (the device list, the device check, the hotfix
# packages) is loaded when a run first calls into it, from System32 by full
# path, and never imported: a default run loads none of it.
RUN_TIME_DLLS = (b'setupapi.dll', b'ole32.dll', b'oleaut32.dll', b'shell32.dll')
# Setup.exe unsigned, with every feature and the hardening (stack protector,
# NO_SEH): at most 64 KiB of program, its icon's images and its translations
# other than English aside, and 128 KiB in all. A signature is left out: its
# size is the author's certificate chain's, not the launcher's. The ceiling
# before the hardening is printed beside it.
SIZE_LIMIT = 65536
IMAGE_SIZE_LIMIT = 131072
# English of any country, and resources of no language: the program's own.
LANG_NEUTRAL, LANG_ENGLISH = 0x00, 0x09
OLD_SIZE_LIMIT = 55808
IMAGE_DLLCHARACTERISTICS_NO_SEH = 0x0400
IMAGE_DIRECTORY_ENTRY_SECURITY = 4
# What keeps a DLL planted beside Setup.exe from loading: both calls are
# looked up by name at run time (XP has neither, early XP not the second).
DLL_SEARCH_CALLS = (b'SetDefaultDllDirectories', b'SetDllDirectoryA')
POST_XP_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'post-xp-functions.txt')
RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 14, 16, 24

# supportedOS ids. 8.1 and 10 (which 11 shares) must stay out: without them
# those systems report version 6.2, which the variant rule counts as the Vista
# family.
SUPPORTED_OS = {'{e2011457-1546-43c5-a5fe-008deee3d3f0}': 'Vista',
                '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}': '7',
                '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}': '8'}
UNSUPPORTED_OS = {'{1f676c76-80e1-4239-95bb-83d0f6d0da78}': '8.1',
                  '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}': '10'}
ASM_V1 = '{urn:schemas-microsoft-com:asm.v1}'
COMPAT = '{urn:schemas-microsoft-com:compatibility.v1}'
WINDOWS_SETTINGS = ('{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware',
                    '{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness')

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from('<I', data, 0x3C)[0]
        assert data[pe:pe + 4] == b'PE\0\0', 'not a PE file'
        self.machine, nsections, self.timestamp, _, _, optsize, self.characteristics = \
            struct.unpack_from('<HHIIIHH', data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from('<H', data, opt)[0]
        self.checksum = struct.unpack_from('<I', data, opt + 64)[0]
        self.subsystem_version = struct.unpack_from('<HH', data, opt + 48)
        self.subsystem, self.dll_characteristics = struct.unpack_from('<HH', data, opt + 68)
        dirs = opt + (96 if self.magic == 0x10B else 112)
        self.dirs = [struct.unpack_from('<II', data, dirs + 8 * i) for i in range(16)]
        sec = opt + optsize
        self.sections = []
        for i in range(nsections):
            _, vsize, va, rawsize, rawptr = struct.unpack_from('<8sIIII', data, sec + 40 * i)
            self.sections.append((va, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError('rva %x outside sections' % rva)

    def cstr(self, rva):
        off = self.offset(rva)
        return self.data[off:self.data.index(b'\0', off)].decode('latin-1')

    def imports(self):
        """[(dll, [function name, or ordinal number])] in the file's order."""
        rva, _ = self.dirs[1]
        out, off = [], self.offset(rva)
        pe32plus = self.magic == 0x20B
        thunk_size, thunk_format = (8, '<Q') if pe32plus else (4, '<I')
        by_ordinal = 1 << (63 if pe32plus else 31)
        while True:
            lookup, _, _, name_rva, address = struct.unpack_from('<IIIII', self.data, off)
            if name_rva == 0:
                return out
            # The lookup table names the functions. A linker may leave it out:
            # the address table, a copy of it until the loader binds, then
            # names them.
            table = self.offset(lookup or address)
            functions = []
            while True:
                thunk = struct.unpack_from(thunk_format, self.data, table)[0]
                if thunk == 0:
                    break
                if thunk & by_ordinal:
                    functions.append(thunk & 0xFFFF)
                else:
                    functions.append(self.cstr((thunk & 0x7FFFFFFF) + 2))  # past the hint
                table += thunk_size
            out.append((self.cstr(name_rva).lower(), functions))
            off += 20

    def resources(self):
        """{(type, id): bytes} for every resource with numeric type and id."""
        return {(rtype, rid): data for (rtype, rid, _), data in self.resources_by_language().items()}

    def resources_by_language(self):
        """{(type, id, language): bytes} for every resource with numeric type
        and id."""
        base_rva, _ = self.dirs[2]
        base = self.offset(base_rva)
        out = {}

        def entries(off):
            named, ids = struct.unpack_from('<HH', self.data, off + 12)
            for i in range(named + ids):
                name, value = struct.unpack_from('<II', self.data, off + 16 + 8 * i)
                yield name, value

        for rtype, v1 in entries(base):
            for rid, v2 in entries(base + (v1 & 0x7FFFFFFF)):
                for lang, v3 in entries(base + (v2 & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from('<II', self.data, base + v3)[:2]
                    off = self.offset(rva)
                    out[(rtype, rid, lang)] = self.data[off:off + size]
        return out


def wstr(buf, off):
    end = off
    while buf[end:end + 2] != b'\0\0':
        end += 2
    return buf[off:end].decode('utf-16-le'), end + 2


def align4(off):
    return (off + 3) & ~3


def check_dialog(res):
    dlg = res.get((RT_DIALOG, 102))
    check(dlg is not None, 'dialog template 102')
    if dlg is None:
        return
    ver, sig, helpid, exstyle, style, count, x, y, cx, cy = struct.unpack_from('<HHIIIHhhhh', dlg)
    check((ver, sig, helpid) == (1, 0xFFFF, 0), 'extended dialog template, version 1, help 0')
    check(style == 0x90C800C0, 'dialog style 0x%08X' % style)
    check(exstyle == 0x00040000, 'dialog extended style 0x%08X' % exstyle)
    check((x, y, cx, cy) == (0, 0, 180, 65), 'dialog rectangle %r' % ((x, y, cx, cy),))
    off = 26
    check(dlg[off:off + 2] == b'\0\0', 'no menu')
    off += 2
    check(dlg[off:off + 2] == b'\0\0', 'standard dialog class')
    off += 2
    caption, off = wstr(dlg, off)
    check(caption == 'Saldrin', 'caption %r' % caption)
    point, weight, italic, charset = struct.unpack_from('<HHBB', dlg, off)
    face, off = wstr(dlg, off + 6)
    check((point, weight, italic, charset, face) == (8, 0, 0, 1, 'MS Sans Serif'),
          'font %r' % ((point, weight, italic, charset, face),))
    want = [(1, 'OK', (30, 40, 50, 14), 0x50010001), (2, 'Cancel', (100, 39, 50, 14), 0x50010000)]
    check(count == len(want), 'two controls, got %d' % count)
    for i in range(min(count, len(want))):
        off = align4(off)
        _, cexstyle, cstyle, cx_, cy_, cw, ch, cid = struct.unpack_from('<IIIhhhhI', dlg, off)
        off += 24
        if struct.unpack_from('<H', dlg, off)[0] == 0xFFFF:
            cls = struct.unpack_from('<H', dlg, off + 2)[0]
            off += 4
        else:
            cls, off = wstr(dlg, off)
        text, off = wstr(dlg, off)
        extra = struct.unpack_from('<H', dlg, off)[0]
        off += 2 + extra
        wid, wtext, wrect, wstyle = want[i]
        check(cls == 0x0080, 'control %d of the predefined button class, got %r' % (wid, cls))
        check((cid, text, (cx_, cy_, cw, ch), cstyle, cexstyle) == (wid, wtext, wrect, wstyle, 0),
              'control %r' % ((cid, text, (cx_, cy_, cw, ch), hex(cstyle)),))


def check_icon(res):
    group = res.get((RT_GROUP_ICON, 128))
    check(group is not None, 'icon group 128')
    if group is None:
        return
    _, _, count = struct.unpack_from('<HHH', group)
    sizes = set()
    for i in range(count):
        w, h, colours, _, _, bits, _, icon_id = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * i)
        sizes.add((w, h, bits))
        check((RT_ICON, icon_id) in res, 'icon image %d' % icon_id)
    # 32-bit colour with alpha at every size Explorer and the taskbar ask for
    # from 100 to 200 %; the directory's 0 is 256.
    check(sizes == {(16, 16, 32), (24, 24, 32), (32, 32, 32), (48, 48, 32), (0, 0, 32)},
          'icon images of 16, 24, 32, 48 and 256 pixels in 32-bit colour: %r' % sizes)


def check_manifest(raw, data=None):
    """The manifest as the loader reads it: well-formed XML that asks for an
    administrator, names the systems it was made for (never 8.1 or 10), is
    aware of the screen's DPI, and takes version 6 of the common controls for
    the 32- and the 64-bit build alike."""
    print('manifest:  %d bytes' % len(raw))
    text = raw.decode('utf-8', 'replace').lower()
    for guid, name in UNSUPPORTED_OS.items():
        check(guid not in text, 'manifest never names Windows %s (%s)' % (name, guid))
    try:
        root = ET.fromstring(raw)
    except ET.ParseError as e:
        check(False, 'manifest is well-formed XML: %s' % e)
        return
    check(root.tag == ASM_V1 + 'assembly' and root.get('manifestVersion') == '1.0',
          'manifest is an assembly of manifest version 1.0')
    # Each element in its place, once where it may stand once, each value one
    # the system takes: the checks below find elements wherever they sit.
    for problem in manifest_schema.problems(root):
        check(False, 'manifest as the side-by-side schema has it: %s' % problem)
    identity = root.find(ASM_V1 + 'assemblyIdentity')
    check(identity is not None and identity.get('type') == 'win32' and
          identity.get('processorArchitecture') == '*',
          'manifest identity of type win32 for any processor (one manifest, both builds)')
    levels = [e.get('level') for e in root.iter() if e.tag.endswith('}requestedExecutionLevel')]
    check(levels == ['requireAdministrator'], 'manifest asks for requireAdministrator: %r' % levels)
    ids = [e.get('Id', '').lower() for e in root.iter(COMPAT + 'supportedOS')]
    check(sorted(ids) == sorted(SUPPORTED_OS),
          'manifest supportedOS of Vista, 7 and 8, each once: %r' % ids)
    aware = {e.tag: (e.text or '').strip().lower() for e in root.iter() if e.tag in WINDOWS_SETTINGS}
    system_aware = aware.get(WINDOWS_SETTINGS[0]) in ('true', 'true/pm', 'per monitor') or \
        aware.get(WINDOWS_SETTINGS[1], '').startswith(('system', 'permonitor'))
    check(system_aware, 'manifest declares DPI awareness (system-aware at least): %r' % aware)
    controls = [e for e in root.iter(ASM_V1 + 'assemblyIdentity')
                if e.get('name') == 'Microsoft.Windows.Common-Controls']
    check(len(controls) == 1 and controls[0].get('version') == '6.0.0.0' and
          controls[0].get('type') == 'win32' and controls[0].get('processorArchitecture') == '*' and
          controls[0].get('publicKeyToken') == '6595b64144ccf1df',
          'manifest depends on common controls 6.0.0.0 for any processor')
    if data is None:
        return
    # Loaded at run time, never imported (the import checks refuse
    # comctl32.dll): its name and the initialisation are in the image.
    check(b'comctl32.dll' in data and b'InitCommonControlsEx' in data,
          'common controls loaded and initialised at run time')


def load_post_xp_list():
    names = set()
    for line in open(POST_XP_LIST, encoding='utf-8'):
        name = line.split('#', 1)[0].strip()
        if name:
            names.add(name)
    return names


def check_imports(pe):
    """Prints the imported DLLs and functions and checks them: system DLLs
    only, every function imported by name, none of them missing on XP."""
    imports = pe.imports()
    dlls = [dll for dll, _ in imports]
    named = [(dll, f) for dll, functions in imports for f in functions if isinstance(f, str)]
    ordinals = ['%s ordinal %d' % (dll, f) for dll, functions in imports for f in functions
                if isinstance(f, int)]
    post_xp_list = load_post_xp_list()
    post_xp = ['%s!%s' % (dll, f) for dll, f in named if f in post_xp_list]
    print('imports:   %s' % ', '.join(dlls))
    print('functions: %d imported, %d of them by ordinal' % (len(named) + len(ordinals), len(ordinals)))
    for o in ordinals:
        print('           by ordinal: %s' % o)
    print('post-XP:   %s (of %d listed in %s)' % (', '.join(post_xp) or 'none', len(post_xp_list),
                                                 os.path.basename(POST_XP_LIST)))
    for dll in sorted(set(dlls) & set(NOT_KNOWN_ON_XP)):
        print('not known: %s is no known DLL on XP: %s' % (dll, NOT_KNOWN_ON_XP[dll]))
    check(set(dlls) <= ALLOWED_DLLS,
          'imports statically only known DLLs of every supported system, XP included: %s'
          % sorted(set(dlls) - ALLOWED_DLLS))
    check(len(named) > 0, 'function names read from the import lookup tables')
    check(len(post_xp_list) > 0, 'post-XP functions read from %s' % POST_XP_LIST)
    check(not post_xp, 'no import missing on 32-bit Windows XP SP3: %s' % ', '.join(post_xp))
    # A system DLL's ordinals differ between Windows releases, and a number
    # cannot be held against the list of names.
    check(not ordinals, 'every function imported by name: %s' % ', '.join(ordinals))


def unsigned_size(pe):
    """The image's size without its certificate table (the signature), which
    the file offset of the security directory starts and the file ends with;
    the size of that table."""
    offset, size = pe.dirs[IMAGE_DIRECTORY_ENTRY_SECURITY]
    if size == 0:
        return len(pe.data), 0
    check(offset + size == len(pe.data) and offset > 0,
          'certificate table at the end of the file (offset %d, %d bytes, file %d bytes)' %
          (offset, size, len(pe.data)))
    return offset, size


def check_dll_search(data):
    """The DLL search restriction is in the image: each of its calls is named
    once, as the zero-terminated text GetProcAddress is given, and the
    program imports GetProcAddress. The link drops every text no code uses,
    so without the restriction the names are gone."""
    for name in DLL_SEARCH_CALLS:
        check(data.count(b'\0' + name + b'\0') >= 1,
              'DLL search restricted at start-up: %s looked up' % name.decode())


def report(what):
    for f in failures:
        print('FAIL: ' + f)
    print('%s: %s' % (what, 'all passed' if not failures else '%d failed' % len(failures)))
    return 1 if failures else 0


def main(path):
    data = open(path, 'rb').read()
    pe = Pe(data)
    res = pe.resources()
    size, signature = unsigned_size(pe)
    # The icon's images are what res/make_icon.py draws (16 to 256 pixels in
    # 32-bit colour), the translations what a language other than English
    # adds; the limit holds the rest of the program.
    by_language = pe.resources_by_language()
    icon = sum(len(v) for (kind, _, _), v in by_language.items() if kind == RT_ICON)
    translations = sum(len(v) for (kind, _, lang), v in by_language.items()
                       if kind != RT_ICON and lang & 0x3FF not in (LANG_NEUTRAL, LANG_ENGLISH))
    program = size - icon - translations
    print('size:      %d bytes (%.1f KiB) unsigned, of %d allowed: %d of icon images, %d of '
          'translations, %d of program, of %d allowed (the ceiling before the hardening: %d, %+d)' %
          (size, size / 1024, IMAGE_SIZE_LIMIT, icon, translations, program, SIZE_LIMIT,
           OLD_SIZE_LIMIT, program - OLD_SIZE_LIMIT))
    if signature:
        print('signature: %d bytes of certificate table (file %d bytes)' % (signature, len(data)))
    print('flags:     0x%04X (%s)' % (pe.dll_characteristics, ', '.join(
        name for bit, name in ((0x40, 'dynamic base'), (0x100, 'NX'), (0x400, 'no SEH'))
        if pe.dll_characteristics & bit)))
    print('machine:   0x%04X (%s)' % (pe.machine, 'i386' if pe.machine == 0x14C else 'other'))
    print('subsystem: %d (%s) version %d.%02d' % (pe.subsystem,
          'GUI' if pe.subsystem == 2 else 'other', *pe.subsystem_version))
    check_imports(pe)
    check(program <= SIZE_LIMIT, 'unsigned size at most %d bytes, the icon and the translations '
          'aside' % SIZE_LIMIT)
    check(size <= IMAGE_SIZE_LIMIT, 'unsigned size at most %d bytes in all' % IMAGE_SIZE_LIMIT)
    for dll in RUN_TIME_DLLS:
        check(b'\0' + dll + b'\0' in data[:size], '%s loaded at run time' % dll.decode())
    check(pe.dll_characteristics & IMAGE_DLLCHARACTERISTICS_NO_SEH,
          'NO_SEH: the image registers no exception handlers')
    check(pe.dll_characteristics & 0x140 == 0x140, 'dynamic base and NX compatible')
    # Two builds of one commit are byte for byte alike: no link time.
    check(pe.timestamp == 0, 'no time stamp in the header (0x%08X)' % pe.timestamp)
    check_dll_search(data[:size])
    check(pe.machine == 0x14C and pe.magic == 0x10B, '32-bit x86 image')
    check(pe.subsystem == 2, 'GUI subsystem')
    check(pe.subsystem_version <= (5, 1), 'subsystem version at most 5.01')
    check_dialog(res)
    check_icon(res)
    check((RT_VERSION, 1) in res, 'version information')
    check_manifest(res.get((RT_MANIFEST, 1), b''), data)
    return report('Setup.exe checks')


def main_manifest(path):
    check_manifest(open(path, 'rb').read())
    return report('manifest checks')


def main_imports(path):
    check_imports(Pe(open(path, 'rb').read()))
    return report('import checks')


if __name__ == '__main__':
    if sys.argv[1] == '--imports':
        sys.exit(main_imports(sys.argv[2]))
    if sys.argv[1] == '--dll-search':
        check_dll_search(open(sys.argv[2], 'rb').read())
        sys.exit(report('DLL search checks'))
    if sys.argv[1] == '--manifest':
        sys.exit(main_manifest(sys.argv[2]))
    sys.exit(main(sys.argv[1]))
