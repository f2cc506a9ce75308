#!/usr/bin/env python3
"""A u-blox receiver run as an RTK base, on one end of a pty pair.

It confirms configuration commands (UBX class 0x06) with ACK-ACK, records
every command it is sent (one JSON line each: class, id, payload in hex), and
once its base mode is set (CFG-TMODE3) reports every 200 ms: NAV-PVT, NAV-SVIN
(survey-in progress) and an RTCM 3 message 1005 (station position).
"""
import argparse
import json
import math
import os
import select
import struct
import sys
import termios
import time
import tty

LAT, LON, HEIGHT = 47.3977421, 8.5455941, 540.25


def ubx(cls, mid, payload):
    body = bytes([cls, mid]) + struct.pack('<H', len(payload)) + payload
    a = b = 0
    for byte in body:
        a = (a + byte) & 0xFF
        b = (b + a) & 0xFF
    return b'\xb5\x62' + body + bytes([a, b])


def crc24q(data):
    crc = 0
    for byte in data:
        crc ^= byte << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


def rtcm(msg_type, payload_len, seed):
    payload = bytearray((seed + i * 7) & 0xFF for i in range(payload_len))
    payload[0] = (msg_type >> 4) & 0xFF
    payload[1] = ((msg_type & 0x0F) << 4) | (payload[1] & 0x0F)
    frame = bytes([0xD3, (payload_len >> 8) & 0x03, payload_len & 0xFF]) + bytes(payload)
    return frame + struct.pack('>I', crc24q(frame))[1:]


def ecef(lat, lon, h):
    a = 6378137.0
    f = 1 / 298.257223563
    e2 = f * (2 - f)
    phi, lam = math.radians(lat), math.radians(lon)
    n = a / math.sqrt(1 - e2 * math.sin(phi) ** 2)
    return ((n + h) * math.cos(phi) * math.cos(lam), (n + h) * math.cos(phi) * math.sin(lam),
            (n * (1 - e2) + h) * math.sin(phi))


def nav_pvt():
    p = bytearray(92)
    p[20] = 3     # 3D fix
    p[23] = 14    # satellites
    struct.pack_into('<iiii', p, 24, int(LON * 1e7), int(LAT * 1e7), int(HEIGHT * 1000), int(488.0 * 1000))
    return ubx(0x01, 0x07, bytes(p))


def nav_svin(duration, accuracy_01mm, valid, active):
    x, y, z = ecef(LAT, LON, HEIGHT)
    cm = [int(v * 100) for v in (x, y, z)]
    hp = [int(round((v * 100 - c) * 100)) for v, c in zip((x, y, z), cm)]
    p = bytearray(40)
    struct.pack_into('<I', p, 8, duration)
    struct.pack_into('<iii', p, 12, *cm)
    struct.pack_into('<bbb', p, 24, *hp)
    struct.pack_into('<II', p, 28, accuracy_01mm, duration)
    p[36] = 1 if valid else 0
    p[37] = 1 if active else 0
    return ubx(0x01, 0x3B, bytes(p))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('device')
    parser.add_argument('log')
    parser.add_argument('--refuse-tmode3', type=int, default=0, help='answer the first N CFG-TMODE3 with ACK-NAK')
    parser.add_argument('--silent-after', type=float, default=0, help='stop reporting N s after the first base set-up')
    parser.add_argument('--deaf-for', type=float, default=0,
                        help='record but answer no command during the first N s (a receiver still starting up)')
    args = parser.parse_args()
    started = time.monotonic()

    fd = os.open(args.device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    log = open(args.log, 'a', buffering=1)
    buffer = b''
    base_set_at = None
    silenced = False
    refused = 0
    tick = 0
    last_report = 0.0
    while True:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                return
            buffer += data
            while True:
                start = buffer.find(b'\xb5\x62')
                if start < 0 or len(buffer) - start < 8:
                    break
                length = struct.unpack_from('<H', buffer, start + 4)[0]
                if len(buffer) - start < 8 + length:
                    break
                cls, mid = buffer[start + 2], buffer[start + 3]
                payload = buffer[start + 6:start + 6 + length]
                buffer = buffer[start + 8 + length:]
                log.write(json.dumps({'class': cls, 'id': mid, 'payload': payload.hex()}) + '\n')
                if cls != 0x06 or time.monotonic() - started < args.deaf_for:
                    continue
                if cls == 0x06 and mid == 0x71 and refused < args.refuse_tmode3:
                    refused += 1
                    os.write(fd, ubx(0x05, 0x00, bytes([cls, mid])))
                    continue
                os.write(fd, ubx(0x05, 0x01, bytes([cls, mid])))
                if mid == 0x71:
                    base_set_at = time.monotonic()
                    silenced = False
        now = time.monotonic()
        if base_set_at is not None and args.silent_after and now - base_set_at > args.silent_after:
            silenced = True
        if base_set_at is not None and not silenced and now - last_report >= 0.2:
            last_report = now
            tick += 1
            duration = tick // 5
            valid = duration >= 2
            os.write(fd, nav_pvt() + nav_svin(duration, max(15000, 60000 - tick * 2500), valid, not valid)
                     + rtcm(1005, 19, tick))


if __name__ == '__main__':
    sys.exit(main())
