"""Writes the sprite and BMF golden files of the SPR/BMF tests with struct, independently of the C++
writers, into the folder given as the only argument.

  spr_plain.spr    2 frames 16 x 8, delays 40 and 50, no trailer (1,805 bytes)
  spr_transp.spr   the same with the trailer "TRANSP" 0 (1,812 bytes)
  spr_region.spr   one frame: the 10 x 4 region at left 3, top 2 of a 20 x 10 frame
  bmf_font.bmf     the 7 x 5 font image of the tests (two glyphs, separator index 9) as the writer saves it
  bmf_gaps.bmf     records for codes 32, 33 (w 3), 35 (w 4) and 36 (y offset 2, height 9), line height 8
"""
import struct
import sys

out = sys.argv[1]


def palette(i):
    return (i, 255 - i, i // 2)


def spr(frames, width, height, pixel, delays, trailer=None):
    data = b"SPR" + struct.pack("<HHH", frames, width, height)
    for f in range(frames):
        data += struct.pack("<H", delays[f])
        for i in range(256):
            data += bytes(palette(i))
        for y in range(height):
            data += bytes(pixel(f, x, y) for x in range(width))
    if trailer is not None:
        data += b"TRANSP" + bytes([trailer])
    return data


def write(name, data):
    with open(out + "/" + name, "wb") as f:
        f.write(data)


plain = lambda f, x, y: (x + 16 * y + f) & 0xFF
write("spr_plain.spr", spr(2, 16, 8, plain, [40, 50]))
write("spr_transp.spr", spr(2, 16, 8, plain, [40, 50], 0))
write("spr_region.spr", spr(1, 10, 4, lambda f, x, y: ((x + 3) * 7 + (y + 2) * 3) & 0xFF, [40]))

# The font image: row 0 is 9 0 0 9 0 0 9; glyph pixels (x + y) % 9 below it.
font_rows = [[9, 0, 0, 9, 0, 0, 9]] + [[(x + y) % 9 if x % 3 else 0 for x in range(7)] for y in range(1, 5)]
used = sorted({p for row in font_rows for p in row})
header = bytes([0xE1, 0xE6, 0xD5, 0x1A, 0x11, 4, 4, 0, 0, 4, len(used), max(used), 0, 0, 0, 0, 63])


def font_palette(i):
    return (252, 252, 252) if i == 9 else ((4 * i) & 0xFC, (200 - 3 * i) & 0xFC, (8 * i) & 0xFC)


body = b"".join(bytes(c // 4 for c in font_palette(i)) for i in range(1, 64)) + b"\0" + struct.pack("<H", 2)
for k, left in enumerate((1, 4)):
    body += bytes([33 + k, 2, 4, 0, 0, 2])
    body += bytes(font_rows[y][x] for y in range(1, 5) for x in range(left, left + 2))
write("bmf_font.bmf", header + body)

gaps = bytes([0xE1, 0xE6, 0xD5, 0x1A, 0x11, 8, 8, 0, 0, 8, 3, 3, 0, 0, 0, 0, 3]) + bytes([63, 63, 63, 10, 20, 30, 1, 2, 3])
gaps += bytes([5]) + b"title" + struct.pack("<H", 4)
gaps += bytes([32, 2, 2, 0, 0, 2]) + bytes([1] * 4)
gaps += bytes([33, 3, 1, 0, 0, 3]) + bytes([2, 2, 2])
gaps += bytes([35, 4, 1, 0, 0, 4]) + bytes([3, 3, 3, 3])
gaps += bytes([36, 1, 9, 0, 2, 1]) + bytes([2] * 9)
write("bmf_gaps.bmf", gaps)
