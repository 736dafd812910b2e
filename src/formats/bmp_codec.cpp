/*
 * Decodes BMP byte spans into indexed or BGRA pictures and encodes pictures back into BMP bytes.
 * ReadBmpInfo checks the headers and fills a BmpInfo with the size, depth, compression, masks,
 * palette and data offset. DecodeBmp calls it first, then copies or unpacks stored rows, runs
 * DecodeRle, or scales masked fields through Channel. The encoders write a 14-byte file header and
 * a 40- or 108-byte info header, then bottom-up rows padded to four bytes. The file forms wrap
 * these with ReadWholeFile and SaveWholeFile; the true-colour path goes through
 * ExpandForTrueColour and SaveTrueColourSet.
 */
#include "formats/bmp_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/accessor_companion.h"
#include "formats/file.h"
#include "formats/file_bytes.h"
#include "formats/limits.h"
#include "formats/palette_files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unistd.h>

namespace quillet {
namespace {

// Side limit for both reading and writing, checked on top of PictureTooLarge.
constexpr int64_t kMaxSide = 32768;
// Compression codes as stored at offset 16 of the info header.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// Error text for a key, followed by the file name in brackets.
std::string Fail(const char* key, const std::string& name) {
    return Text(key) + " [" + name + "]";
}

// Stored row length: the row's bits are rounded up to a multiple of 32 and given in bytes. For
// example, width 3 at 24 bits gives (72+31)/32 = 3 words, which is 12 bytes, and width 5 at 1 bit
// gives 4 bytes.
int64_t RowBytes(int64_t width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// Scales a masked component to 0..255, rounding, for any field width up to 32 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        // The shift brings the field down to bit 0, and max is the shifted mask. For mask 0x03E0,
        // shift is 5 and max is 31.
        shift = std::countr_zero(m);
        max = uint64_t(m >> shift);
    }
    uint8_t Get(uint32_t pixel) const {
        // A zero mask yields 0 for every pixel, which is how files without an alpha field end up
        // with alpha 0.
        if (max == 0) return 0;
        uint64_t v = (pixel & mask) >> shift;
        if (v > max) v = max; // a mask with holes
        // 64-bit arithmetic keeps v*255 in range for 32-bit fields, and adding max/2 rounds to
        // nearest. With max 31 and v 16, (4080+15)/31 gives 132.
        return uint8_t((v * 255 + max / 2) / max);
    }
};

} // namespace

