#!/usr/bin/env python3
"""Converts the probe's 24-bit BMP pictures into small PNG files: an indexed
image where the picture has at most 256 colours (dialogs have a few dozen),
else RGB. Standard library only.

A picture of one colour is refused (status 1): the window was off the screen,
or not drawn at all.

Usage: bmp2png.py IN.bmp OUT.png"""
import struct
import sys
import zlib


def read_bmp(path):
    data = open(path, 'rb').read()
    if data[:2] != b'BM':
        raise ValueError('%s: not a BMP file' % path)
    offset = struct.unpack_from('<I', data, 10)[0]
    _, width, height, _, bits, compression = struct.unpack_from('<IiiHHI', data, 14)
    if bits != 24 or compression != 0:
        raise ValueError('%s: not an uncompressed 24-bit BMP' % path)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = y if height < 0 else abs(height) - 1 - y
        row = data[offset + src * stride: offset + src * stride + width * 3]
        # BGR to RGB
        rows.append(bytes(row[i + c] for i in range(0, len(row), 3) for c in (2, 1, 0)))
    return width, abs(height), rows


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def png(width, height, rows):
    colours = {}
    for row in rows:
        for i in range(0, len(row), 3):
            colours.setdefault(row[i:i + 3], len(colours))
            if len(colours) > 256:
                break
    if len(colours) <= 256:
        depth = 1 if len(colours) <= 2 else 2 if len(colours) <= 4 else 4 if len(colours) <= 16 else 8
        per_byte = 8 // depth
        raw = bytearray()
        for row in rows:
            indices = [colours[row[i:i + 3]] for i in range(0, len(row), 3)]
            raw.append(0)
            for i in range(0, width, per_byte):
                byte = 0
                for j, v in enumerate(indices[i:i + per_byte]):
                    byte |= v << (8 - depth * (j + 1))
                raw.append(byte)
        header = struct.pack('>IIBBBBB', width, height, depth, 3, 0, 0, 0)
        palette = b''.join(sorted(colours, key=colours.get))
        body = chunk(b'IHDR', header) + chunk(b'PLTE', palette)
    else:
        raw = bytearray()
        for row in rows:
            raw.append(0)
            raw += row
        body = chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    return (b'\x89PNG\r\n\x1a\n' + body + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) +
            chunk(b'IEND', b''))


def main(src, dst):
    width, height, rows = read_bmp(src)
    if len(set(rows)) == 1 and len({rows[0][i:i + 3] for i in range(0, len(rows[0]), 3)}) == 1:
        sys.stderr.write('%s: a picture of one colour: the window is off the screen or not drawn\n'
                         % src)
        return 1
    with open(dst, 'wb') as f:
        f.write(png(width, height, rows))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
