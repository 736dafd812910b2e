/*
 * Reads and writes 256-colour PCX images, in memory or in files. ReadPcxInfo checks the 128-byte
 * header and takes the palette from the last 768 bytes. DecodePcx calls it first, then expands the
 * run-length rows between header and palette into a width-by-height index buffer. EncodePcx writes
 * a fixed header, rows padded to an even length and run-length coded, the 12 marker and the
 * palette. The file functions wrap these with whole-file reading and saving.
 */
#include "formats/pcx_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file.h"
#include "formats/file_bytes.h"
#include "formats/limits.h"

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {

// Largest accepted width or height, checked on decoding and encoding alike.
constexpr int64_t kMaxSide = 32768;
constexpr int64_t kHeader = 128;
constexpr int64_t kPalette = 768;

// Builds the localized message for key, followed by the file name in brackets.
std::string Fail(const char* key, const std::string& name) {
    return Text(key) + " [" + name + "]";
}

} // namespace

bool ReadPcxInfo(std::span<const uint8_t> file, const std::string& name, PcxInfo& info, std::string& error) {
    info = PcxInfo{};
    error.clear();
    const int64_t size = int64_t(file.size());
    // The header and the palette block together need 896 bytes. Shorter files are rejected along
    // with a wrong first byte.
    if (size < kHeader + kPalette || file[0] != 10) {
        error = Fail("STRING_CONST.formats.error.pcxInvalid", name);
        return false;
    }
    if (file[1] != 5) {
        error = Fail("STRING_CONST.formats.error.pcxVersion", name);
        return false;
    }
    // Only one plane of 8 bits is a 256-colour picture; 8 planes of 1 bit multiply to 8 as well but are
    // laid out plane after plane.
    if (file[3] != 8 || file[65] != 1) {
        error = Fail("STRING_CONST.formats.error.not256Colours", name);
        return false;
    }
    // Coordinates are signed 16-bit values. For example, xMin 0 and xMax 639 give width 640, while
    // xMax below xMin gives a width under 1 that is rejected below.
    const int64_t xMin = int16_t(GetU16(file, 4)), yMin = int16_t(GetU16(file, 6));
    const int64_t xMax = int16_t(GetU16(file, 8)), yMax = int16_t(GetU16(file, 10));
    const int64_t width = xMax - xMin + 1, height = yMax - yMin + 1;
    info.bytesPerLine = GetU16(file, 66);
    // The size limit is tested before the range check, so oversized pictures get the too-large
    // message rather than the invalid one.
    if (PictureTooLarge(width, height)) {
        error = TooLargeError(width, height, name);
        return false;
    }
    // Rows may be padded, but a stored row shorter than the width could not fill it.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || info.bytesPerLine < width) {
        error = Fail("STRING_CONST.formats.error.pcxInvalid", name);
        return false;
    }
    info.width = int32_t(width);
    info.height = int32_t(height);
    // Only encoding byte 1 means run-length data; any other value is read as raw bytes.
    info.compressed = file[2] == 1;
    const uint8_t* pal = file.data() + size - kPalette;
    for (size_t i = 0; i < 256; ++i)
        info.palette[i] = {pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2], 0};
    return true;
}

