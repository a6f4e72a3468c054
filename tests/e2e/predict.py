#!/usr/bin/env python3
"""Holds what saldrin-check predicted for a package and system against what
the real Setup.exe did under Wine: the programs started with their command
lines, the message boxes with their answers and the EEPROM bytes written, in
the order they came, and the hotfix packages opened (in any order: their
installers run side by side). Prints the differences
and exits non-zero on any.

usage: predict.py PREDICTED_JSON WINE_LOG EXIT_STATUS
       predict.py --hotfixes PREDICTED_JSON   the hotfix lines the real run
                                              should log, one a line"""
import json
import sys


def module_path(path):
    """A program's path as the system reports its module, so the path the
    launcher gave and the one the started program reads compare equal: the
    system resolves separators, '.' and '..' and ignores letter case."""
    parts = []
    for part in path.replace('/', '\\').split('\\'):
        if part == '..':
            if len(parts) > 1:
                parts.pop()
        elif part not in ('', '.'):
            parts.append(part)
    return '\\'.join(parts).lower()


def run_step(program, command_line):
    return 'run %s | %s' % (module_path(program), command_line)


def hotfix_step(line):
    """A hotfix line with its package's path as the system resolves it: the
    installer gets the path from the shell, which may have resolved it."""
    end = line.rfind('.msu') + len('.msu')
    return 'hotfix ' + module_path(line[len('hotfix '):end]) + line[end:]


def predicted(system):
    steps, hotfixes = [], []
    starting = None
    for e in system['events']:
        kind = e['event']
        # A start counts once the program has run: the system may refuse it.
        if kind == 'start':
            line = e['command_line']
            starting = run_step(line[1:line.index('"', 1)], line)
        elif kind == 'end' and starting:
            steps.append(starting)
            starting = None
        elif kind == 'not-started':
            starting = None
        elif kind == 'message':
            steps.append('box %s|%s|%d' % (e['caption'], e['text'], e['answer']))
        elif kind == 'eeprom-write' and e['status'] == 0:
            steps.append('eeprom write %02X=%02X' % (e['offset'], e['value']))
        elif kind == 'hotfix' and e['opened']:
            hotfixes.append('hotfix ' + e['file'] + (' ' + e['parameters'] if e['parameters'] else ''))
    return steps, hotfixes


def real(log):
    steps, hotfixes = [], []
    for line in log:
        if line.startswith('run ') and ' | ' in line:
            program, command_line = line[4:].split(' | ', 1)
            steps.append(run_step(program, command_line))
        elif line.startswith(('box ', 'eeprom write ')):
            steps.append(line)
        elif line.startswith('hotfix ') and not line.startswith(('hotfix hands ', 'hotfix copy ')):
            hotfixes.append(line)
    return steps, hotfixes


def main(predicted_json, wine_log, exit_status):
    doc = json.load(open(predicted_json, encoding='utf-8'))
    system = doc['systems'][0]
    want_steps, want_hotfixes = predicted(system)
    log = [l.rstrip('\r\n') for l in open(wine_log, encoding='latin-1')]
    got_steps, got_hotfixes = real(log)
    ok = True
    # The installers of the packages run beside each other, so the order in
    # which they write their lines is their own: the packages opened compare
    # as a set of lines, counted.
    for what, want, got, same, order in (
            ('steps', want_steps, got_steps, str, list),
            ('hotfix packages', want_hotfixes, got_hotfixes, hotfix_step, sorted)):
        if order([same(l) for l in want]) != order([same(l) for l in got]):
            ok = False
            print('    predicted %s differ from the real run:' % what)
            for line in want:
                print('      predicted | ' + line)
            for line in got:
                print('      real      | ' + line)
    if str(system['exit_status']) != exit_status:
        ok = False
        print('    predicted exit status %s, real %s' % (system['exit_status'], exit_status))
    return 0 if ok else 1


def hotfixes(predicted_json):
    doc = json.load(open(predicted_json, encoding='utf-8'))
    for line in predicted(doc['systems'][0])[1]:
        sys.stdout.buffer.write(line.encode('latin-1', 'replace') + b'\n')
    return 0


if __name__ == '__main__':
    if sys.argv[1:2] == ['--hotfixes']:
        sys.exit(hotfixes(sys.argv[2]))
    sys.exit(main(*sys.argv[1:4]))