// Resets info and error, then reads the file header, the info header, any masks, the palette and
// finally the data offset, in that order, stopping at the first failure.
bool ReadBmpInfo(std::span<const uint8_t> file, const std::string& name, BmpInfo& info, std::string& error) {
    info = BmpInfo{};
    error.clear();
    const int64_t size = int64_t(file.size());
    // 18 bytes are the 14-byte file header plus the 4-byte size field of the info header read
    // next.
    if (size < 18) {
        error = Fail("STRING_CONST.0037", name);
        return false;
    }
    if (file[0] != 'B' || file[1] != 'M') {
        error = Fail("STRING_CONST.formats.error.bmpInvalid", name);
        return false;
    }
    const int64_t headerSize = GetU32(file, 14);
    // 12 is the OS/2 core header; any other size from 16 to 1024 is taken, and fields it leaves
    // out read as zero from the copy below.
    if (headerSize != 12 && (headerSize < 16 || headerSize > 1024)) {
        error = Fail("STRING_CONST.formats.error.bmpInvalid", name);
        return false;
    }
    if (14 + headerSize > size) {
        error = Fail("STRING_CONST.0037", name);
        return false;
    }
    // Work on a zero-padded copy, so fields a short header version leaves out read as 0.
    uint8_t header[128] = {};
    // At most 128 bytes are copied, so fields beyond that in larger headers are ignored; offsets
    // into h count from the start of the info header.
    std::memcpy(header, file.data() + 14, size_t(std::min<int64_t>(headerSize, 128)));
    std::span<const uint8_t> h(header, sizeof header);

    int64_t width, height;
    uint32_t clrUsed = 0;
    if (headerSize == 12) {
        info.os2 = true;
        width = GetU16(h, 4);
        // The core header has 16-bit sides; only the height is read as signed, so that a negative
        // value marks top-down rows.
        height = int16_t(GetU16(h, 6));
        info.bitCount = GetU16(h, 10);
    } else {
        width = int32_t(GetU32(h, 4));
        height = int32_t(GetU32(h, 8));
        info.bitCount = GetU16(h, 14);
        info.compression = GetU32(h, 16);
        clrUsed = GetU32(h, 32);
    }
    // Height is int64 here, so negating the most negative 32-bit value cannot overflow;
    // PictureTooLarge then sees the positive size.
    if (height < 0) {
        info.topDown = true;
        height = -height;
    }
    if (PictureTooLarge(width, height)) {
        error = TooLargeError(width, height, name);
        return false;
    }
    const int bits = info.bitCount;
    const uint32_t comp = info.compression;
    const bool validDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    // RLE8 is allowed only at 8 bits and RLE4 only at 4; bit fields are allowed only at 16 or 32
    // bits; RLE combined with top-down rows is rejected below.
    const bool validCompression =
        comp == kRgb || (comp == kRle8 && bits == 8) || (comp == kRle4 && bits == 4) ||
        ((comp == kBitFields || comp == kAlphaBitFields) && (bits == 16 || bits == 32));
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || !validDepth ||
        !validCompression || (info.topDown && (comp == kRle8 || comp == kRle4))) {
        error = Fail("STRING_CONST.formats.error.bmpInvalid", name);
        return false;
    }
    info.width = int32_t(width);
    info.height = int32_t(height);

    int64_t paletteStart = 14 + headerSize;
    // Default masks are 5-5-5 for 16 bits and 8-8-8 with alpha in the top byte for 32 bits;
    // bit-field files replace them next. 24-bit files leave every mask at zero.
    if (bits == 16) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
    } else if (bits == 32) {
        info.masks[0] = 0x00FF0000;
        info.masks[1] = 0x0000FF00;
        info.masks[2] = 0x000000FF;
        info.masks[3] = 0xFF000000;
    }
    if (comp == kBitFields || comp == kAlphaBitFields) {
        const int count = comp == kAlphaBitFields ? 4 : 3;
        // 52 bytes is the 40-byte header plus three mask fields, and 56 adds the alpha mask.
        // Shorter headers store the masks right after the header, ahead of the palette, so
        // paletteStart moves past them.
        if (headerSize >= 52) {
            // Version 2 and later headers carry the masks themselves (alpha from version 3 on).
            for (int i = 0; i < 3; ++i)
                info.masks[i] = GetU32(h, 40 + 4 * i);
            info.masks[3] = headerSize >= 56 ? GetU32(h, 52) : 0;
        } else {
            if (paletteStart + 4 * count > size) {
                error = Fail("STRING_CONST.0037", name);
                return false;
            }
            for (int i = 0; i < count; ++i)
                info.masks[i] = GetU32(file, size_t(paletteStart + 4 * i));
            if (count == 3) info.masks[3] = 0;
            paletteStart += 4 * count;
        }
    }

    info.bitsPerPixel = bits == 32 ? 24 : bits;
    // This only reflects the mask; DecodeBmp still treats an alpha field that is zero everywhere
    // as opaque.
    info.hasAlpha = bits == 32 && info.masks[3] != 0;
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        // A clrUsed that is nonzero and below 2^bits limits the entries; otherwise the full count
        // is used. At 8 bits, clrUsed 16 gives 16 entries, while 0 or 300 gives 256.
        info.colours = int(clrUsed != 0 && clrUsed < full ? clrUsed : full);
        // OS/2 1.x palettes hold 3-byte entries, every later kind 4-byte ones.
        const int entry = info.os2 ? 3 : 4;
        if (paletteStart + int64_t(info.colours) * entry > size) {
            error = Fail("STRING_CONST.0037", name);
            return false;
        }
        for (int i = 0; i < info.colours; ++i) {
            const size_t at = size_t(paletteStart + int64_t(i) * entry);
            // File entries store blue first, so the bytes are taken in reverse order.
            info.palette[size_t(i)] = TPaletteEntry{file[at + 2], file[at + 1], file[at], 0};
        }
        paletteStart += int64_t(info.colours) * entry;
    }
    // The data offset is stored at file byte 10.
    info.dataOffset = GetU32(file, 10);
    if (info.dataOffset == 0) info.dataOffset = paletteStart; // some writers leave it unset
    // The offset must lie past the info header and inside the file; rows themselves are
    // bounds-checked by DecodeBmp.
    if (info.dataOffset < 14 + headerSize || info.dataOffset > size) {
        error = Fail("STRING_CONST.formats.error.bmpInvalid", name);
        return false;
    }
    return true;
}

