#!/usr/bin/env python3
"""Generates the C headers of a MAVLink dialect from its XML message definitions.

Usage: mavgen.py --output DIR DIALECT.xml

The dialect file may <include> other definition files (paths relative to it).
Everything is written below DIR:
    DIR/mavlink.h                    umbrella header of the dialect
    DIR/mavlink_types.h              frame, status and table types
    DIR/mavlink_helpers.h            checksum, parser, finalize and serialise
    DIR/<dialect>/mavlink.h          the dialect: types, tables, helpers, messages
    DIR/<dialect>/<dialect>.h        enums and message includes
    DIR/<dialect>/mavlink_tables.h   CRC_EXTRA/length table and message information
    DIR/<dialect>/mavlink_msg_<name>.h  one header per message
    DIR/<dialect>/definitions.json   the resolved definitions (for tests and tools)
Files are rewritten only when their content changes.
"""

import argparse
import json
import os
import sys
import xml.etree.ElementTree as ET

TYPES = {
    # name: (size, C type, MAVLINK_TYPE_ enum name, is_signed)
    'char': (1, 'char', 'MAVLINK_TYPE_CHAR'),
    'uint8_t': (1, 'uint8_t', 'MAVLINK_TYPE_UINT8_T'),
    'int8_t': (1, 'int8_t', 'MAVLINK_TYPE_INT8_T'),
    'uint16_t': (2, 'uint16_t', 'MAVLINK_TYPE_UINT16_T'),
    'int16_t': (2, 'int16_t', 'MAVLINK_TYPE_INT16_T'),
    'uint32_t': (4, 'uint32_t', 'MAVLINK_TYPE_UINT32_T'),
    'int32_t': (4, 'int32_t', 'MAVLINK_TYPE_INT32_T'),
    'uint64_t': (8, 'uint64_t', 'MAVLINK_TYPE_UINT64_T'),
    'int64_t': (8, 'int64_t', 'MAVLINK_TYPE_INT64_T'),
    'float': (4, 'float', 'MAVLINK_TYPE_FLOAT'),
    'double': (8, 'double', 'MAVLINK_TYPE_DOUBLE'),
}
MAX_PAYLOAD = 255


class DefinitionError(Exception):
    pass


def x25(data, crc=0xFFFF):
    for b in data:
        tmp = (b ^ (crc & 0xFF)) & 0xFF
        tmp = (tmp ^ (tmp << 4)) & 0xFF
        crc = ((crc >> 8) ^ (tmp << 8) ^ (tmp << 3) ^ (tmp >> 4)) & 0xFFFF
    return crc


class Field:
    def __init__(self, el, msgname, extension):
        self.name = el.get('name')
        raw = el.get('type')
        if not self.name or not raw:
            raise DefinitionError('%s: field without name or type' % msgname)
        self.enum = el.get('enum')
        self.print_format = el.get('print_format')
        self.extension = extension
        self.is_version = raw == 'uint8_t_mavlink_version'
        if self.is_version:
            raw = 'uint8_t'
        self.array_length = 0
        if '[' in raw:
            base, rest = raw.split('[', 1)
            if not rest.endswith(']') or not rest[:-1].isdigit():
                raise DefinitionError('%s.%s: bad array type %s' % (msgname, self.name, raw))
            self.array_length = int(rest[:-1])
            if self.array_length < 1:
                raise DefinitionError('%s.%s: empty array' % (msgname, self.name))
            raw = base
        if raw not in TYPES:
            raise DefinitionError('%s.%s: unknown type %s' % (msgname, self.name, raw))
        self.type = raw
        self.type_size, self.ctype, self.mtype = TYPES[raw]
        self.wire_length = self.type_size * max(1, self.array_length)
        self.wire_offset = 0


