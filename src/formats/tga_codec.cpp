/*
 * Decodes Targa files into indexed or BGRA pictures and encodes them back. Reading runs in three
 * steps: ReadTgaInfo validates the 18-byte header and builds the palette, ExpandPixels turns the
 * possibly run-length coded stream into raw pixels in file order, and DecodeTga moves each pixel
 * to its top-down, left-to-right place, converting true colour to BGRA. Writing emits uncompressed
 * files with a top-left origin: type 1 with a 256-entry 24-bit map for indexed pictures, type 2 at
 * 24 or 32 bits for true colour.
 */
#include "formats/tga_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/accessor_companion.h"
#include "formats/bmp_codec.h"
#include "formats/file.h"
#include "formats/file_bytes.h"
#include "formats/limits.h"
#include "formats/palette_files.h"

#include <algorithm>

namespace quillet {
namespace {

constexpr size_t kHeaderSize = 18;

std::string Fail(const char* key, const std::string& name) {
    return Text(key) + " [" + name + "]";
}

// Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; ReadTgaInfo admits no other types, so
// this test is enough.
bool IsRle(int type) {
    return type >= 9;
}

// Five bits widened to eight the way the usual readers do it, so our colours match theirs.
uint8_t Widen5(uint32_t v) {
    // e.g. 16 becomes 16 × 255 ÷ 31 = 131, while 31 maps to 255 and 0 stays 0.
    return uint8_t((v & 31) * 255 / 31);
}

TPaletteEntry Colour(const uint8_t* p, int bits) {
    // A 15- or 16-bit value holds five bits each of red, green and blue from the top down, and its
    // highest bit is ignored; wider entries are stored blue, green, red.
    if (bits <= 16) {
        const uint32_t word = GetU16(p, 0);
        return {Widen5(word >> 10), Widen5(word >> 5), Widen5(word), 0};
    }
    return {p[2], p[1], p[0], 0};
}

// The pixel stream in file order, run-length packets expanded; packets may cross rows but never the
// end of the picture.
bool ExpandPixels(std::span<const uint8_t> file, const TgaInfo& info, std::vector<uint8_t>& raw,
                  const std::string& name, std::string& error) {
    // 15-bit pixels round up to two bytes.
    const size_t bpp = size_t(info.pixelDepth + 7) / 8;
    const uint64_t total = uint64_t(info.width) * uint64_t(info.height);
    if (!MayAllocate(total * bpp)) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    raw.resize(size_t(total * bpp));
    size_t at = size_t(info.dataOffset);
    if (!IsRle(info.imageType)) {
        // ReadTgaInfo already checked dataOffset against the file size, so this subtraction cannot
        // wrap.
        if (file.size() - at < raw.size()) {
            error = Fail("STRING_CONST.tga.error.shortData", name);
            return false;
        }
        std::copy_n(file.data() + at, raw.size(), raw.data());
        return true;
    }
    uint64_t done = 0;
    uint8_t* out = raw.data();
    while (done < total) {
        if (at >= file.size()) {
            error = Fail("STRING_CONST.tga.error.shortData", name);
            return false;
        }
        const uint8_t head = file[at++];
        // A packet's low seven bits give 1 … 128 pixels; with the high bit set one pixel is
        // repeated, e.g. 0x83 writes the next pixel four times, otherwise that many literal pixels
        // follow.
        const uint64_t count = (head & 0x7F) + 1u;
        // Checking the count against the pixels still missing keeps writes inside raw, which holds
        // exactly the whole picture.
        if (count > total - done) {
            error = Fail("STRING_CONST.tga.error.rleOverrun", name);
            return false;
        }
        const size_t need = (head & 0x80) ? bpp : size_t(count) * bpp;
        if (file.size() - at < need) {
            error = Fail("STRING_CONST.tga.error.shortData", name);
            return false;
        }
        if (head & 0x80) {
            for (uint64_t i = 0; i < count; ++i, out += bpp)
                std::copy_n(file.data() + at, bpp, out);
        } else {
            std::copy_n(file.data() + at, need, out);
            out += need;
        }
        at += need;
        done += count;
    }
    return true;
}

void PutHeader(std::vector<uint8_t>& out, int type, int32_t width, int32_t height, int depth, bool withMap,
               int alphaBits) {
    out.push_back(0);                   // no image identifier
    out.push_back(withMap ? 1 : 0);     // colour map type
    out.push_back(uint8_t(type));
    PutU16(out, 0);                     // first entry
    PutU16(out, withMap ? 256 : 0);     // entries
    out.push_back(withMap ? 24 : 0);    // entry size
    // X and Y origin.
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, uint32_t(width));
    PutU16(out, uint32_t(height));
    out.push_back(uint8_t(depth));
    // Bit 5 selects the top-left origin so rows are written top first; the low bits give the alpha
    // bits per pixel.
    out.push_back(uint8_t(0x20 | alphaBits)); // top-left origin
}

bool Writable(int32_t width, int32_t height, size_t pixels, uint64_t bytes) {
    // The 16-bit header fields cap each side at 65535, and the pixel-count check lets the encoders
    // read width × height values without leaving the buffer.
    return width >= 1 && height >= 1 && width <= 65535 && height <= 65535 &&
           pixels >= uint64_t(width) * uint64_t(height) && MayAllocate(bytes);
}

} // namespace