namespace {

// Decodes RLE8/RLE4 data into a top-down plane, starting at the bottom row. Pixels past the right edge
// are dropped (several writers encode a row's padding as pixels); pixels or a delta that would land
// above the top row, and data that ends before the end-of-bitmap code, are errors.
bool DecodeRle(std::span<const uint8_t> data, bool four, int64_t width, int64_t height, uint8_t* plane) {
    // x and y are the write cursor. RLE data is stored bottom-up, so y starts at the last row of
    // the top-down plane and decreases.
    int64_t pos = 0, x = 0, y = height - 1;
    const int64_t n = int64_t(data.size());
    // Number of a run's pixels that still fit in the row. With width 10, x 8 and count 5, this
    // gives 2; once x is past the width it gives 0, so nothing is written.
    auto visible = [&](int64_t count) { return std::clamp<int64_t>(width - x, 0, count); };
    for (;;) {
        // Codes start on even offsets from the data start, and absolute runs are padded to that
        // boundary; aligning here skips the pad byte.
        if (pos & 1) ++pos;
        if (pos + 2 > n) return false;
        const uint8_t count = data[size_t(pos)], value = data[size_t(pos + 1)];
        pos += 2;
        // An encoded run repeats value count times. RLE4 alternates the high and low nibbles, and
        // x advances by the full count even when the run is clipped.
        if (count > 0) {
            // After an end-of-line on the top row y is -1, and only the end-of-bitmap code is
            // still accepted.
            if (y < 0) return false;
            const int64_t at = y * width + x;
            for (int64_t i = 0, m = visible(count); i < m; ++i)
                plane[at + i] = four ? uint8_t(i & 1 ? value & 15 : value >> 4) : value;
            x += count;
        } else if (value == 0) {
            --y;
            x = 0;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (pos + 2 > n) return false;
            x += data[size_t(pos)];
            y -= data[size_t(pos + 1)];
            pos += 2;
            if (y < 0) return false;
        } else {
            // An absolute run of value literal pixels. RLE4 packs two pixels per byte, so 5 pixels
            // take 3 bytes.
            const int64_t bytes = four ? (value + 1) / 2 : value;
            if (y < 0 || pos + bytes > n) return false;
            const int64_t at = y * width + x;
            for (int64_t i = 0, m = visible(value); i < m; ++i) {
                const uint8_t b = data[size_t(pos + (four ? i / 2 : i))];
                plane[at + i] = four ? uint8_t(i & 1 ? b & 15 : b >> 4) : b;
            }
            x += value;
            pos += bytes;
        }
    }
}

} // namespace