class Message:
    def __init__(self, el, source):
        self.name = el.get('name')
        try:
            self.id = int(el.get('id'))
        except (TypeError, ValueError):
            raise DefinitionError('message %s: bad id' % self.name)
        if not self.name or not (0 <= self.id < (1 << 24)):
            raise DefinitionError('message %s: bad name or id' % self.name)
        self.source = source
        self.fields = []
        extension = False
        for child in el:
            if child.tag == 'extensions':
                extension = True
            elif child.tag == 'field':
                self.fields.append(Field(child, self.name, extension))
        if not self.fields:
            raise DefinitionError('message %s has no fields' % self.name)
        names = [f.name for f in self.fields]
        if len(set(names)) != len(names):
            raise DefinitionError('message %s: duplicate field names' % self.name)
        base = [f for f in self.fields if not f.extension]
        ext = [f for f in self.fields if f.extension]
        # Wire order: base fields by element size, largest first (stable), then the
        # extension fields as declared.
        self.base_wire = sorted(base, key=lambda f: -f.type_size)
        self.wire = self.base_wire + ext
        off = 0
        for f in self.wire:
            f.wire_offset = off
            off += f.wire_length
        self.length = off
        self.min_length = sum(f.wire_length for f in base)
        if self.length > MAX_PAYLOAD:
            raise DefinitionError('message %s: payload of %d bytes' % (self.name, self.length))
        crc = x25((self.name + ' ').encode())
        for f in self.base_wire:
            crc = x25((f.type + ' ' + f.name + ' ').encode(), crc)
            if f.array_length:
                crc = x25(bytes([f.array_length]), crc)
        self.crc_extra = (crc & 0xFF) ^ (crc >> 8)
        # A message whose fields are named here apart from how peers name them keeps
        # the peers' checksum seed, given in the definition.
        declared = el.get('crc_extra')
        if declared is not None:
            try:
                self.crc_extra = int(declared)
            except ValueError:
                raise DefinitionError('message %s: bad crc_extra %s' % (self.name, declared))
            if not 0 <= self.crc_extra <= 255:
                raise DefinitionError('message %s: bad crc_extra %s' % (self.name, declared))
        self.lname = self.name.lower()
        self.target_system = next((f for f in self.fields if f.name == 'target_system' and not f.array_length), None)
        self.target_component = next((f for f in self.fields if f.name == 'target_component' and not f.array_length), None)


class Enum:
    def __init__(self, el):
        self.name = el.get('name')
        self.bitmask = el.get('bitmask') == 'true'
        self.entries = []
        value = 0
        for e in el.findall('entry'):
            v = e.get('value')
            if v is not None:
                value = int(v, 0)
            self.entries.append((e.get('name'), value))
            value += 1


def load(path, seen, messages, enums, order, version):
    path = os.path.abspath(path)
    if path in seen:
        return
    seen.add(path)
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        raise DefinitionError('%s: %s' % (path, e))
    for inc in root.findall('include'):
        load(os.path.join(os.path.dirname(path), inc.text.strip()), seen, messages, enums, order, version)
    v = root.find('version')
    if v is not None and version[0] is None:
        version[0] = int(v.text)
    base = os.path.basename(path)
    for el in root.findall('enums/enum'):
        en = Enum(el)
        if en.name in enums:
            # a later file may extend an enum with further entries
            known = {n for n, _ in enums[en.name].entries}
            enums[en.name].entries += [x for x in en.entries if x[0] not in known]
        else:
            enums[en.name] = en
            order.append(en.name)
    for el in root.findall('messages/message'):
        m = Message(el, base)
        if m.id in messages:
            raise DefinitionError('message id %d defined twice (%s, %s)' % (m.id, messages[m.id].name, m.name))
        messages[m.id] = m


def write(path, text, written):
    written.append(path)
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + '.tmp'
    with open(tmp, 'w') as f:
        f.write(text)
    os.replace(tmp, path)


def cparam(f):
    if f.array_length:
        return 'const %s *%s' % (f.ctype, f.name)
    return '%s %s' % (f.ctype, f.name)


