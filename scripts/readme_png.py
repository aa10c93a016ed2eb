#!/usr/bin/env python3
"""PNG files of hopmon's screenshots (8-bit RGB, not interlaced), read with Python's zlib.

  readme_png.py recompress IN OUT   IN's pixels in a zlib-compressed PNG, OUT
  readme_png.py compare A B         exit 0 when A and B decode to the same pixels, else say where
                                    they differ and exit 1
"""
import struct
import sys
import zlib


def chunks(data):
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def decode(path):
    """(width, height, rows of width * 3 bytes) of an 8-bit RGB PNG file"""
    data = open(path, 'rb').read()
    parts = list(chunks(data))
    width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', dict(parts)[b'IHDR'])
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError(f'{path}: not an 8-bit RGB image without interlace')
    raw = zlib.decompress(b''.join(body for kind, body in parts if kind == b'IDAT'))
    stride, bpp = width * 3, 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = row[x - bpp] if x >= bpp else 0
            b = previous[x]
            c = previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise ValueError(f'{path}: row {y} has the filter type {kind}')
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def recompress(source, target):
    width, height, rows = decode(source)
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    raw = b''.join(b'\0' + row for row in rows)
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
           + chunk(b'IEND', b''))
    open(target, 'wb').write(png)


def compare(first, second):
    w1, h1, rows1 = decode(first)
    w2, h2, rows2 = decode(second)
    if (w1, h1) != (w2, h2):
        print(f'{first} is {w1}x{h1}, {second} is {w2}x{h2}')
        return 1
    differing = [(x, y) for y in range(h1) if rows1[y] != rows2[y]
                 for x in range(w1) if rows1[y][3 * x:3 * x + 3] != rows2[y][3 * x:3 * x + 3]]
    if not differing:
        return 0
    xs, ys = [x for x, _ in differing], [y for _, y in differing]
    print(f'{len(differing)} pixels differ, within x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)}')
    return 1


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'recompress':
        recompress(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == 'compare':
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
