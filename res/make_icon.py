#!/usr/bin/env python3
"""Draws the launcher's icon: a capture-card lens on a blue tile, 32x32 and
16x16 in 16 colours. Run it to regenerate res/Setup.ico."""
import struct
import sys

# The standard 16-colour palette, as BGRA quads.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, GREY, BLUE, AQUA, WHITE = 0, 4, 7, 8, 12, 14, 15


def draw(size):
    s = size / 32.0
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = (x + 0.5) / s, (y + 0.5) / s
            inside_tile = 2 <= cx <= 30 and 6 <= cy <= 27
            d2 = (cx - 15) ** 2 + (cy - 17) ** 2
            if not inside_tile:
                row.append(None)
            elif d2 <= 9:
                row.append(AQUA)
            elif d2 <= 30:
                row.append(BLACK)
            elif d2 <= 49:
                row.append(SILVER)
            elif 24 <= cx <= 28 and 8 <= cy <= 11:
                row.append(WHITE)
            elif cy <= 7.5 or cx <= 3 or cx >= 29 or cy >= 26:
                row.append(NAVY)
            else:
                row.append(BLUE)
        pixels.append(row)
    return pixels


def dib(size):
    pixels = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    xor_rows, and_rows = [], []
    for row in reversed(pixels):  # bottom-up
        nibbles = [0 if p is None else p for p in row]
        xor = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor_rows.append(xor + b'\0' * (-len(xor) % 4))
        bits = 0
        mask = bytearray()
        for i, p in enumerate(row):
            bits = (bits << 1) | (1 if p is None else 0)
            if i % 8 == 7:
                mask.append(bits)
                bits = 0
        and_rows.append(bytes(mask) + b'\0' * (-len(mask) % 4))
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def main(path):
    images = [dib(32), dib(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'Setup.ico')