bool DecodeBmp(std::span<const uint8_t> file, const std::string& name, BmpPicture& picture,
               std::string& error) {
    picture = BmpPicture{};
    // Header checks and the palette come from ReadBmpInfo; on failure its error is returned
    // unchanged.
    if (!ReadBmpInfo(file, name, picture.info, error)) return false;
    const BmpInfo& info = picture.info;
    const int64_t w = info.width, h = info.height, bits = info.bitCount;
    const int64_t size = int64_t(file.size());
    const bool rle = info.compression == kRle8 || info.compression == kRle4;
    const int64_t rowBytes = RowBytes(w, int(bits));
    // Uncompressed rows must all lie inside the file, while RLE bounds are checked code by code.
    // With sides of at most 32768 the product stays far within int64.
    if (!rle && info.dataOffset + rowBytes * h > size) {
        error = Fail("STRING_CONST.0037", name);
        return false;
    }
    picture.isIndexed = bits <= 8;
    // One byte per index or four per BGRA pixel, checked with MayAllocate before anything is
    // allocated.
    const uint64_t planeBytes = uint64_t(w * h) * (picture.isIndexed ? 1 : 4);
    if (!MayAllocate(planeBytes)) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    // Maps a top-down picture row to its stored row. In a bottom-up file of height 4, row 0 is
    // stored row 3.
    auto fileRow = [&](int64_t y) { // y is the picture's top-down row
        const int64_t stored = info.topDown ? y : h - 1 - y;
        return file.data() + info.dataOffset + stored * rowBytes;
    };

    if (picture.isIndexed) {
        IndexedImage& img = picture.indexed;
        img.width = info.width;
        img.height = info.height;
        img.palette = info.palette;
        img.colours = info.colours;
        // Zero-filled, so pixels that RLE skips with deltas, early line ends or an early end keep
        // index 0.
        img.pixels.assign(size_t(w * h), 0);
        if (rle) {
            if (!DecodeRle(file.subspan(size_t(info.dataOffset)), info.compression == kRle4, w, h,
                           img.pixels.data())) {
                // On failure only the pixels are dropped; picture.info stays filled.
                picture.indexed = IndexedImage{};
                error = Fail("STRING_CONST.formats.error.bmpRle", name);
                return false;
            }
            return true;
        }
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t* src = fileRow(y);
            uint8_t* dst = img.pixels.data() + y * w;
            if (bits == 8) {
                std::memcpy(dst, src, size_t(w));
            } else if (bits == 4) {
                // At 4 bits the high nibble holds the left pixel; at 1 bit the most significant
                // bit does.
                for (int64_t x = 0; x < w; ++x)
                    dst[x] = x & 1 ? src[x / 2] & 15 : src[x / 2] >> 4;
            } else {
                for (int64_t x = 0; x < w; ++x)
                    dst[x] = (src[x / 8] >> (7 - (x & 7))) & 1;
            }
        }
        return true;
    }

    RgbaImage& img = picture.rgba;
    img.width = info.width;
    img.height = info.height;
    img.bgra.assign(size_t(w * h * 4), 0);
    const Channel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]), alpha(info.masks[3]);
    bool anyAlpha = false;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* src = fileRow(y);
        uint8_t* dst = img.bgra.data() + y * w * 4;
        for (int64_t x = 0; x < w; ++x, dst += 4) {
            // 24-bit data is already stored B, G, R. Alpha stays 0 here and becomes 255 below,
            // because anyAlpha stays false.
            if (bits == 24) {
                dst[0] = src[x * 3];
                dst[1] = src[x * 3 + 1];
                dst[2] = src[x * 3 + 2];
                continue;
            }
            // 16-bit pixels are assembled little-endian from two bytes; 32-bit ones are read with
            // GetU32. Each channel is then scaled through its mask.
            const uint32_t px =
                bits == 16 ? uint32_t(src[x * 2] | src[x * 2 + 1] << 8) : GetU32(src, size_t(x * 4));
            dst[0] = blue.Get(px);
            dst[1] = green.Get(px);
            dst[2] = red.Get(px);
            dst[3] = alpha.Get(px);
            anyAlpha |= dst[3] != 0;
        }
    }
    // An alpha field that is zero everywhere is an unused byte, not a transparent picture.
    img.hasAlpha = anyAlpha;
    if (!anyAlpha)
        for (size_t i = 3; i < img.bgra.size(); i += 4)
            img.bgra[i] = 255;
    return true;
}

