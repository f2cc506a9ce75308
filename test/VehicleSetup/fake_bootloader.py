#!/usr/bin/env python3
"""A PX4 autopilot bootloader or a SiK radio on one end of a serial line (a pty).

It keeps a flash memory, answers sync, device items, erase, multi-byte program and
read-back, the flash checksum and boot, and can be told to misbehave. Every command it
takes is written as one line to the --log file; on boot the flash is written to --dump.
"""

import argparse
import os
import select
import sys
import time
import zlib

INSYNC, OK, FAILED, INVALID, BAD_SILICON = 0x12, 0x10, 0x11, 0x13, 0x14
EOC = 0x20


def raw_crc(data, register=0):
    """The reflected CRC-32 register without the final inversion of zlib's value."""
    return (~zlib.crc32(data, (~register) & 0xFFFFFFFF)) & 0xFFFFFFFF


class Line:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        self.buffer = bytearray()

    def fill(self, timeout=None):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:
            chunk = b""
        if not chunk:
            time.sleep(0.01)
            return False
        self.buffer += chunk
        return True

    def take(self, count):
        while len(self.buffer) < count:
            self.fill()
        out = bytes(self.buffer[:count])
        del self.buffer[:count]
        return out

    def write(self, data):
        os.write(self.fd, bytes(data))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", required=True)
    parser.add_argument("--mode", choices=["px4", "radio", "radio-at"], default="px4")
    parser.add_argument("--board-id", type=int, default=9)
    parser.add_argument("--rev", type=int, default=5)
    parser.add_argument("--flash", type=int, default=1032192)
    parser.add_argument("--fault", default="none")
    parser.add_argument("--log")
    parser.add_argument("--dump")
    args = parser.parse_args()

    line = Line(args.port)
    log = open(args.log, "a", buffering=1) if args.log else None

    def note(text):
        if log:
            log.write(text + "\n")

    radio = args.mode != "px4"
    memory = bytearray(b"\xff" * (65536 if radio else args.flash))
    program_at = 0
    read_at = 0
    in_command_mode = args.mode == "radio-at"
    note("READY")

    def status(code=OK):
        if args.fault == "split-status":
            line.write([INSYNC])
            time.sleep(1.5)
            line.write([code])
        else:
            line.write([INSYNC, code])

    while True:
        if in_command_mode:
            # The radio's AT command interface: "+++" and then "AT&UPDATE".
            line.fill()
            text = bytes(line.buffer)
            if b"+++" in text:
                del line.buffer[:]
                note("AT +++")
                line.write(b"ERROR\r\n" if args.fault == "no-ok" else b"OK\r\n")
            elif b"AT&UPDATE\r\n" in text:
                del line.buffer[:]
                note("AT&UPDATE")
                line.write(b"AT&UPDATE\r\n")
                in_command_mode = False
            continue

        cmd = line.take(1)[0]
        if args.fault == "silence":
            note("IGNORED 0x%02x" % cmd)
            continue

        if cmd == 0x21:
            line.take(1)
            note("SYNC")
            status(INVALID if args.fault == "invalid" else BAD_SILICON if args.fault == "bad-silicon" else OK)
        elif cmd == 0x22:
            if radio:
                line.take(1)
                note("GET_DEVICE")
                line.write([args.board_id & 0xFF, 0x01])
            else:
                item = line.take(2)[0]
                note("GET_DEVICE %d" % item)
                value = {1: args.rev, 2: args.board_id, 4: args.flash}.get(item, 0)
                line.write(value.to_bytes(4, "little"))
            status()
        elif cmd == 0x23:
            line.take(1)
            note("ERASE")
            if args.fault == "erase-fail":
                status(FAILED)
                continue
            memory[:] = b"\xff" * len(memory)
            program_at = 0
            read_at = 0
            status()
        elif cmd == 0x24:
            if radio:
                lo, hi, _ = line.take(3)
                program_at = read_at = lo | (hi << 8)
                note("LOAD_ADDRESS 0x%04x" % program_at)
            else:
                line.take(1)
                read_at = 0
                note("LOAD_ADDRESS")
            status()
        elif cmd == 0x27:
            count = line.take(1)[0]
            data = line.take(count)
            line.take(1)
            note("PROG %d" % count)
            if args.fault == "program-fail" or program_at + count > len(memory):
                status(FAILED)
                continue
            memory[program_at:program_at + count] = data
            program_at += count
            status()
        elif cmd == 0x28:
            count = line.take(1)[0]
            line.take(1)
            note("READ %d" % count)
            data = bytearray(memory[read_at:read_at + count])
            if args.fault == "bad-readback" and data:
                data[-1] ^= 0xFF
            line.write(data)
            read_at += count
            status()
        elif cmd == 0x29:
            line.take(1)
            note("CRC")
            crc = raw_crc(bytes(memory))
            if args.fault == "bad-crc":
                crc ^= 0x1
            line.write(crc.to_bytes(4, "little"))
            status()
        elif cmd == 0x30:
            line.take(1)
            if args.dump:
                # Written whole before the boot is told, so a reader of the log finds it.
                with open(args.dump + ".part", "wb") as dump:
                    dump.write(memory)
                os.replace(args.dump + ".part", args.dump)
            note("BOOT")
            if args.mode == "radio-at":
                in_command_mode = True
        else:
            note("UNKNOWN 0x%02x" % cmd)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
