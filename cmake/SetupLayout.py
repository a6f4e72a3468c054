#!/usr/bin/env python3
"""Setup.exe's layout, made at build time from the linker's own default
script (the text `ld --verbose` prints) with one change: the few bytes of
writable data of .data, .CRT and .tls go inside .idata, after the import
tables, and the runtime's unwind entries (.eh_frame) at the end of .rdata,
where otherwise each would take a file block of 512 bytes of its own.
The section keeps the name .idata and starts with the import descriptors, as
the linker finds the import directory by that name. .tls need not start a
section: this compiler emulates thread-local variables, so no SECREL32
relocation refers to it.

Usage: SetupLayout.py LINKER OUTPUT. Fails, naming what it missed,
when the default script no longer has the sections in the form changed here:
the build then stops rather than link with a layout no one checked."""
import re
import subprocess
import sys


def section(script, name):
    """The whole block of an output section and its body."""
    pattern = re.compile(r'^  %s BLOCK\(__section_alignment__\) :\n  \{\n(.*?)\n  \}\n' %
                         re.escape(name), re.M | re.S)
    found = pattern.findall(script)
    if len(found) != 1:
        sys.exit('SetupLayout.py: the default script has %d blocks of section %s, not one in the '
                 'form this transform knows; the layout is not made' % (len(found), name))
    match = pattern.search(script)
    return match.group(0), match.group(1)


def main(linker, target):
    text = subprocess.run([linker, '--verbose'], check=True, capture_output=True,
                          text=True).stdout
    parts = text.split('\n' + '=' * 50 + '\n')
    if len(parts) != 3:
        sys.exit('SetupLayout.py: no script between the two rules of "ld --verbose"')
    script = parts[1] + '\n'
    moved = []
    for name in ('.data', '.CRT', '.tls'):
        block, body = section(script, name)
        moved.append('    /* %s */\n%s' % (name, body))
        script = script.replace(block, '', 1)
    # The default script leaves the TLS initializers (.CRT$XD*) to an
    # orphan section of their own: they go with the rest of .CRT.
    moved.append('    KEEP (*(SORT(.CRT$XD*)))')
    block, body = section(script, '.idata')
    script = script.replace(block, '  .idata BLOCK(__section_alignment__) :\n  {\n%s\n%s\n  }\n' %
                            (body, '\n'.join(moved)), 1)
    # The runtime's few unwind entries (the launcher has none of its own)
    # are read-only data: they go at the end of .rdata.
    block, body = section(script, '.eh_frame')
    script = script.replace(block, '', 1)
    block, body_rdata = section(script, '.rdata')
    script = script.replace(block, '  .rdata BLOCK(__section_alignment__) :\n  {\n%s\n    /* .eh_frame */\n%s\n  }\n' %
                            (body_rdata, body), 1)
    with open(target, 'w') as out:
        out.write('/* Made by cmake/SetupLayout.py from the linker\'s default script. */\n')
        out.write(script)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