bool DecodePcx(std::span<const uint8_t> file, const std::string& name, IndexedImage& image,
               std::string& error) {
    image = IndexedImage{};
    PcxInfo info;
    if (!ReadPcxInfo(file, name, info, error)) return false;
    const int64_t w = info.width, h = info.height, stride = info.bytesPerLine;
    // The budget covers the index buffer plus one row buffer of stride bytes.
    if (!MayAllocate(uint64_t(w * h) + uint64_t(stride))) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    // Pixel data lies between the header and the palette block with its 12 marker byte in front.
    const uint8_t* data = file.data() + kHeader;
    // end is an offset from data. For example, a 2000-byte file gives 2000 - 128 - 768 - 1 = 1103
    // readable bytes. It is clamped to 0 for files with no pixel data.
    const int64_t end = std::max<int64_t>(0, int64_t(file.size()) - kHeader - kPalette - 1);
    int64_t pos = 0;
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    std::vector<uint8_t> pixels(size_t(w * h));
    // A run may carry over into the next row (some writers do that), so its remainder is kept.
    int64_t runLeft = 0;
    uint8_t runValue = 0;
    for (int64_t y = 0; y < h; ++y) {
        int64_t x = 0;
        // The whole stored row is decoded, pad bytes included, so reading stays aligned with the
        // next row.
        while (x < stride) {
            if (runLeft > 0) {
                const int64_t n = std::min(runLeft, stride - x);
                std::memset(row.data() + x, runValue, size_t(n));
                x += n;
                runLeft -= n;
                continue;
            }
            // Data never comes from the 768 palette bytes at the end.
            if (pos >= end) {
                error = Fail("STRING_CONST.formats.error.loadingImage", name);
                return false;
            }
            const uint8_t b = data[pos++];
            // A byte of 192 or more is a count in its low six bits followed by the value. A count
            // of 0 adds nothing, and the loop reads on.
            if (info.compressed && b >= 192) {
                if (pos >= end) {
                    error = Fail("STRING_CONST.formats.error.loadingImage", name);
                    return false;
                }
                runValue = data[pos++];
                runLeft = b & 63;
            } else {
                row[size_t(x++)] = b;
            }
        }
        // Only the first w bytes of each row are kept; padding beyond the width is dropped.
        std::memcpy(pixels.data() + y * w, row.data(), size_t(w));
    }
    image.width = info.width;
    image.height = info.height;
    image.pixels = std::move(pixels);
    image.palette = info.palette;
    image.colours = 256;
    return true;
}

bool EncodePcx(const IndexedImage& image, std::vector<uint8_t>& out) {
    out.clear();
    const int64_t w = image.width, h = image.height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || int64_t(image.pixels.size()) < w * h) return false;
    // Rounds the width up to even: 5 becomes 6, while 6 stays 6.
    const int64_t stride = (w + 1) & ~int64_t(1);
    // Worst case two bytes per pixel, plus header and palette.
    const uint64_t worst = uint64_t(kHeader + 1 + kPalette) + uint64_t(stride * h * 2);
    if (!MayAllocate(worst)) return false;
    // The reserve is only an estimate; the vector grows past it as needed.
    out.reserve(size_t(kHeader + 1 + kPalette + stride * h * 5 / 4));
    const uint8_t start[4] = {10, 5, 1, 8};
    PutBytes(out, start, 4);
    PutU16(out, 0);
    PutU16(out, 0);
    // The header stores the last column and row, so a 640 by 480 image gives 639 and 479.
    PutU16(out, uint32_t(w - 1));
    PutU16(out, uint32_t(h - 1));
    PutU16(out, uint32_t(w)); // the resolution fields hold the size
    PutU16(out, uint32_t(h));
    // Skips the 48-byte header palette and the reserved byte, then writes one plane at offset 65
    // and the row length at 66.
    out.resize(out.size() + 48 + 1, 0);
    out.push_back(1);
    PutU16(out, uint32_t(stride));
    // Pads the header with zeros up to 128 bytes.
    out.resize(size_t(kHeader), 0);

    std::vector<uint8_t> row(size_t(stride), 0); // an odd width's pad byte is 0
    for (int64_t y = 0; y < h; ++y) {
        std::memcpy(row.data(), image.pixels.data() + y * w, size_t(w));
        for (int64_t x = 0; x < stride;) {
            const uint8_t v = row[size_t(x)];
            int64_t n = 1;
            // Runs stop at 63 because the count has only six bits, and they never cross a row end.
            while (x + n < stride && n < 63 && row[size_t(x + n)] == v)
                ++n;
            // Lone values below 192 are written as they are. Anything else needs a count byte, so
            // the decoder does not take the value itself as a count.
            if (n > 1 || v >= 192) {
                out.push_back(uint8_t(192 + n));
                out.push_back(v);
            } else {
                out.push_back(v);
            }
            x += n;
        }
    }
    // The marker in front of the palette; the decoder's end offset leaves this byte out of the
    // pixel data.
    out.push_back(12);
    for (const auto& e : image.palette) {
        out.push_back(e.red);
        out.push_back(e.green);
        out.push_back(e.blue);
    }
    return true;
}

bool ReadPcxFile(const std::string& name, IndexedImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(name, bytes, error)) return false;
    return DecodePcx(bytes, name, image, error);
}

bool WritePcxFile(const std::string& name, const IndexedImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!EncodePcx(image, bytes) || !SaveWholeFile(name, bytes, error)) {
        // Any failure, including one reported by SaveWholeFile, ends with the saving message.
        error = Fail("STRING_CONST.formats.error.savingImage", name);
        return false;
    }
    return true;
}

} // namespace quillet
