#!/usr/bin/env python3
"""Expected result of the antialiased brush rotation test (brush_test.cpp), computed from the written
rule: the corners turned by -angle give the size, four sub-samples per pixel at doubled resolution with
the angle's cosine and sine as 1/1024 integers, the inside samples' colours averaged and matched through
the colour cache keyed by the quantised average (first match of a key serves the rest of the rotation).

    python3 rotation_expected.py   prints the brush as "w x h [rows]" for each angle
"""
import math

BRUSH = [[100, 200, 30], [50, 0, 250]]  # grey palette: index i is (i, i, i); 0 is transparent but counts
GREY = [(i, i, i) for i in range(256)]


def nearest(r, g, b):
    return min(range(256), key=lambda i: ((GREY[i][0] - r) ** 2 + (GREY[i][1] - g) ** 2 + (GREY[i][2] - b) ** 2, i))


def rotate(degrees):
    h, w = len(BRUSH), len(BRUSH[0])
    a = -degrees * math.pi / 180
    ca, sa = math.cos(a), math.sin(a)
    xs, ys = [0, w - 1, w - 1, 0], [0, 0, h - 1, h - 1]
    px = [round(xs[k] * ca - ys[k] * sa) for k in range(4)]
    py = [round(xs[k] * sa + ys[k] * ca) for k in range(4)]
    min_x, min_y = min(px), min(py)
    nw, nh = max(px) - min_x + 1, max(py) - min_y + 1
    rad = degrees * math.pi / 180
    c, s = round(math.cos(rad) * 1024), round(math.sin(rad) * 1024)
    cache = {}
    rows = []
    for row in range(nh):
        out = []
        for col in range(nw):
            sums, n = [0, 0, 0], 0
            for du in (0, 1):
                for dv in (0, 1):
                    u, v = 2 * (min_x + col) + du, 2 * (min_y + row) + dv
                    sx, sy = (c * u - s * v) >> 11, (s * u + c * v) >> 11
                    if 0 <= sx < w and 0 <= sy < h:
                        for k in range(3):
                            sums[k] += GREY[BRUSH[sy][sx]][k]
                        n += 1
            if n == 0:
                out.append(0)
                continue
            r, g, b = (x // n for x in sums)
            key = (r >> 3) + ((g & 0xFC) << 3) + ((b >> 3) << 11)
            if key not in cache:
                cache[key] = nearest(r, g, b)
            out.append(cache[key])
        rows.append(" ".join(map(str, out)))
    return f"{nw}x{nh} [" + "|".join(rows) + "]"


if __name__ == "__main__":
    for degrees in (0, 30, 45, 135):
        print(degrees, rotate(degrees))