def message_header(m, dialect):
    U = m.name
    L = m.lname
    out = []
    w = out.append
    w('/* Generated from the %s dialect definitions. Do not edit. */' % dialect)
    w('#pragma once')
    w('')
    w('#define MAVLINK_MSG_ID_%s %d' % (U, m.id))
    w('')
    w('MAVPACKED(')
    w('typedef struct __mavlink_%s_t {' % L)
    for f in m.wire:
        if f.array_length:
            w('    %s %s[%d];' % (f.ctype, f.name, f.array_length))
        else:
            w('    %s %s;' % (f.ctype, f.name))
    w('}) mavlink_%s_t;' % L)
    w('')
    w('#define MAVLINK_MSG_ID_%s_LEN %d' % (U, m.length))
    w('#define MAVLINK_MSG_ID_%s_MIN_LEN %d' % (U, m.min_length))
    w('#define MAVLINK_MSG_ID_%d_LEN %d' % (m.id, m.length))
    w('#define MAVLINK_MSG_ID_%d_MIN_LEN %d' % (m.id, m.min_length))
    w('#define MAVLINK_MSG_ID_%s_CRC %d' % (U, m.crc_extra))
    w('#define MAVLINK_MSG_ID_%d_CRC %d' % (m.id, m.crc_extra))
    for f in m.wire:
        if f.array_length:
            w('#define MAVLINK_MSG_%s_FIELD_%s_LEN %d' % (U, f.name.upper(), f.array_length))
    w('')
    w('#ifdef __cplusplus')
    w('static_assert(sizeof(mavlink_%s_t) == %d, "mavlink_%s_t layout");' % (L, m.length, L))
    w('#endif')
    w('')
    params = [f for f in m.fields if not f.is_version]

    def fill(into):
        lines = []
        lines.append('    char buf[MAVLINK_MSG_ID_%s_LEN];' % U)
        lines.append('    memset(buf, 0, sizeof(buf));')
        for f in m.wire:
            if f.is_version:
                lines.append('    _mav_put_uint8_t(buf, %d, %d);' % (f.wire_offset, VERSION[0]))
            elif f.array_length and f.type == 'char':
                lines.append('    _mav_put_char_array(buf, %d, %s, %d);' % (f.wire_offset, f.name, f.array_length))
            elif f.array_length:
                lines.append('    _mav_put_array(buf, %d, %s, %d);' % (f.wire_offset, f.name, f.wire_length))
            else:
                lines.append('    _mav_put_%s(buf, %d, %s);' % (f.type, f.wire_offset, f.name))
        lines.append('    memcpy(_MAV_PAYLOAD_NON_CONST(%s), buf, MAVLINK_MSG_ID_%s_LEN);' % (into, U))
        lines.append('    %s->msgid = MAVLINK_MSG_ID_%s;' % (into, U))
        return lines

    plist = ''.join(',\n        ' + cparam(f) for f in params)
    w('/** Packs a %s message for channel 0. Returns the length of the frame. */' % U)
    w('static inline uint16_t mavlink_msg_%s_pack(uint8_t system_id, uint8_t component_id, mavlink_message_t *msg%s)' % (L, plist))
    w('{')
    out.extend(fill('msg'))
    w('    return mavlink_finalize_message(msg, system_id, component_id, MAVLINK_MSG_ID_%s_MIN_LEN, MAVLINK_MSG_ID_%s_LEN, MAVLINK_MSG_ID_%s_CRC);' % (U, U, U))
    w('}')
    w('')
    w('/** Packs a %s message for the given channel (its sequence and framing). */' % U)
    w('static inline uint16_t mavlink_msg_%s_pack_chan(uint8_t system_id, uint8_t component_id, uint8_t chan, mavlink_message_t *msg%s)' % (L, plist))
    w('{')
    out.extend(fill('msg'))
    w('    return mavlink_finalize_message_chan(msg, system_id, component_id, chan, MAVLINK_MSG_ID_%s_MIN_LEN, MAVLINK_MSG_ID_%s_LEN, MAVLINK_MSG_ID_%s_CRC);' % (U, U, U))
    w('}')
    w('')
    ver = next((f for f in m.wire if f.is_version), None)
    for chan in (False, True):
        w('static inline uint16_t mavlink_msg_%s_encode%s(uint8_t system_id, uint8_t component_id, %smavlink_message_t *msg, const mavlink_%s_t *%s)'
          % (L, '_chan' if chan else '', 'uint8_t chan, ' if chan else '', L, L))
        w('{')
        w('    memcpy(_MAV_PAYLOAD_NON_CONST(msg), %s, MAVLINK_MSG_ID_%s_LEN);' % (L, U))
        if ver:
            w('    _mav_put_uint8_t(_MAV_PAYLOAD_NON_CONST(msg), %d, %d);' % (ver.wire_offset, VERSION[0]))
        w('    msg->msgid = MAVLINK_MSG_ID_%s;' % U)
        if chan:
            w('    return mavlink_finalize_message_chan(msg, system_id, component_id, chan, MAVLINK_MSG_ID_%s_MIN_LEN, MAVLINK_MSG_ID_%s_LEN, MAVLINK_MSG_ID_%s_CRC);' % (U, U, U))
        else:
            w('    return mavlink_finalize_message(msg, system_id, component_id, MAVLINK_MSG_ID_%s_MIN_LEN, MAVLINK_MSG_ID_%s_LEN, MAVLINK_MSG_ID_%s_CRC);' % (U, U, U))
        w('}')
        w('')
    for f in m.fields:
        if f.array_length:
            w('static inline uint16_t mavlink_msg_%s_get_%s(const mavlink_message_t *msg, %s *%s)' % (L, f.name, f.ctype, f.name))
            w('{')
            w('    return _MAV_RETURN_%s_array(msg, %s, %d, %d);' % (f.type, f.name, f.array_length, f.wire_offset))
            w('}')
        else:
            w('static inline %s mavlink_msg_%s_get_%s(const mavlink_message_t *msg)' % (f.ctype, L, f.name))
            w('{')
            w('    return _MAV_RETURN_%s(msg, %d);' % (f.type, f.wire_offset))
            w('}')
        w('')
    w('/** Decodes a %s message; payload bytes missing from a shortened frame read as zero. */' % U)
    w('static inline void mavlink_msg_%s_decode(const mavlink_message_t *msg, mavlink_%s_t *%s)' % (L, L, L))
    w('{')
    w('    uint8_t len = msg->len < MAVLINK_MSG_ID_%s_LEN ? msg->len : MAVLINK_MSG_ID_%s_LEN;' % (U, U))
    w('    memset(%s, 0, MAVLINK_MSG_ID_%s_LEN);' % (L, U))
    w('    memcpy(%s, _MAV_PAYLOAD(msg), len);' % L)
    w('}')
    w('')
    return '\n'.join(out)


