#!/usr/bin/env python3
"""Holds what saldrin-check predicted for a package and system against what
the real Setup.exe did under Wine: the programs started with their command
lines, the message boxes with their answers and the EEPROM bytes written, in
the order they came, and the hotfix packages opened. Prints the differences
and exits non-zero on any.

usage: predict.py PREDICTED_JSON WINE_LOG EXIT_STATUS"""
import json
import sys


def predicted(system):
    steps, hotfixes = [], []
    starting = None
    for e in system['events']:
        kind = e['event']
        # A start counts once the program has run: the system may refuse it.
        if kind == 'start':
            line = e['command_line']
            starting = 'run %s | %s' % (line[1:line.index('"', 1)], line)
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
        if line.startswith(('run ', 'box ', 'eeprom write ')):
            steps.append(line)
        elif line.startswith('hotfix '):
            hotfixes.append(line)
    return steps, hotfixes


def main(predicted_json, wine_log, exit_status):
    doc = json.load(open(predicted_json, encoding='utf-8'))
    system = doc['systems'][0]
    want_steps, want_hotfixes = predicted(system)
    log = [l.rstrip('\r\n') for l in open(wine_log, encoding='latin-1')]
    got_steps, got_hotfixes = real(log)
    ok = True
    for what, want, got in (('steps', want_steps, got_steps),
                            ('hotfix packages', want_hotfixes, got_hotfixes)):
        if want != got:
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


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
