#!/usr/bin/env python3
"""Golden values of the formula tests, computed independently of the C++ evaluator.

Expressions: each case is evaluated here with Python integers wrapped to 32 bits through ctypes.c_int32
after every operation (C-style truncating / and mod, shift counts modulo 32). Frames: the six built-in
formulas applied to the test frame, brush and palette of formula_paint_test.cpp, Gradient Brighten through
colorsys with a check that no pixel lies near a tie. Prints the C++ rows the tests hold.
Usage: python3 tests/colour/formula_golden.py
"""
import colorsys
import ctypes


def w(v):
    return ctypes.c_int32(v).value


def cdiv(l, r):
    q = abs(l) // abs(r)
    return w(q if (l < 0) == (r < 0) else -q)


def cmod(l, r):
    return w(l - r * cdiv(l, r))


def shl(l, r):
    return w(l << (r & 31))


def shr(l, r):
    return w(l >> (r & 31))


def b(v):
    return 1 if v else 0


V = dict(a=7, b=200, x=13, y=4, wi=320, he=200, bx=3, by=2, bwi=16, bhe=8, gs=16, ge=31, fg=15, bg=0)
a, bb_, x, y, wi, he, bx, by, bwi, bhe, gs, ge, fg, bg = (V[k] for k in
    ("a", "b", "x", "y", "wi", "he", "bx", "by", "bwi", "bhe", "gs", "ge", "fg", "bg"))

CASES = [
    ("1 + 2 * 3", w(1 + w(2 * 3))),
    ("(1 + 2) * 3", w(w(1 + 2) * 3)),
    ("2147483647 + 1", w(2147483647 + 1)),
    ("-2147483648 - 1", w(-2147483648 - 1)),
    ("65536 * 65536", w(65536 * 65536)),
    ("100000 * 100000", w(100000 * 100000)),
    ("-7 / 2", cdiv(-7, 2)),
    ("-7 mod 3", cmod(-7, 3)),
    ("7 % -3", cmod(7, -3)),
    ("7 div 2", cdiv(7, 2)),
    ("x + y * a - b", w(w(x + w(y * a)) - bb_)),
    ("a - b - x", w(w(a - bb_) - x)),
    ("100 / 7 / 2", cdiv(cdiv(100, 7), 2)),
    ("1 << 31", shl(1, 31)),
    ("1 shl 33", shl(1, 33)),
    ("-16 >> 2", shr(-16, 2)),
    ("-1 shr 31", shr(-1, 31)),
    ("5 & 3 | 8", (5 & 3) | 8),
    ("5 | 3 ^ 6", 5 | (3 ^ 6)),
    ("6 ^ 3 & 5", 6 ^ (3 & 5)),
    ("~0", ~0),
    ("not 0", b(not 0)),
    ("not 5", b(not 5)),
    ("!x", b(not x)),
    ("a < b and b < 255", b(a < bb_ and bb_ < 255)),
    ("a > b or x == 13", b(a > bb_ or x == 13)),
    ("1 or 1/0", 1),
    ("0 and 1/0", 0),
    ("3 and 4", 1),
    ("1 xor 1", 0),
    ("0 xor 7", 1),
    ("1 + 2 == 3", b(w(1 + 2) == 3)),
    ("1 < 2 == 1", b(b(1 < 2) == 1)),
    ("a <> b", b(a != bb_)),
    ("a != 7", b(a != 7)),
    ("a = 7", b(a == 7)),
    ("if(a > 5, 10, 20)", 10 if a > 5 else 20),
    ("if(0, 1/0, 42)", 42),
    ("abs(-5)", 5),
    ("abs(-2147483648)", w(2147483648)),
    ("min(3, x, a)", min(3, x, a)),
    ("max(a, b, 1000)", max(a, bb_, 1000)),
    ("clamp(b, gs, ge)", min(max(bb_, gs), ge)),
    ("clamp(-3, 0, 10)", 0),
    ("sign(-9)", -1),
    ("sign(0)", 0),
    ("sign(x)", 1),
    ("-a * -b", w(-a * -bb_)),
    ("- - 5", 5),
    ("-(2147483647 + 1)", w(-w(2147483647 + 1))),
    ("(x+y) mod ((ge-gs)+1) + gs", w(cmod(w(x + y), w(w(ge - gs) + 1)) + gs)),
    ("IF(A >= GS AND A < GE, A + 1, A)", w(a + 1) if (a >= gs and a < ge) else a),
    ("2 + 3 << 1", shl(w(2 + 3), 1)),
    ("1 << 2 < 5", b(shl(1, 2) < 5)),
    ("bhe * bwi - by * bx", w(w(bhe * bwi) - w(by * bx))),
    ("wi * he * 100000", w(w(wi * he) * 100000)),
    ("x*x*x*x*x*x*x*x*x", w(x ** 9)),
    ("(a + b) * (x - y) / (wi - he)", cdiv(w(w(a + bb_) * w(x - y)), w(wi - he))),
    ("if(a, if(b, 1, 2), 3) + if(fg > bg, fg, bg)", 1 + (fg if fg > bg else bg)),
]


