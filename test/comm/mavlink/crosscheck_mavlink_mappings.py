#!/usr/bin/env python3
"""Compares the generated MAVLink dialect with the independent tables of the npm package
mavlink-mappings: for every message both define, the name, CRC_EXTRA, minimum and maximum
payload length and the fields in wire order (name, type, array length, offset, extension);
and that every message of the package's standard sets is in the dialect.

Usage: crosscheck_mavlink_mappings.py --dump TABLE_DUMP_EXE --package DIR [--node NODE]

Exit codes: 0 all shared messages agree, 1 a difference, 77 skipped (package or node absent).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

SKIP = 77

# Messages this system deliberately defines differently from the standard set; their
# layouts are checked against the system's own values by the codec test.
#   id: (our name, what to compare with the package)
OVERRIDES = {
    296: ('GLOBAL_POSITION', 'nothing'),        # the package's 296 is another message
    334: ('CELLULAR_STATUS', 'base'),           # extended: base fields and CRC_EXTRA stay standard
    283: ('GIMBAL_DEVICE_INFORMATION', 'base'), # cap_flags2 is newer than the package's tables
    370: ('SMART_BATTERY_INFO', 'unnamed'),     # one field named for what it holds: all but names
}

# The package's sets of the standard (its other modules are other dialects): every message
# in them must be in this dialect.
STANDARD_MODULES = ('minimal', 'standard', 'common', 'development')

NODE_SCRIPT = r"""
const dir = process.argv[1];
const out = {};
for (const mod of ['minimal', 'standard', 'common', 'development', 'ardupilotmega']) {
  let reg;
  try { reg = require(dir + '/dist/lib/' + mod).REGISTRY; } catch (e) { continue; }
  for (const [id, cls] of Object.entries(reg || {})) {
    if (out[id]) continue;
    out[id] = { name: cls.MSG_NAME, crc: cls.MAGIC_NUMBER, len: cls.PAYLOAD_LENGTH, module: mod,
      fields: cls.FIELDS.map(f => ({ name: f.source, offset: f.offset, ext: f.extension,
                                    size: f.size, type: f.type, len: f.length || 0 })) };
  }
}
process.stdout.write(JSON.stringify(out));
"""


def package_messages(node, package):
    r = subprocess.run([node, '-e', NODE_SCRIPT, package], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError('node failed: ' + r.stderr.strip())
    return {int(k): v for k, v in json.loads(r.stdout).items()}


def norm_type(t):
    t = t.replace('[]', '')
    return 'uint8_t' if t == 'uint8_t_mavlink_version' else t


def compare(ours, theirs, mode):
    problems = []
    if mode == 'nothing':
        return problems
    if theirs['name'] != ours['name']:
        problems.append('name: package %s' % theirs['name'])
    if theirs['crc'] != ours['crc_extra']:
        problems.append('CRC_EXTRA: package %d, ours %d' % (theirs['crc'], ours['crc_extra']))
    their_min = sum(f['size'] * max(1, f['len']) for f in theirs['fields'] if not f['ext'])
    if their_min != ours['min_length']:
        problems.append('minimum length: package %d, ours %d' % (their_min, ours['min_length']))
    if mode in ('full', 'unnamed') and theirs['len'] != ours['length']:
        problems.append('length: package %d, ours %d' % (theirs['len'], ours['length']))
    mine = [(f['name'], f['type'], f['array_length'], f['offset'], f['offset'] >= ours['min_length'])
            for f in ours['fields']]
    pkg = [(f['name'], norm_type(f['type']), f['len'], f['offset'], bool(f['ext'])) for f in theirs['fields']]
    if mode == 'unnamed':
        mine = [f[1:] for f in mine]
        pkg = [f[1:] for f in pkg]
    if mode == 'base':
        mine = [f for f in mine if not f[4]]
        pkg = [f for f in pkg if not f[4]]
    if mine != pkg:
        for i in range(max(len(mine), len(pkg))):
            a = mine[i] if i < len(mine) else None
            b = pkg[i] if i < len(pkg) else None
            if a != b:
                problems.append('field %d: package %s, ours %s' % (i, b, a))
                break
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--dump', required=True)
    ap.add_argument('--package', required=True)
    ap.add_argument('--node', default=shutil.which('node') or '')
    a = ap.parse_args()
    a.package = os.path.abspath(a.package)

    if not os.path.isfile(os.path.join(a.package, 'package.json')):
        print('SKIPPED: mavlink-mappings is not installed at %s (npm unreachable?); '
              'scripts/test.sh installs it' % a.package)
        return SKIP
    if not a.node or not os.path.exists(a.node):
        print('SKIPPED: node is not available to read mavlink-mappings')
        return SKIP
    with open(os.path.join(a.package, 'package.json')) as f:
        version = json.load(f).get('version', '?')

    ours = json.loads(subprocess.run([a.dump], capture_output=True, text=True, check=True, timeout=60).stdout)
    theirs = package_messages(a.node, a.package)

    failures = 0
    compared = 0
    lacking = []
    for m in ours:
        t = theirs.get(m['id'])
        if t is None:
            lacking.append(m['name'])
            continue
        mode = OVERRIDES.get(m['id'], (None, 'full'))[1]
        compared += 1
        problems = compare(m, t, mode)
        if problems:
            failures += 1
            print('MISMATCH %d %s: %s' % (m['id'], m['name'], '; '.join(problems)))
    have = {m['id'] for m in ours}
    missing = ['%d %s (%s)' % (mid, t['name'], t['module']) for mid, t in sorted(theirs.items())
               if t['module'] in STANDARD_MODULES and mid not in have]
    for m in missing:
        print('MISSING from the dialect: %s' % m)
    for mid, (name, mode) in sorted(OVERRIDES.items()):
        print('override %d %s: compared with the package: %s' % (mid, name, mode))
    print('mavlink-mappings %s: %d messages compared, %d differ; not in the package (checked by the codec test): %s'
          % (version, compared, failures, ', '.join(lacking) or 'none'))
    if compared == 0:
        print('no message could be compared')
        return 1
    return 1 if failures or missing else 0


if __name__ == '__main__':
    sys.exit(main())
