"""Outside judge for the batch-mode tests: makes the input fixtures with PIL and compares what
quillet wrote with what PIL decodes from the inputs.

  make DIR                 write the fixtures into DIR
  hostile DIR              write the fixtures of the hostile save and load cases into DIR
  same REF OUT [TOL]       exit 0 when OUT decodes to REF's RGB pixels (mean difference <= TOL)
  samejpeg REF OUT         exit 0 when OUT decodes like REF saved by PIL as a quality-80 JPEG
  samefont REF OUT         exit 0 when the BMF font OUT holds the glyphs REF's picture cuts into
  info JSONL INPUT...      exit 0 when each JSON line agrees with PIL's view of its input

Pictures PIL cannot read are decoded by ffmpeg (IFF) and ImageMagick (CUT); animated cursors by their
first icon, Game Boy tiles and sprite files (SPR) by the small readers here.
"""
import io
import json
import struct
import subprocess
import sys

from PIL import Image, UnidentifiedImageError


def pattern(width, height, colours, salt=0):
    return [((x * 3 + y * 5 + salt) % colours) for y in range(height) for x in range(width)]


def paletted(width, height, colours, salt=0):
    image = Image.new("P", (width, height))
    palette = []
    for i in range(256):
        palette += [(i * 37 + salt) % 256, (255 - i * 11) % 256, (i * 71 + 40) % 256]
    image.putpalette(palette)
    image.putdata(pattern(width, height, colours, salt))
    return image


def write_iff(image, path, planar):
    """An uncompressed IFF picture of a paletted image: bitplanes ("ILBM") or chunky rows ("PBM ")."""
    def chunk(name, data):
        return name + struct.pack(">I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

    width, height = image.size
    pixels = list(image.getdata())
    body = bytearray()
    for y in range(height):
        row = pixels[y * width:(y + 1) * width]
        if not planar:
            body += bytes(row) + (b"\0" if width % 2 else b"")
            continue
        for p in range(8):
            plane = bytearray((width + 15) // 16 * 2)
            for x, v in enumerate(row):
                if v >> p & 1:
                    plane[x >> 3] |= 0x80 >> (x & 7)
            body += plane
    bmhd = struct.pack(">HHhhBBBBHBBhh", width, height, 0, 0, 8, 0, 0, 0, 0, 1, 1, width, height)
    data = (b"ILBM" if planar else b"PBM ") + chunk(b"BMHD", bmhd) + chunk(b"CMAP", bytes(image.getpalette()[:768]))
    data += chunk(b"BODY", bytes(body))
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(data)) + data)


def first_icon(path):
    """The first icon of an animated cursor, found by walking its RIFF chunks."""
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if name == b"LIST" and data[at + 8:at + 12] == b"fram":
            inner = at + 12
            length = struct.unpack("<I", data[inner + 4:inner + 8])[0]
            return Image.open(io.BytesIO(data[inner + 8:inner + 8 + length]))
        at += 8 + size + (size & 1)
    raise ValueError(f"{path}: no icon")