# ---- frames -------------------------------------------------------------------------------------------

W, H = 8, 6
GS, GE, FG, BG, T = 16, 23, 5, 9, 0


def palette():
    p = []
    for i in range(256):
        if GS <= i <= GE:
            g = 36 * (i - GS)
            p.append((g, g, g))
        else:
            p.append(((i * 37) % 256, (i * 91 + 40) % 256, (i * 53 + 90) % 256))
    return p


def robust(pal, idx):
    try:
        brighten(pal, idx, 10)
        brighten(pal, idx, -10)
        return True
    except AssertionError:
        return False


# Frame pixels come from the indices 0..39 whose brightened and darkened colours are clearly nearest to
# one gradient entry.
VALUES = None


def frame_pixel(px, py):
    global VALUES
    if VALUES is None:
        VALUES = [i for i in range(40) if robust(palette(), i)]
    return VALUES[(px * 3 + py * 5) % len(VALUES)]


def brush_pixel(px, py):
    # Every third pixel repeats the frame pixel (Conditional Paint); column 0 is transparent (index 0).
    if px > 0 and (px + py) % 3 == 0:
        return frame_pixel(px, py)
    return (px * py + px) % 24


def nearest_in_range(pal, rgb, first, last):
    dist = sorted(((sum((c - t) ** 2 for c, t in zip(pal[i], rgb)), -i) for i in range(first, last + 1)))
    # The channels are computed in floating point here; a near tie could go either way in integers.
    d0, d1 = dist[0][0] ** 0.5, dist[1][0] ** 0.5 if len(dist) > 1 else 1e9
    assert d1 - d0 > 3, (rgb, dist[:2])
    return -dist[0][1]


def brighten(pal, idx, step):
    r, g, bl = pal[idx]
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, bl / 255)
    h, s, v = round(h * 360) % 360, round(s * 100), round(v * 100)
    v = min(100, max(0, v + step))
    rgb = [c * 255 for c in colorsys.hsv_to_rgb(h / 360, s / 100, v / 100)]
    return nearest_in_range(pal, rgb, GS, GE)


def builtin(name, right, a, bb, px, py, pal):
    if name == "Diagonal Gradient":
        v = abs(px - py) if right else px + py
        return (cmod(v, (GE - GS) + 1) + GS) & 0xFF
    if name == "Single Step Shade":
        if right:
            return (a - 1) if GS < a <= GE else a
        return (a + 1) if GS <= a < GE else a
    if name == "Gradient Brighten":
        return brighten(pal, a, -10 if right else 10)
    if name == "Scanline":
        return (a if py % 2 == 0 else bb) if right else (a if py % 2 == 1 else bb)
    if name == "Gradient Invert":
        return GE - (a - GS) if GS <= a < GE else a
    if name == "Conditional Paint":
        return (BG if right else FG) if a == bb else a
    raise ValueError(name)


def frames():
    pal = palette()
    out = []
    for name in ("Diagonal Gradient", "Single Step Shade", "Gradient Brighten", "Scanline", "Gradient Invert",
                 "Conditional Paint"):
        for right in (False, True):
            rows = []
            for py in range(H):
                row = []
                for px in range(W):
                    a, bb = frame_pixel(px, py), brush_pixel(px, py)
                    row.append(a if bb == T else builtin(name, right, a, bb, px, py, pal))
                rows.append(row)
            out.append((name, right, rows))
    return out


if __name__ == "__main__":
    print("// expressions with a=%d b=%d x=%d y=%d wi=%d he=%d bx=%d by=%d bwi=%d bhe=%d gs=%d ge=%d fg=%d bg=%d"
          % tuple(V.values()))
    for text, value in CASES:
        print('    {"%s", %d},' % (text, value))
    frame_pixel(0, 0)
    print("// frame pixel values: " + ", ".join(str(v) for v in VALUES))
    print("// frames")
    for name, right, rows in frames():
        cells = ", ".join(str(v) for row in rows for v in row)
        print('    {"%s", %s, {%s}},' % (name, "true" if right else "false", cells))