namespace {

// The 14-byte file header: signature, total size cut to 32 bits, a reserved zero and the data
// offset.
void PutFileHeader(std::vector<uint8_t>& out, uint64_t fileSize, uint32_t dataOffset) {
    PutBytes(out, "BM", 2);
    PutU32(out, uint32_t(fileSize));
    PutU32(out, 0);
    PutU32(out, dataOffset);
}

// The first 40 bytes of the info header. A positive height means bottom-up rows, planes is 1, and
// important colours is 0.
void PutInfoHeader(std::vector<uint8_t>& out, uint32_t headerSize, int32_t w, int32_t h, int bits,
                   uint32_t compression, uint32_t imageBytes, uint32_t colours) {
    PutU32(out, headerSize);
    PutU32(out, uint32_t(w));
    PutU32(out, uint32_t(h));
    PutU16(out, 1);
    PutU16(out, uint16_t(bits));
    PutU32(out, compression);
    PutU32(out, imageBytes);
    PutU32(out, 2835); // 72 dots per inch
    PutU32(out, 2835);
    PutU32(out, colours);
    PutU32(out, 0);
}

// The same side bounds that reading enforces.
bool Writable(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide;
}

} // namespace

bool EncodeBmpIndexed(const IndexedImage& image, bool leastColours, std::vector<uint8_t>& out) {
    out.clear();
    const int64_t w = image.width, h = image.height;
    // pixels must hold at least width × height indexes.
    if (!Writable(w, h) || int64_t(image.pixels.size()) < w * h) return false;
    int bits = 8;
    if (leastColours) {
        const uint8_t highest =
            image.pixels.empty() ? 0 : *std::max_element(image.pixels.begin(), image.pixels.end());
        // The highest index picks the depth: at most 1 gives 1 bit, below 16 gives 4 bits,
        // otherwise 8. Pixels {0, 3, 9} give 4 bits and 16 palette entries.
        bits = highest <= 1 ? 1 : highest < 16 ? 4 : 8;
    }
    const int colours = 1 << bits;
    const int64_t rowBytes = RowBytes(w, bits);
    // 54 is the two headers, followed by four bytes per palette entry; at 8 bits this gives 54 +
    // 1024 = 1078.
    const uint32_t dataOffset = uint32_t(54 + 4 * colours);
    const uint64_t total = dataOffset + uint64_t(rowBytes * h);
    if (!MayAllocate(total)) return false;
    out.reserve(size_t(total));
    PutFileHeader(out, total, dataOffset);
    PutInfoHeader(out, 40, image.width, image.height, bits, kRgb, uint32_t(rowBytes * h), uint32_t(colours));
    for (int i = 0; i < colours; ++i) {
        const TPaletteEntry& e = image.palette[size_t(i)];
        const uint8_t quad[4] = {e.blue, e.green, e.red, 0};
        PutBytes(out, quad, 4);
    }
    // Zero-filling lets the packed depths OR pixels into place and leaves the row padding at 0.
    out.resize(size_t(total), 0);
    for (int64_t y = 0; y < h; ++y) {
        // The first stored row is the picture's bottom row.
        const uint8_t* src = image.pixels.data() + (h - 1 - y) * w;
        uint8_t* dst = out.data() + dataOffset + y * rowBytes;
        if (bits == 8) {
            std::memcpy(dst, src, size_t(w));
        } else if (bits == 4) {
            for (int64_t x = 0; x < w; ++x)
                dst[x / 2] |= uint8_t(x & 1 ? src[x] : src[x] << 4);
        } else {
            for (int64_t x = 0; x < w; ++x)
                dst[x / 8] |= uint8_t(src[x] << (7 - (x & 7)));
        }
    }
    return true;
}