VERSION = [None]


def tables_header(msgs, dialect):
    out = []
    w = out.append
    w('/* Generated from the %s dialect definitions. Do not edit. */' % dialect)
    w('#pragma once')
    w('')
    w('#define MAVLINK_MESSAGE_COUNT %d' % len(msgs))
    w('')
    w('/* {msgid, crc_extra, min_len, max_len, flags, target_system_ofs, target_component_ofs}, sorted by id */')
    w('#define MAVLINK_MESSAGE_CRCS { \\')
    rows = []
    for m in msgs:
        flags = 0
        ts = tc = 0
        if m.target_system:
            flags |= 1
            ts = m.target_system.wire_offset
        if m.target_component:
            flags |= 2
            tc = m.target_component.wire_offset
        rows.append('    {%d, %d, %d, %d, %d, %d, %d}' % (m.id, m.crc_extra, m.min_length, m.length, flags, ts, tc))
    w(', \\\n'.join(rows) + ' }')
    w('')
    w('#define MAVLINK_MESSAGE_NAMES { \\')
    w(', \\\n'.join('    { "%s", %d }' % (m.name, m.id) for m in sorted(msgs, key=lambda m: m.name)) + ' }')
    w('')
    crc_table = []
    for i in range(256):
        crc_table.append(x25(bytes([i]), 0))
    # slice-by-8 tables: table k gives the checksum effect of a byte followed by k zero bytes
    tables = [crc_table]
    for k in range(1, 8):
        prev = tables[-1]
        tables.append([(prev[i] >> 8) ^ crc_table[prev[i] & 0xFF] for i in range(256)])
    w('#define MAVLINK_CRC_TABLE { \\')
    w(', \\\n'.join('    ' + ', '.join('0x%04x' % v for v in crc_table[r:r + 8]) for r in range(0, 256, 8)) + ' }')
    w('')
    w('#define MAVLINK_CRC_TABLES8 { \\')
    rows = []
    for t in tables:
        rows.append('    { ' + ', '.join('0x%04x' % v for v in t) + ' }')
    w(', \\\n'.join(rows) + ' }')
    w('')
    # direct index of the entries of low message ids (the common case when parsing)
    index = [0] * 512
    for n, m in enumerate(msgs):
        if m.id < 512:
            index[m.id] = n + 1
    w('#define MAVLINK_MSG_ENTRY_INDEX_LIMIT 512')
    w('/* entry position + 1 of message ids below the limit, 0 when unknown */')
    w('#define MAVLINK_MSG_ENTRY_INDEX { \\')
    w(', \\\n'.join('    ' + ', '.join(str(v) for v in index[r:r + 32]) for r in range(0, 512, 32)) + ' }')
    w('')
    w('/* Message information: per message its name and its fields in wire order. */')
    w('MAVLINK_HELPER const mavlink_message_info_t *mavlink_message_info_table(unsigned *count)')
    w('{')
    for m in msgs:
        w('    static const mavlink_field_info_t fields_%d[] = {' % m.id)
        for f in m.wire:
            pf = '"%s"' % f.print_format if f.print_format else 'NULL'
            w('        { "%s", %s, %s, %d, %d, %d },' % (f.name, pf, f.mtype, f.array_length, f.wire_offset, f.wire_offset))
        w('    };')
    w('    static const mavlink_message_info_t table[] = {')
    for m in msgs:
        w('        { %d, "%s", %d, fields_%d },' % (m.id, m.name, len(m.wire), m.id))
    w('    };')
    w('    if (count) *count = (unsigned)(sizeof(table) / sizeof(table[0]));')
    w('    return table;')
    w('}')
    w('')
    return '\n'.join(out)


