#!/usr/bin/env python3
"""Expected frames of the coloured-palette paint-mode test, computed from the written rules of the
palette tables (gray, hue shift, saturation, colorize), the tint combination, the Blend smoothing and
the filter kernels, independently of the editor's code.

Writes paint_modes_expected.inc next to this script:  python3 paint_modes_expected.py
Every nearest-colour search and every rounding is checked to have one clear answer, so that no
tie-breaking rule decides an expected value.
"""
import math
import os

W = H = 8
FG, BG, BRUSH = 200, 50, 180
HUE, SATURATION = 25, 40


def palette_entry(i):
    # The same formula as ColouredEntries() in paint_test.cpp.
    return ((i * 97 + 13) % 256, (i * 57 + 101) % 256, (i * 181 + 7) % 256)


PAL = [palette_entry(i) for i in range(256)]


def frame_pixel(x, y):
    return (x * 4 + y * 17 + 7) % 256


def clear_of(v, boundary):
    # A value a hair from a boundary could land on its other side when computed in another order.
    gap = abs(v - boundary)
    assert gap == 0 or gap > 1e-9, f"{v} lies a hair from {boundary}"


def half_even(v):
    clear_of(v, math.floor(v) + 0.5)
    return round(v)


def trunc_clear(v):
    clear_of(v, round(v))
    return math.trunc(v)


def nearest(r, g, b):
    dists = [((pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2, i) for i, (pr, pg, pb) in enumerate(PAL)]
    dists.sort()
    if dists[0][0] == 0:
        return dists[0][1]
    assert dists[0][0] != dists[1][0], f"nearest-colour tie for {(r, g, b)}"
    return dists[0][1]


def rgb_to_hsb(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    v = mx / 255
    delta = v - mn / 255
    s = 0 if v == 0 else delta / v
    if s == 0:
        h = 0.0
    else:
        R, G, B = r / 255, g / 255, b / 255
        if v == R:
            h = (G - B) / delta
        elif v == G:
            h = (B - R) / delta + 2
        else:
            h = (R - G) / delta + 4
        h *= 60
        if h < 0:
            h += 360
    return half_even(h), half_even(s * 100), half_even(v * 100)


def hsb_to_rgb(hue, sat, bri):
    s, v = sat / 100, bri / 100
    if hue == 360:
        hue = 0
    if s == 0:
        rgb = (v, v, v)
    else:
        h = hue / 60
        sector = math.trunc(h)
        f = h - sector
        p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
        rgb = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][sector] if 0 <= sector <= 5 else (0, 0, 0)
    out = []
    for x in rgb:
        y = x * 255 + 0.5
        clear_of(y, round(y))
        out.append(min(255, math.trunc(y)))
    return tuple(out)


def gray_table(i):
    r, g, b = PAL[i]
    v = half_even(0.3 * r + 0.59 * g + 0.11 * b)
    return nearest(v, v, v)


def hue_table(n, i):
    h, s, b = rgb_to_hsb(*PAL[i])
    h2 = trunc_clear(n / 100 * 360 + h)
    if h2 > 360:
        h2 -= 360
    if h2 < 0:
        h2 += 360
    return nearest(*hsb_to_rgb(h2, s, b))


def saturation_table(n, i):
    h, s, b = rgb_to_hsb(*PAL[i])
    s2 = min(100, max(0, math.trunc(n + s)))
    return nearest(*hsb_to_rgb(h, s2, b))


def colorize(c, i):
    h, s, _ = rgb_to_hsb(*PAL[c])
    _, _, b = rgb_to_hsb(*PAL[i])
    return nearest(*hsb_to_rgb(h, s, b))


def base_frame():
    return [[frame_pixel(x, y) for x in range(W)] for y in range(H)]


# The brush: 6 x 6, every pixel shape, stamped with its top-left at (1, 1).
SHAPE = [(x, y) for y in range(1, 7) for x in range(1, 7)]


def per_pixel(f):
    frame = base_frame()
    for x, y in SHAPE:
        frame[y][x] = f(frame[y][x])
    return frame


def blend():
    frame = base_frame()
    for x, y in SHAPE:
        if not (0 < y < H - 1 and 0 < x < W - 1):
            continue
        around = [frame[y][x], frame[y][x - 1], frame[y][x + 1], frame[y - 1][x], frame[y + 1][x]]
        sums = [sum(PAL[p][c] for p in around) for c in range(3)]
        frame[y][x] = nearest(*(s // 5 for s in sums))
    return frame


KERNELS = {
    "embossI": ([1, 1, 1, 1, -2, -1, 1, -1, -1], 1, 128),
    "embossII": ([-1, -1, 1, -1, -2, 1, 1, 1, 1], 1, 128),
}


def filtered(name):
    weights, divisor, bias = KERNELS[name]
    clean = base_frame()
    frame = base_frame()
    for x, y in SHAPE:
        if not (0 < y < H - 1 and 0 < x < W - 1):
            continue
        out = []
        for c in range(3):
            s = 0
            for k in range(9):
                s += half_even(weights[k] * PAL[clean[y - 1 + k // 3][x - 1 + k % 3]][c])
            out.append(min(255, max(0, half_even(s / divisor + bias))))
        frame[y][x] = nearest(*out)
    return frame


CASES = [
    ("gray", lambda: per_pixel(gray_table)),
    ("hue", lambda: per_pixel(lambda p: hue_table(HUE, p))),
    ("hue right", lambda: per_pixel(lambda p: hue_table(-HUE, p))),
    ("saturation", lambda: per_pixel(lambda p: saturation_table(SATURATION, p))),
    ("saturation right", lambda: per_pixel(lambda p: saturation_table(-SATURATION, p))),
    ("tint, image brush: the brush colour's hue on the frame's brightness", lambda: per_pixel(lambda p: colorize(BRUSH, p))),
    ("tint, single-colour brush: the foreground's table", lambda: per_pixel(lambda p: colorize(FG, p))),
    ("tint right: the background's table", lambda: per_pixel(lambda p: colorize(BG, p))),
    ("blend", blend),
    ("emboss I", lambda: filtered("embossI")),
    ("emboss II", lambda: filtered("embossII")),
]


def main():
    lines = ["// Written by paint_modes_expected.py: the frames after one stamp, rows joined by '|'."]
    for name, make in CASES:
        frame = make()
        text = "|".join(" ".join(str(p) for p in row) for row in frame)
        lines.append(f'{{"{name}", "{text}"}},')
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "paint_modes_expected.inc")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
