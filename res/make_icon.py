#!/usr/bin/env python3
"""Draws the launcher's icon: a capture-card lens on a blue tile, in 32-bit
colour with an alpha channel at 16, 24, 32, 48 and 256 pixels, so that
Explorer and the taskbar find an image of their size at 100 to 200 % (the
256-pixel one PNG-compressed, as Vista and later read it; XP takes the small
ones). Run it to regenerate res/Setup.ico; it prints what each image costs."""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
# Each pixel is the mean of SAMPLES x SAMPLES points: smooth edges.
SAMPLES = 4

NAVY = (0, 40, 120)
BLUE = (30, 100, 210)
SILVER = (200, 205, 215)
BLACK = (20, 20, 28)
AQUA = (60, 200, 230)
WHITE = (255, 255, 255)


def colour_at(cx, cy):
    """The colour at a point of the 32-unit drawing, None outside it."""
    if not (2 <= cx <= 30 and 6 <= cy <= 27):
        return None
    d2 = (cx - 15) ** 2 + (cy - 17) ** 2
    if d2 <= 9:
        return AQUA
    if d2 <= 30:
        return BLACK
    if d2 <= 49:
        return SILVER
    if 24 <= cx <= 28 and 8 <= cy <= 11:
        return WHITE
    if cy <= 7.5 or cx <= 3 or cx >= 29 or cy >= 26:
        return NAVY
    return BLUE


def draw(size):
    """Rows top-down of (r, g, b, a)."""
    rows = []
    n = SAMPLES * SAMPLES
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((x + (sx + 0.5) / SAMPLES) * 32.0 / size,
                                  (y + (sy + 0.5) / SAMPLES) * 32.0 / size)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            row.append((r // a, g // a, b // a, 255 * a // n) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(size):
    """A 32-bit image with its mask, as icons of every system carry them."""
    rows = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(b''.join(struct.pack('<BBBB', b, g, r, a) for (r, g, b, a) in row)
                   for row in reversed(rows))
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray((size + 31) // 32 * 4)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def png(size):
    rows = draw(size)
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(path):
    images = [png(s) if s == 256 else dib(s) for s in SIZES]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        # 0 stands for 256 in the directory's byte.
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))
    for size, data in zip(SIZES, images):
        print('%3d px: %6d bytes%s' % (size, len(data), ' (PNG)' if size == 256 else ''))
    print('icon:   %6d bytes in %s (the group entry of %d bytes aside)' %
          (sum(len(d) for d in images), path, 6 + 14 * len(images)))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'Setup.ico')
