#!/usr/bin/env python3
"""Draws the radio calibration help pictures: a two-stick transmitter seen from the front
with each stick where the calibration step asks for it, for transmitter modes 1 and 2.

Mode 1: left stick pitch (up/down) and yaw (left/right), right stick throttle and roll.
Mode 2: left stick throttle and yaw, right stick pitch and roll.
Writes resources/calibration/mode{1,2}/radio*.png.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "calibration")
W, H = 240, 140
BODY = (70, 70, 78, 255)
EDGE = (230, 230, 230, 255)
STICK = (255, 190, 40, 255)
DIM = (140, 140, 150, 255)


class Canvas:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * W for _ in range(H)]

    def fill(self, inside, c, box=(0, 0, W, H)):
        x0, y0, x1, y1 = (max(0, int(box[0])), max(0, int(box[1])), min(W, int(box[2]) + 1), min(H, int(box[3]) + 1))
        for y in range(y0, y1):
            row = self.px[y]
            for x in range(x0, x1):
                if inside(x + 0.5, y + 0.5):
                    row[x] = c

    def rect(self, x0, y0, x1, y1, c):
        self.fill(lambda x, y: True, c, (x0, y0, x1, y1))

    def frame(self, x0, y0, x1, y1, t, c):
        self.fill(lambda x, y: not (x0 + t <= x <= x1 - t and y0 + t <= y <= y1 - t), c, (x0, y0, x1, y1))

    def disc(self, cx, cy, r, c):
        self.fill(lambda x, y: math.hypot(x - cx, y - cy) <= r, c, (cx - r, cy - r, cx + r, cy + r))

    def line(self, ax, ay, bx, by, t, c):
        dx, dy = bx - ax, by - ay
        n = dx * dx + dy * dy or 1.0
        def inside(x, y):
            k = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / n))
            return math.hypot(x - ax - k * dx, y - ay - k * dy) <= t / 2
        self.fill(inside, c, (min(ax, bx) - t, min(ay, by) - t, max(ax, bx) + t, max(ay, by) + t))

    def save(self, path):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)
        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        with open(path, "wb") as fh:
            fh.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Stick positions: (x, y) each in -1..1, y = 1 up. Throttle "low" is y = -1.
def draw(path, left, right, switches=False):
    c = Canvas()
    c.rect(8, 24, W - 8, H - 6, BODY)
    c.frame(8, 24, W - 8, H - 6, 2, EDGE)
    c.rect(W // 2 - 2, 4, W // 2 + 2, 24, DIM)  # antenna
    for sx in (40, W - 40):  # switches on the shoulders
        c.rect(sx - 3, 14, sx + 3, 26, STICK if switches else DIM)
        if switches:
            for d in (-1, 1):
                c.line(sx, 10, sx + d * 12, 10, 2, STICK)
                c.line(sx + d * 12, 10, sx + d * 8, 6, 2, STICK)
                c.line(sx + d * 12, 10, sx + d * 8, 14, 2, STICK)
    for cx, pos in ((68, left), (W - 68, right)):
        cy, half = 82, 38
        c.frame(cx - half, cy - half, cx + half, cy + half, 2, EDGE)
        c.line(cx - half + 6, cy, cx + half - 6, cy, 1, DIM)
        c.line(cx, cy - half + 6, cx, cy + half - 6, 1, DIM)
        c.disc(cx, cy, 4, DIM)
        px, py = cx + pos[0] * (half - 10), cy - pos[1] * (half - 10)
        c.line(cx, cy, px, py, 4, STICK)
        c.disc(px, py, 8, STICK)
    c.save(path)


# Each step: (throttle y, yaw x, roll x, pitch y), the other sticks where the step leaves them.
STEPS = {
    "radioCenter.png": (0, 0, 0, 0),
    "radioHome.png": (-1, 0, 0, 0),
    "radioThrottleUp.png": (1, 0, 0, 0),
    "radioThrottleDown.png": (-1, 0, 0, 0),
    "radioYawRight.png": (-1, 1, 0, 0),
    "radioYawLeft.png": (-1, -1, 0, 0),
    "radioRollRight.png": (-1, 0, 1, 0),
    "radioRollLeft.png": (-1, 0, -1, 0),
    "radioPitchUp.png": (-1, 0, 0, 1),
    "radioPitchDown.png": (-1, 0, 0, -1),
    "radioSwitchMinMax.png": (-1, 0, 0, 0),
}


def main():
    for name, (thr, yaw, roll, pitch) in STEPS.items():
        sw = name == "radioSwitchMinMax.png"
        draw(os.path.join(OUT, "mode1", name), (yaw, pitch), (roll, thr), sw)
        draw(os.path.join(OUT, "mode2", name), (yaw, thr), (roll, pitch), sw)


if __name__ == "__main__":
    main()