def dialect_header(msgs, enums, order, dialect):
    out = []
    w = out.append
    w('/* Generated from the %s dialect definitions. Do not edit. */' % dialect)
    w('#pragma once')
    w('')
    w('#ifndef MAVLINK_H')
    w('#error "include <mavlink.h> or <%s/mavlink.h> instead"' % dialect)
    w('#endif')
    w('')
    w('#define MAVLINK_VERSION %d' % VERSION[0])
    w('')
    for name in order:
        en = enums[name]
        w('#ifndef HAVE_ENUM_%s' % name)
        w('#define HAVE_ENUM_%s' % name)
        w('typedef enum %s {' % name)
        end = 0
        for n, v in en.entries:
            w('    %s = %d,' % (n, v))
            end = max(end, v + 1)
        w('    %s_ENUM_END = %d' % (name, end))
        w('} %s;' % name)
        w('#endif')
        w('')
    for m in msgs:
        w('#include "./mavlink_msg_%s.h"' % m.lname)
    w('')
    return '\n'.join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--output', required=True)
    ap.add_argument('--stamp')
    ap.add_argument('xml')
    a = ap.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    messages, enums, order = {}, {}, []
    version = [None]
    try:
        load(a.xml, set(), messages, enums, order, version)
    except DefinitionError as e:
        print('mavgen: %s' % e, file=sys.stderr)
        return 1
    names = [m.name for m in messages.values()]
    if len(set(names)) != len(names):
        print('mavgen: duplicate message names', file=sys.stderr)
        return 1
    VERSION[0] = version[0] if version[0] is not None else 3
    dialect = os.path.splitext(os.path.basename(a.xml))[0]
    msgs = [messages[k] for k in sorted(messages)]
    outdir = os.path.abspath(a.output)
    written = []
    for static in ('mavlink_types.h', 'mavlink_helpers.h'):
        with open(os.path.join(here, static)) as f:
            write(os.path.join(outdir, static), f.read(), written)
    write(os.path.join(outdir, 'mavlink.h'),
          '/* Generated. Do not edit. */\n#pragma once\n#include "%s/mavlink.h"\n' % dialect, written)
    write(os.path.join(outdir, dialect, 'mavlink.h'),
          '/* Generated. Do not edit. */\n#pragma once\n#ifndef MAVLINK_H\n#define MAVLINK_H\n'
          '#define MAVLINK_DIALECT_NAME "%s"\n'
          '#include "../mavlink_types.h"\n#include "./mavlink_tables.h"\n#include "../mavlink_helpers.h"\n'
          '#include "./%s.h"\n#endif\n' % (dialect, dialect), written)
    write(os.path.join(outdir, dialect, 'mavlink_tables.h'), tables_header(msgs, dialect), written)
    write(os.path.join(outdir, dialect, dialect + '.h'), dialect_header(msgs, enums, order, dialect), written)
    for m in msgs:
        write(os.path.join(outdir, dialect, 'mavlink_msg_%s.h' % m.lname), message_header(m, dialect), written)
    defs = {
        'version': VERSION[0],
        'messages': [{
            'id': m.id, 'name': m.name, 'crc_extra': m.crc_extra, 'min_length': m.min_length,
            'length': m.length, 'source': m.source,
            'fields': [{'name': f.name, 'type': f.type, 'array_length': f.array_length,
                        'offset': f.wire_offset, 'extension': f.extension} for f in m.wire],
            'declared': [f.name for f in m.fields],
        } for m in msgs],
        'enums': {n: {'bitmask': enums[n].bitmask, 'entries': enums[n].entries} for n in order},
    }
    write(os.path.join(outdir, dialect, 'definitions.json'), json.dumps(defs, indent=1) + '\n', written)
    if a.stamp:
        with open(a.stamp, 'w') as f:
            f.write('\n'.join(written) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
