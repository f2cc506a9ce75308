#!/usr/bin/env python3
"""Draws the simple setup, vehicle and status icons kept in resources/images.

Run from anywhere; rewrites the files it owns. SVGs are written as text; the PNG icons are
rasterised here from a few filled shapes (no imaging library needed).
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
FG = (255, 255, 255, 255)


def svg(name, body, size=64):
    text = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '%s\n</svg>\n') % (size, size, size, size, body)
    with open(os.path.join(OUT, name), "w") as fh:
        fh.write(text)


class Canvas:
    def __init__(self, size=64):
        self.n = size
        self.px = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def put(self, x, y, c=FG):
        if 0 <= x < self.n and 0 <= y < self.n:
            self.px[y][x] = c

    def shape(self, inside):
        for y in range(self.n):
            for x in range(self.n):
                if inside(x + 0.5, y + 0.5):
                    self.put(x, y)

    def rect(self, x0, y0, x1, y1):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1)

    def ring(self, cx, cy, r0, r1):
        self.shape(lambda x, y: r0 <= math.hypot(x - cx, y - cy) <= r1)

    def disc(self, cx, cy, r):
        self.ring(cx, cy, 0, r)

    def save(self, name):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)
        def chunk(tag, data):
            return (struct.pack(">I", len(data)) + tag + data
                    + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.n, self.n, 8, 6, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(os.path.join(OUT, name), "wb") as fh:
            fh.write(png)


def arrow(fill, stroke):
    return ('<path d="M32 4 L56 58 L32 46 L8 58 Z" fill="%s" stroke="%s" stroke-width="3" '
            'stroke-linejoin="round"/>' % (fill, stroke))


def main():
    svg("vehicleArrowOpaque.svg", arrow("#ffffff", "#000000"))
    svg("vehicleArrowOutline.svg", arrow("none", "#ffffff"))
    svg("vehicleArrowGray.svg", arrow("#9a9a9a", "#000000"))
    svg("vehicleArrowPurple.svg", arrow("#8e44ad", "#000000"))
    svg("compassInstrumentArrow.svg",
        '<path d="M32 6 L44 40 L32 34 L20 40 Z" fill="#ffffff" stroke="#000000" stroke-width="2"/>')
    svg("wifi.svg",
        '<g fill="none" stroke="#ffffff" stroke-width="5" stroke-linecap="round">'
        '<path d="M8 26 A34 34 0 0 1 56 26"/><path d="M16 35 A22 22 0 0 1 48 35"/>'
        '<path d="M24 44 A11 11 0 0 1 40 44"/></g><circle cx="32" cy="53" r="4" fill="#ffffff"/>')
    svg("MotorComponentIcon.svg",
        '<g fill="none" stroke="#ffffff" stroke-width="4"><circle cx="32" cy="32" r="10"/>'
        '<path d="M32 22 C22 6 42 6 32 22 M32 42 C22 58 42 58 32 42"/></g>'
        '<circle cx="32" cy="32" r="3" fill="#ffffff"/>')
    svg("ads-b-icon.svg",
        '<path d="M32 6 L36 26 L58 36 L58 40 L36 34 L35 50 L42 56 L42 58 L32 55 L22 58 L22 56 '
        'L29 50 L28 34 L6 40 L6 36 L28 26 Z" fill="#ffffff"/>'
        '<g fill="none" stroke="#ffffff" stroke-width="2"><path d="M46 8 A12 12 0 0 1 56 18"/>'
        '<path d="M46 14 A6 6 0 0 1 50 18"/></g>')

    c = Canvas()  # camera: body, lens
    c.rect(6, 18, 58, 52); c.rect(22, 11, 40, 18)
    c.px = [[(0, 0, 0, 0) if math.hypot(x + .5 - 32, y + .5 - 35) < 12 else p
             for x, p in enumerate(row)] for y, row in enumerate(c.px)]
    c.disc(32, 35, 7)
    c.save("CameraComponentIcon.png")

    c = Canvas()  # firmware: chip with pins
    c.rect(16, 16, 48, 48)
    for i in range(4):
        o = 19 + i * 8
        c.rect(o, 8, o + 3, 15); c.rect(o, 49, o + 3, 56)
        c.rect(8, o, 15, o + 3); c.rect(49, o, 56, o + 3)
    c.save("FirmwareUpgradeIcon.png")

    c = Canvas()  # flight modes: three stacked switches
    for i, k in enumerate((0.25, 0.7, 0.45)):
        y = 12 + i * 18
        c.rect(8, y + 4, 56, y + 7); c.disc(8 + 48 * k, y + 5.5, 6)
    c.save("FlightModesComponentIcon.png")

    c = Canvas()  # power: battery
    c.rect(8, 20, 52, 46); c.rect(52, 27, 58, 39)
    c.px = [[(0, 0, 0, 0) if 12 <= x < 48 and 24 <= y < 42 else p
             for x, p in enumerate(row)] for y, row in enumerate(c.px)]
    c.rect(14, 26, 34, 40)
    c.save("PowerComponentIcon.png")

    c = Canvas()  # radio: transmitter with two sticks and an antenna
    c.rect(6, 26, 58, 56); c.rect(46, 6, 49, 26)
    c.px = [[(0, 0, 0, 0) if (math.hypot(x + .5 - 20, y + .5 - 41) < 9
                                or math.hypot(x + .5 - 44, y + .5 - 41) < 9) else p
             for x, p in enumerate(row)] for y, row in enumerate(c.px)]
    c.disc(20, 41, 3); c.disc(44, 41, 3)
    c.save("RadioComponentIcon.png")

    c = Canvas()  # CAN bus: two nodes on a line
    c.rect(4, 30, 60, 34); c.rect(10, 14, 26, 28); c.rect(38, 36, 54, 50)
    c.rect(17, 28, 19, 30); c.rect(45, 34, 47, 36)
    c.save("UavCanComponentIcon.png")

    c = Canvas(32)  # sub-menu button: three bars
    for y in (8, 15, 22):
        c.rect(5, y, 27, y + 3)
    c.save("subMenuButtonImage.png")


if __name__ == "__main__":
    main()