def load_cel(path):
    """Game Boy tiles: 8 x 8 pixels in 256-byte records, laid out as nearly square as the count allows,
    with the RGB 555 palette file beside them."""
    data = open(path, "rb").read()
    tiles = len(data) // 256
    columns = max(1, round(tiles ** 0.5))
    while tiles % columns and columns < tiles:
        columns += 1
    image = Image.new("P", (8 * columns, 8 * (tiles // columns)))
    pixels = []
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            tile = (y // 8) * columns + x // 8
            pixels.append(data[tile * 256 + (y % 8) * 8 + x % 8])
    image.putdata(pixels)
    words = struct.unpack("<256H", open(path[:-4] + ".pal", "rb").read())
    palette = []
    for w in words:
        palette += [(w & 31) * 255 // 31, (w >> 5 & 31) * 255 // 31, (w >> 10 & 31) * 255 // 31]
    image.putpalette(palette)
    return image


def load_sprite(data):
    """The first frame of a sprite file: "SPR", count, width, height, then delay, RGB palette, pixels."""
    count, width, height = struct.unpack_from("<HHH", data, 3)
    image = Image.new("P", (width, height))
    image.putpalette(list(data[11:11 + 768]))
    image.putdata(list(data[779:779 + width * height]))
    return image


def load(path):
    if path.endswith(".ani"):
        return first_icon(path)
    if path.endswith(".cel"):
        return load_cel(path)
    if path.endswith(".cut"):  # ImageMagick reads the Dr Halo palette beside it
        png = subprocess.run(["/usr/bin/convert", path, "PNG:-"], capture_output=True, check=True).stdout
        return Image.open(io.BytesIO(png))
    with open(path, "rb") as f:
        head = f.read(3)
    if head == b"SPR":
        with open(path, "rb") as f:
            return load_sprite(f.read())
    try:
        return Image.open(path)
    except UnidentifiedImageError:
        png = subprocess.run(["/usr/bin/ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "image2pipe",
                              "-vcodec", "png", "-"], capture_output=True, check=True).stdout
        return Image.open(io.BytesIO(png))


def make(folder):
    paletted(7, 5, 6).save(f"{folder}/in.png")
    paletted(7, 5, 6, 3).save(f"{folder}/in.bmp")
    paletted(9, 4, 12, 5).save(f"{folder}/in.pcx")
    write_iff(paletted(7, 3, 9, 2), f"{folder}/in.lbm", False)
    write_iff(paletted(11, 4, 10, 4), f"{folder}/in.iff", True)
    paletted(6, 6, 4, 9).save(f"{folder}/second.png")
    paletted(5, 3, 8, 1).save(f"{folder}/third.png")
    paletted(32, 32, 20, 6).save(f"{folder}/cursor.png")
    # Grey JPEG: read with 256 colours it keeps its decoded levels, so it can be compared exactly.
    grey = Image.new("L", (16, 8))
    grey.putdata([(x // 4) * 60 + (y // 4) * 20 for y in range(8) for x in range(16)])
    grey.save(f"{folder}/in.jpg", quality=95)


def hostile(folder):
    # A picture with an alpha layer, so saving it writes an alpha companion.
    rgba = Image.new("RGBA", (8, 6))
    rgba.putdata([(x * 30, y * 40, 90, (x * 32 + y * 8) % 256) for y in range(6) for x in range(8)])
    rgba.save(f"{folder}/alpha.png")
    # What a target held before the save: it must be there unchanged after every refused save.
    paletted(3, 2, 4, 7).save(f"{folder}/old.png")
    # A JPEG claiming 40000 x 16 pixels: the frame header's width patched in a real small file.
    buffer = io.BytesIO()
    Image.new("RGB", (16, 16), (200, 10, 10)).save(buffer, "JPEG")
    data = bytearray(buffer.getvalue())
    sof = data.index(b"\xff\xc0")
    data[sof + 7:sof + 9] = (40000).to_bytes(2, "big")
    open(f"{folder}/huge.jpg", "wb").write(data)
    # 146 bytes claiming 9999 frames of 1024 x 1024: the header and one empty frame.
    header = bytearray(128)
    header[0:4] = (146).to_bytes(4, "little")
    header[4:6] = (0xAF12).to_bytes(2, "little")
    header[6:8] = (9999).to_bytes(2, "little")
    header[8:10] = (1024).to_bytes(2, "little")
    header[10:12] = (1024).to_bytes(2, "little")
    header[12:14] = (8).to_bytes(2, "little")
    frame = (16).to_bytes(4, "little") + (0xF1FA).to_bytes(2, "little") + bytes(10)
    open(f"{folder}/liar.flc", "wb").write(bytes(header) + frame + bytes(2))


def rgb(image):
    return list(image.convert("RGB").getdata())


def differs(ref, out, tolerance):
    if ref.size != out.size:
        return f"size {out.size} != {ref.size}"
    a, b = rgb(ref), rgb(out)
    total = sum(abs(p - q) for u, v in zip(a, b) for p, q in zip(u, v))
    mean = total / (3 * len(a))
    if mean > tolerance:
        first = next(i for i in range(len(a)) if a[i] != b[i])
        return f"mean difference {mean:.2f}; first at {first}: {b[first]} != {a[first]}"
    return None


def font_problem(ref, out_path):
    """Cuts REF into glyphs by the bitmap-font rules (marker row 0, separator colour at (0, 0), the
    first column of every later glyph always its own) and compares them with the BMF records."""
    image = ref.convert("P") if ref.mode != "P" else ref
    width, height = image.size
    pixels = list(image.getdata())
    at = lambda x, y: pixels[y * width + x]
    glyphs, start, x = [], 1, 1
    while start < width:
        while x < width and at(x, 0) != at(0, 0):
            x += 1
        glyphs.append([[at(gx, gy) for gx in range(start, x)] for gy in range(1, height)])
        start, x = x + 1, x + 2
    data = open(out_path, "rb").read()
    if data[:4] != bytes([0xE1, 0xE6, 0xD5, 0x1A]) or data[4] != 0x11 or data[5] != height - 1 or data[16] != 63:
        return "header"
    palette = (image.getpalette() or []) + [0] * 768
    for i in range(1, 64):
        if tuple(data[17 + 3 * (i - 1):20 + 3 * (i - 1)]) != tuple(c // 4 for c in palette[3 * i:3 * i + 3]):
            return f"palette entry {i}"
    offset = 17 + 189
    offset += 1 + data[offset]
    count = struct.unpack_from("<H", data, offset)[0]
    offset += 2
    if count != len(glyphs):
        return f"{count} glyphs, expected {len(glyphs)}"
    for k, glyph in enumerate(glyphs):
        code, w, h, dx, dy, advance = struct.unpack_from("<BBBbbb", data, offset)
        offset += 6
        rows = [list(data[offset + r * w:offset + (r + 1) * w]) for r in range(h)]
        offset += w * h
        if (code, w, h, dx, dy, advance) != (33 + k, len(glyph[0]), height - 1, 0, 0, len(glyph[0])) or rows != glyph:
            return f"glyph {k}"
    return None


def main(argv):
    if argv[1] == "make":
        make(argv[2])
        return 0
    if argv[1] == "hostile":
        hostile(argv[2])
        return 0
    if argv[1] == "same":
        tolerance = float(argv[4]) if len(argv) > 4 else 0.0
        problem = differs(load(argv[2]), load(argv[3]), tolerance)
        if problem:
            print(f"{argv[3]}: {problem}")
            return 1
        return 0
    if argv[1] == "samefont":
        problem = font_problem(load(argv[2]), argv[3])
        if problem:
            print(f"{argv[3]}: {problem}")
            return 1
        return 0
    if argv[1] == "samejpeg":
        # Both go through libjpeg with the same quality and subsampling, so only rounding may differ.
        buffer = io.BytesIO()
        load(argv[2]).convert("RGB").save(buffer, "JPEG", quality=80)
        problem = differs(Image.open(buffer), load(argv[3]), 2.0)
        if problem:
            print(f"{argv[3]}: {problem}")
            return 1
        return 0
    if argv[1] == "info":
        lines = [json.loads(line) for line in open(argv[2]) if line.strip()]
        inputs = argv[3:]
        if len(lines) != len(inputs):
            print(f"{len(lines)} objects for {len(inputs)} inputs")
            return 1
        for info, path in zip(lines, inputs):
            image = load(path)
            frames = getattr(image, "n_frames", 1)
            first = image.convert("L") if image.mode == "L" else image.convert("P") if image.mode == "P" else image
            colours = len(set(first.getdata()))
            expected = {"file": path, "width": image.size[0], "height": image.size[1], "frames": frames}
            for key, value in expected.items():
                if info[key] != value:
                    print(f"{path}: {key} {info[key]} != {value}")
                    return 1
            if frames == 1 and info["colors"] != colours:
                print(f"{path}: colors {info['colors']} != {colours}")
                return 1
            if len(info["delays"]) != frames or len(info["palette_hash"]) != 16:
                print(f"{path}: delays/palette_hash malformed: {info}")
                return 1
        return 0
    print("unknown command")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