bool ReadTgaInfo(std::span<const uint8_t> file, const std::string& name, TgaInfo& info, std::string& error) {
    error.clear();
    info = TgaInfo{};
    if (file.size() < kHeaderSize) {
        error = Fail("STRING_CONST.tga.error.invalid", name);
        return false;
    }
    const int idLength = file[0], mapType = file[1], type = file[2];
    info.imageType = type;
    info.mapFirst = int(GetU16(file, 3));
    info.mapLength = int(GetU16(file, 5));
    info.mapEntryBits = file[7];
    info.width = int32_t(GetU16(file, 12));
    info.height = int32_t(GetU16(file, 14));
    info.pixelDepth = file[16];
    info.topDown = (file[17] & 0x20) != 0;
    info.rightToLeft = (file[17] & 0x10) != 0;
    // The run-length types share the low three bits with their plain forms, so base is 1 for
    // mapped, 2 for true colour and 3 for grey.
    const int base = type & 7;
    const int depth = info.pixelDepth;
    bool ok = (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) && mapType <= 1 &&
              info.width >= 1 && info.height >= 1;
    if (base == 1) ok = ok && mapType == 1 && depth == 8;
    if (base == 2) ok = ok && (depth == 15 || depth == 16 || depth == 24 || depth == 32);
    if (base == 3) ok = ok && (depth == 8 || depth == 16);
    const int entryBits = info.mapEntryBits;
    if (mapType == 1)
        ok = ok && (entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32);
    const int64_t mapBytes = mapType == 1 ? int64_t(info.mapLength) * ((entryBits + 7) / 8) : 0;
    // e.g. a map of 256 entries of 24 bits and no identifier puts the pixels at 18 + 768 = 786.
    info.dataOffset = int64_t(kHeaderSize) + idLength + mapBytes;
    ok = ok && info.dataOffset <= int64_t(file.size());
    // A colour-mapped file whose map cannot name a single 8-bit pixel value is not a picture.
    if (ok && base == 1) ok = info.mapLength >= 1 && info.mapFirst < 256;
    if (!ok) {
        error = Fail("STRING_CONST.tga.error.invalid", name);
        return false;
    }
    if (PictureTooLarge(info.width, info.height)) {
        error = TooLargeError(info.width, info.height, name);
        return false;
    }
    // 16-bit grey is a grey byte plus an alpha byte, so it takes the true-colour path; 32-bit
    // files report 24 bits with alpha.
    info.indexed = base == 1 || (base == 3 && depth == 8);
    info.hasAlpha = depth == 32 || (base == 3 && depth == 16);
    info.bitsPerPixel = info.indexed ? 8 : depth == 32 ? 24 : depth;
    if (base == 1) {
        const uint8_t* map = file.data() + kHeaderSize + idLength;
        const int entryBytes = (entryBits + 7) / 8;
        // Entries that would land past index 255 are dropped, since an 8-bit pixel cannot name
        // them.
        for (int k = 0; k < info.mapLength && info.mapFirst + k < 256; ++k)
            info.palette[size_t(info.mapFirst + k)] = Colour(map + k * entryBytes, entryBits);
    } else if (base == 3) {
        // An 8-bit grey file gets the identity grey ramp as its palette.
        for (int i = 0; i < 256; ++i)
            info.palette[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    return true;
}

bool DecodeTga(std::span<const uint8_t> file, const std::string& name, TgaPicture& picture,
               std::string& error) {
    picture = TgaPicture{};
    TgaInfo& info = picture.info;
    if (!ReadTgaInfo(file, name, info, error)) return false;
    std::vector<uint8_t> raw;
    if (!ExpandPixels(file, info, raw, name, error)) return false;
    const int32_t w = info.width, h = info.height;
    const size_t bpp = size_t(info.pixelDepth + 7) / 8;
    const uint64_t total = uint64_t(w) * uint64_t(h);
    picture.isIndexed = info.indexed;
    // True colour needs four bytes per pixel, indexed one.
    if (!MayAllocate(info.indexed ? total : total * 4)) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    // Where pixel (column c of stream row r) lands in the top-down, left-to-right picture.
    auto place = [&](int64_t r, int64_t c) {
        // Targa rows run bottom-up unless the top-down bit is set: with h = 4, stream row 0 lands
        // on row 3.
        const int64_t y = info.topDown ? r : h - 1 - r;
        const int64_t x = info.rightToLeft ? w - 1 - c : c;
        return uint64_t(y) * uint64_t(w) + uint64_t(x);
    };
    if (info.indexed) {
        IndexedImage& image = picture.indexed;
        image.width = w;
        image.height = h;
        image.palette = info.palette;
        const bool mapped = (info.imageType & 7) == 1;
        // e.g. a map of 16 entries from 0 gives 16 colours, and a pixel value of 20 then fails
        // below.
        image.colours = mapped ? std::min(256, info.mapFirst + info.mapLength) : 256;
        image.pixels.resize(size_t(total));
        const int last = info.mapFirst + info.mapLength; // one past the last entry the map holds
        for (int64_t r = 0, i = 0; r < h; ++r)
            for (int64_t c = 0; c < w; ++c, ++i) {
                const uint8_t v = raw[size_t(i)];
                if (mapped && (v < info.mapFirst || v >= last)) {
                    error = Fail("STRING_CONST.tga.error.colourMap", name);
                    // The partly filled picture is dropped so a failed read returns nothing
                    // half-decoded.
                    picture.indexed = IndexedImage{};
                    return false;
                }
                image.pixels[place(r, c)] = v;
            }
        return true;
    }
    RgbaImage& image = picture.rgba;
    image.width = w;
    image.height = h;
    image.hasAlpha = info.hasAlpha;
    image.bgra.resize(size_t(total * 4));
    const bool grey = (info.imageType & 7) == 3;
    for (int64_t r = 0, i = 0; r < h; ++r)
        for (int64_t c = 0; c < w; ++c, ++i) {
            const uint8_t* p = raw.data() + size_t(i) * bpp;
            uint8_t* px = image.bgra.data() + place(r, c) * 4;
            if (grey) {
                // Only 16-bit grey reaches here: byte 0 is the grey, byte 1 the alpha.
                px[0] = px[1] = px[2] = p[0];
                px[3] = p[1];
                continue;
            }
            const TPaletteEntry e = Colour(p, info.pixelDepth);
            px[0] = e.blue;
            px[1] = e.green;
            px[2] = e.red;
            // Only 32-bit pixels carry alpha; all others are opaque.
            px[3] = info.pixelDepth == 32 ? p[3] : 255;
        }
    return true;
}

bool EncodeTgaIndexed(const IndexedImage& image, std::vector<uint8_t>& out) {
    const uint64_t area = uint64_t(std::max(image.width, 0)) * uint64_t(std::max(image.height, 0));
    if (!Writable(image.width, image.height, image.pixels.size(), area + 1024)) return false;
    out.clear();
    // The 768 bytes are the 256 three-byte map entries the header declares.
    out.reserve(size_t(area) + kHeaderSize + 768);
    PutHeader(out, 1, image.width, image.height, 8, true, 0);
    for (const TPaletteEntry& e : image.palette)
        out.insert(out.end(), {e.blue, e.green, e.red});
    // Only width × height pixels are written, even if the buffer holds more.
    out.insert(out.end(), image.pixels.begin(), image.pixels.begin() + int64_t(area));
    return true;
}

bool EncodeTgaTrueColour(const RgbaImage& image, bool withAlpha, std::vector<uint8_t>& out) {
    const uint64_t area = uint64_t(std::max(image.width, 0)) * uint64_t(std::max(image.height, 0));
    if (!Writable(image.width, image.height, image.bgra.size() / 4, area * 4 + kHeaderSize)) return false;
    out.clear();
    out.reserve(size_t(area * (withAlpha ? 4 : 3)) + kHeaderSize);
    PutHeader(out, 2, image.width, image.height, withAlpha ? 32 : 24, false, withAlpha ? 8 : 0);
    for (uint64_t i = 0; i < area; ++i) {
        const uint8_t* px = image.bgra.data() + i * 4;
        // The BGRA layout already matches Targa's byte order, so each pixel is copied as it is,
        // with alpha dropped at 24 bits.
        out.insert(out.end(), px, px + (withAlpha ? 4 : 3));
    }
    return true;
}

bool ReadTgaFile(const std::string& name, TgaPicture& picture, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(name, bytes, error)) return false;
    return DecodeTga(bytes, name, picture, error);
}

bool WriteTgaIndexedFile(const std::string& name, const IndexedImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!EncodeTgaIndexed(image, bytes)) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    return SaveWholeFile(name, bytes, error);
}

bool WriteTgaTrueColourFile(const std::string& name, const IndexedImage& image, const uint8_t* alpha,
                            int transparentIndex, bool withPaletteFile, std::string& error) {
    RgbaImage rgba = ExpandForTrueColour(image, alpha, transparentIndex);
    std::vector<uint8_t> bytes;
    // An empty expansion is reported as a memory failure, like a refused encode.
    if (rgba.bgra.empty() || !EncodeTgaTrueColour(rgba, rgba.hasAlpha, bytes)) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    // The expanded picture is released before the files are written; only the encoded bytes are
    // still needed.
    rgba = RgbaImage{};
    // Writes the encoded bytes under the name it is given, reporting into message.
    CompanionWriter main = [&](const std::string& file, std::string& message) {
        return SaveWholeFile(file, bytes, message);
    };
    // A palette is passed only when a palette file is asked for.
    return SaveTrueColourSet(name, main, withPaletteFile ? &image.palette : nullptr, error);
}

} // namespace quillet
