"""Makes IFF ANIM files with byte vertical deltas (method 5) for the IFF tests, and the pictures they
must decode to.

  make_iff_anim.py OUT WIDTH HEIGHT FRAMES PLANES INTERLEAVE [cmap] [loop] [xor] [raw]

  cmap  every later frame brings its own palette
  loop  two more frames repeat the first two, as players that loop expect
  xor   deltas are applied with exclusive or (bit 1 of the header's bits field)
  raw   the first frame's body is stored without compression

OUT.rgb receives the RGB bytes of every stored frame in order, OUT.delays their delays in 1/60 s.
"""
import struct
import sys


def chunk(name, data):
    pad = b"\0" if len(data) % 2 else b""
    return name + struct.pack(">I", len(data)) + data + pad


def palette(k, cmap_each):
    salt = k if cmap_each else 0
    return [((i * 37 + salt * 20) % 256, (255 - i * 11) % 256, (i * 71 + 40 + salt * 9) % 256) for i in range(256)]


def picture(width, height, planes, k):
    levels = 1 << planes
    return [(x * 3 + y * 5 + k * 7 + (x * y * k) % 5) % levels for y in range(height) for x in range(width)]


def plane_rows(pixels, width, height, planes):
    """rows[y][p] is plane p of row y as bytes of (width + 15) // 16 * 2."""
    row_bytes = (width + 15) // 16 * 2
    rows = []
    for y in range(height):
        row = []
        for p in range(planes):
            data = bytearray(row_bytes)
            for x in range(width):
                if pixels[y * width + x] >> p & 1:
                    data[x >> 3] |= 0x80 >> (x & 7)
            row.append(bytes(data))
        rows.append(row)
    return rows


def byterun1(data):
    out = bytearray()
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run >= 3:
            out += bytes([(257 - run) & 0xFF, data[i]])
            i += run
            continue
        n = min(128, len(data) - i)
        j = 1
        while j < n and not (i + j + 2 < len(data) and data[i + j] == data[i + j + 1] == data[i + j + 2]):
            j += 1
        out += bytes([j - 1]) + data[i:i + j]
        i += j
    return bytes(out)


def column_ops(new, old):
    ops = []
    r, h = 0, len(new)
    while r < h:
        if new[r] == old[r]:
            s = 1
            while r + s < h and s < 127 and new[r + s] == old[r + s]:
                s += 1
            if r + s < h:  # a skip at the end of a column says nothing
                ops.append(bytes([s]))
            r += s
            continue
        run = 1
        while r + run < h and run < 255 and new[r + run] == new[r]:
            run += 1
        if run >= 3:
            ops.append(bytes([0, run, new[r]]))
            r += run
            continue
        n = 1
        while r + n < h and n < 127 and new[r + n] != old[r + n] and not (
                r + n + 2 < h and new[r + n] == new[r + n + 1] == new[r + n + 2]):
            n += 1
        ops.append(bytes([0x80 | n]) + bytes(new[r:r + n]))
        r += n
    return ops


def delta(target, source, width, height, planes, xor):
    columns = (width + 15) // 16 * 2
    offsets = [0] * 16
    body = bytearray()
    for p in range(planes):
        data = bytearray()
        changed = False
        for c in range(columns):
            new = [target[y][p][c] for y in range(height)]
            old = [source[y][p][c] for y in range(height)]
            if xor:
                new = [a ^ b for a, b in zip(new, old)]
                old = [0] * height
            ops = column_ops(new, old)
            changed = changed or bool(ops)
            data += bytes([len(ops)]) + b"".join(ops)
        if changed:
            offsets[p] = 64 + len(body)
            body += data
    return struct.pack(">16I", *offsets) + bytes(body)


def main(argv):
    out, width, height, frames, planes, interleave = argv[1], *map(int, argv[2:7])
    flags = set(argv[7:])
    cmap_each, loop, xor, raw = "cmap" in flags, "loop" in flags, "xor" in flags, "raw" in flags
    sequence = list(range(frames)) + ([0, 1] if loop else [])
    stored = [plane_rows(picture(width, height, planes, k), width, height, planes) for k in sequence]
    forms, rgb, delays = [], bytearray(), []
    current_palette = palette(0, cmap_each)
    for n, k in enumerate(sequence):
        if cmap_each and n > 0:
            current_palette = palette(k, cmap_each)
        pixels = picture(width, height, planes, k)
        for v in pixels:
            rgb += bytes(current_palette[v])
        cmap = chunk(b"CMAP", b"".join(bytes(c) for c in current_palette[:1 << planes]))
        ticks = 3 + n % 4
        delays.append(ticks)
        if n == 0:
            bmhd = struct.pack(">HHhhBBBBHBBhh", width, height, 0, 0, planes, 0, 0 if raw else 1, 0, 0, 1, 1,
                               width, height)
            body = b"".join(b"".join(row) for row in stored[0])
            if not raw:
                body = b"".join(byterun1(plane) for row in stored[0] for plane in row)
            forms.append(chunk(b"FORM", b"ILBM" + chunk(b"BMHD", bmhd) + cmap + chunk(b"BODY", body)))
            continue
        step = interleave if interleave else 2
        source = stored[max(0, n - step)]
        anhd = struct.pack(">BBHHhhIIBBI16x", 5, 0, width, height, 0, 0, 0, ticks, interleave, 0, 2 if xor else 0)
        parts = chunk(b"ANHD", anhd) + (cmap if cmap_each else b"")
        parts += chunk(b"DLTA", delta(stored[n], source, width, height, planes, xor))
        forms.append(chunk(b"FORM", b"ILBM" + parts))
    data = b"ANIM" + b"".join(forms)
    with open(out, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(data)) + data)
    with open(out + ".rgb", "wb") as f:
        f.write(rgb)
    with open(out + ".delays", "w") as f:
        f.write(" ".join(map(str, delays)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