bool EncodeBmpTrueColour(const RgbaImage& image, bool withAlpha, std::vector<uint8_t>& out) {
    out.clear();
    const int64_t w = image.width, h = image.height;
    // bgra must hold four bytes per pixel.
    if (!Writable(w, h) || int64_t(image.bgra.size()) < w * h * 4) return false;
    const int bits = withAlpha ? 32 : 24;
    const int64_t rowBytes = RowBytes(w, bits);
    // The alpha form uses the version-4 header: only from there on do readers take the alpha mask.
    const uint32_t headerSize = withAlpha ? 108 : 40;
    // This gives 122 for the alpha form and 54 otherwise.
    const uint32_t dataOffset = 14 + headerSize;
    const uint64_t total = dataOffset + uint64_t(rowBytes * h);
    if (!MayAllocate(total)) return false;
    out.reserve(size_t(total));
    PutFileHeader(out, total, dataOffset);
    PutInfoHeader(out, headerSize, image.width, image.height, bits, withAlpha ? kBitFields : kRgb,
                  uint32_t(rowBytes * h), 0);
    // The masks match the BGRA byte order of RgbaImage, so rows are copied unchanged below. The
    // header then totals 40 + 16 + 4 + 48 = 108 bytes.
    if (withAlpha) {
        PutU32(out, 0x00FF0000);
        PutU32(out, 0x0000FF00);
        PutU32(out, 0x000000FF);
        PutU32(out, 0xFF000000);
        PutU32(out, 0x73524742);             // colour space "sRGB"
        out.resize(out.size() + 36 + 12, 0); // end points and gamma, unused with sRGB
    }
    // out already ends at dataOffset here, so this appends the zeroed rows.
    out.resize(size_t(total), 0);
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* src = image.bgra.data() + (h - 1 - y) * w * 4;
        uint8_t* dst = out.data() + dataOffset + y * rowBytes;
        if (withAlpha) {
            std::memcpy(dst, src, size_t(w * 4));
        } else {
            for (int64_t x = 0; x < w; ++x)
                std::memcpy(dst + x * 3, src + x * 4, 3);
        }
    }
    return true;
}

RgbaImage ExpandForTrueColour(const IndexedImage& image, const uint8_t* alpha, int transparentIndex) {
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    const size_t count = size_t(int64_t(image.width) * image.height);
    // Too few pixels, or a refused allocation, returns an empty image; WriteBmpTrueColourFile
    // treats an empty bgra as failure.
    if (image.pixels.size() < count || !MayAllocate(count * 4)) return RgbaImage{};
    out.bgra.resize(count * 4);
    // A transparentIndex outside 0..255 means there is no transparent colour.
    out.hasAlpha = alpha != nullptr || (transparentIndex >= 0 && transparentIndex <= 255);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t index = image.pixels[i];
        const TPaletteEntry& e = image.palette[index];
        uint8_t* px = out.bgra.data() + i * 4;
        px[0] = e.blue;
        px[1] = e.green;
        px[2] = e.red;
        // The alpha plane takes precedence and must hold width × height levels. Otherwise, with
        // transparentIndex 5, pixels of index 5 get alpha 0 and all others 255.
        px[3] = alpha ? alpha[i] : (out.hasAlpha && index == transparentIndex ? 0 : 255);
    }
    return out;
}

bool ReadBmpFile(const std::string& name, BmpPicture& picture, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(name, bytes, error)) return false;
    return DecodeBmp(bytes, name, picture, error);
}

bool WriteBmpIndexedFile(const std::string& name, const IndexedImage& image, bool leastColours,
                         std::string& error) {
    std::vector<uint8_t> bytes;
    // Every encoder failure, whether from bounds or allocation, gets the same message.
    if (!EncodeBmpIndexed(image, leastColours, bytes)) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    return SaveWholeFile(name, bytes, error);
}

bool WriteBmpTrueColourFile(const std::string& name, const IndexedImage& image, const uint8_t* alpha,
                            int transparentIndex, bool withPaletteFile, std::string& error) {
    RgbaImage rgba = ExpandForTrueColour(image, alpha, transparentIndex);
    std::vector<uint8_t> bytes;
    // hasAlpha picks between the 32-bit form and the 24-bit form.
    if (rgba.bgra.empty() || !EncodeBmpTrueColour(rgba, rgba.hasAlpha, bytes)) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    // The expanded pixels are released before saving, since only the encoded bytes are needed from
    // here on.
    rgba = RgbaImage{};
    CompanionWriter main = [&](const std::string& file, std::string& message) {
        return SaveWholeFile(file, bytes, message);
    };
    // The palette is passed only when withPaletteFile is set.
    return SaveTrueColourSet(name, main, withPaletteFile ? &image.palette : nullptr, error);
}

} // namespace quillet
