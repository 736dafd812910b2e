/*
 * Parses and builds the byte layouts of icon and cursor files and of animated cursors (RIFF
 * "ACON"). ReadIcoInfo checks the file header, the first directory entry and that image's own
 * header, and finds where its data starts. DecodeIco relies on it and then unpacks either PNG data
 * or the bottom-up bitmap rows and AND mask into top-down buffers. EncodeIco writes the reverse
 * for a single image. ScanAni walks the RIFF chunks, collecting spans of embedded icon files plus
 * an icon index and a rate per step. EncodeAni writes the header, rate and "fram" list chunks and
 * patches the RIFF size last.
 */
#include "formats/ico_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file_bytes.h"
#include "formats/limits.h"
#include "formats/png_codec.h"

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {

// A 6-byte file header and the first 16-byte directory entry, the only one read.
constexpr size_t kDirectory = 6 + 16;
// The size of the standard BITMAPINFOHEADER.
constexpr uint32_t kInfoSize = 40;

std::string Fail(const char* key, const std::string& name) {
    return Text(key) + " [" + name + "]";
}

// Rows are padded to whole 32-bit words. Width 5 at 4 bits is 20 bits, which pads to 4 bytes.
// Width 33 at 1 bit pads to 8 bytes.
int64_t RowBytes(int64_t width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

bool IsPng(std::span<const uint8_t> bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

// False when fewer than four bytes remain at that offset.
bool Is(std::span<const uint8_t> bytes, size_t at, const char* id) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, id, 4) == 0;
}

} // namespace

bool ReadIcoInfo(std::span<const uint8_t> file, const std::string& name, IcoInfo& info, std::string& error) {
    error.clear();
    // Reset so the hot spot keeps −1 for icons.
    info = IcoInfo{};
    if (file.size() < kDirectory) {
        error = Fail("STRING_CONST.001A", name);
        return false;
    }
    // The type follows the 2-byte reserved word.
    info.type = int(GetU16(file, 2));
    if (info.type != 1 && info.type != 2) {
        error = Fail("STRING_CONST.ico.error.invalid", name);
        return false;
    }
    if (info.type == 2) {
        // In a cursor's directory entry, the planes and bit-count fields hold the hot spot.
        info.hotSpotX = int32_t(GetU16(file, 6 + 4));
        info.hotSpotY = int32_t(GetU16(file, 6 + 6));
    }
    // The entry's last field gives the image's offset.
    info.dataOffset = int64_t(GetU32(file, 6 + 12));
    // The image must start at or after the directory and inside the file. An offset equal to the
    // file size leaves an empty span, which the later header checks reject.
    if (info.dataOffset < int64_t(kDirectory) || info.dataOffset > int64_t(file.size())) {
        error = Fail("STRING_CONST.0037", name);
        return false;
    }
    const std::span<const uint8_t> data = file.subspan(size_t(info.dataOffset));
    if (IsPng(data)) {
        PngPicture png;
        // Any error from DecodePng makes the file invalid. Only its width and height are kept
        // here.
        if (!DecodePng(data.data(), data.size(), png, true).empty()) {
            error = Fail("STRING_CONST.ico.error.invalid", name);
            return false;
        }
        info.png = true;
        info.width = png.info.width;
        info.height = png.info.height;
        // PNG images count as 32 bits, so they report alpha and 8 bits per pixel.
        info.bitCount = 32;
    } else {
        if (data.size() < kInfoSize) {
            error = Fail("STRING_CONST.0037", name);
            return false;
        }
        const uint32_t headerSize = GetU32(data, 0);
        // Widths are read signed, so a value with the top bit set is negative and rejected.
        const int64_t width = int32_t(GetU32(data, 4));
        // The stored height covers the colour rows and the mask rows, so a 32-high icon stores 64.
        // Anything under 2 would halve to 0, and 65 halves to 32.
        const int64_t doubled = int32_t(GetU32(data, 8));
        info.bitCount = int(GetU16(data, 14));
        const uint32_t compression = GetU32(data, 16);
        const int bits = info.bitCount;
        // Icons are bottom-up with colour and mask rows counted together, so the height is positive.
        if (headerSize < kInfoSize || headerSize > data.size() || width < 1 || doubled < 2 || compression != 0 ||
            !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
            error = Fail("STRING_CONST.ico.error.invalid", name);
            return false;
        }
        info.width = int32_t(std::min<int64_t>(width, INT32_MAX));
        info.height = int32_t(doubled / 2);
    }
    if (PictureTooLarge(info.width, info.height)) {
        error = TooLargeError(info.width, info.height, name);
        return false;
    }
    info.hasAlpha = info.bitCount == 32;
    // A 32-bit picture is reported as 8 bits plus alpha.
    info.bitsPerPixel = info.bitCount == 32 ? 8 : info.bitCount;
    return true;
}

bool DecodeIco(std::span<const uint8_t> file, const std::string& name, IcoPicture& picture, std::string& error) {
    picture = IcoPicture{};
    IcoInfo& info = picture.info;
    if (!ReadIcoInfo(file, name, info, error)) return false;
    const std::span<const uint8_t> data = file.subspan(size_t(info.dataOffset));
    const int64_t w = info.width, h = info.height;
    const uint64_t area = uint64_t(w) * uint64_t(h);
    // The allocation check runs before any buffer is sized, and a refusal fails the decode.
    if (!MayAllocate(area * 5)) {
        error = Fail("STRING_CONST.0016", name);
        return false;
    }
    if (info.png) {
        PngPicture png;
        // This is the full decode. The earlier call only validated the data.
        if (!DecodePng(data.data(), data.size(), png).empty()) {
            error = Fail("STRING_CONST.0037", name);
            return false;
        }
        picture.isIndexed = png.indexed;
        if (png.indexed) {
            picture.indexed = std::move(png.image);
            picture.mask.resize(size_t(area));
            for (size_t i = 0; i < picture.mask.size(); ++i)
                picture.mask[i] = png.alpha[picture.indexed.pixels[i]] == 0;
        } else {
            picture.rgba = std::move(png.rgba);
            // RGB PNG images are always flagged as having alpha.
            picture.rgba.hasAlpha = true;
        }
        return true;
    }
    const int bits = info.bitCount;
    const int64_t headerSize = GetU32(data, 0);
    // The colour table holds 2, 16 or 256 entries for 1, 4 or 8 bits, and none for 24 or 32.
    const int64_t colours = bits <= 8 ? (int64_t(1) << bits) : 0;
    const int64_t rowBytes = RowBytes(w, bits), maskBytes = RowBytes(w, 1);
    // The table follows the header at its stated size, then the pixel rows, then the mask rows.
    // For a 32 × 32 8-bit icon with a 40-byte header, pixels start at 1064, the mask at 2088, and
    // 2216 bytes are needed.
    const int64_t pixelsAt = headerSize + colours * 4;
    const int64_t maskAt = pixelsAt + rowBytes * h;
    // The mask of true-colour images is not needed, so only indexed ones must carry it whole.
    const int64_t needed = bits <= 8 ? maskAt + maskBytes * h : maskAt;
    if (needed > int64_t(data.size())) {
        error = Fail("STRING_CONST.0037", name);
        return false;
    }
    if (bits <= 8) {
        picture.isIndexed = true;
        IndexedImage& image = picture.indexed;
        image.width = info.width;
        image.height = info.height;
        image.colours = 256;
        const uint8_t* table = data.data() + headerSize;
        for (int i = 0; i < 256; ++i) {
            // Indices wrap over the table. At 1 bit, index 255 takes colour 1 (255 % 2); at 4
            // bits, index 17 takes colour 1.
            const uint8_t* e = table + (i % colours) * 4;
            image.palette[size_t(i)] = {e[2], e[1], e[0], 0};
        }
        // One bit: colour 1 at index 255, so the two colours sit at the ends of the palette.
        image.pixels.resize(size_t(area));
        picture.mask.resize(size_t(area));
        for (int64_t y = 0; y < h; ++y) {
            // Stored rows are bottom-up, so output row y reads stored row h − 1 − y.
            const uint8_t* row = data.data() + pixelsAt + (h - 1 - y) * rowBytes;
            const uint8_t* maskRow = data.data() + maskAt + (h - 1 - y) * maskBytes;
            uint8_t* out = image.pixels.data() + y * w;
            uint8_t* masked = picture.mask.data() + y * w;
            for (int64_t x = 0; x < w; ++x) {
                // 1-bit pixels are read most significant bit first and become 0 or 255. 4-bit
                // pixels take the high nibble first.
                if (bits == 1) out[x] = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
                else if (bits == 4) out[x] = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
                else out[x] = row[x];
                // Mask bits are also read most significant first, and 1 means transparent.
                masked[x] = maskRow[x >> 3] >> (7 - (x & 7)) & 1;
            }
        }
        return true;
    }
    picture.isIndexed = false;
    RgbaImage& image = picture.rgba;
    image.width = info.width;
    image.height = info.height;
    image.hasAlpha = bits == 32;
    image.bgra.resize(size_t(area * 4));
    // 3 or 4 bytes per pixel, with the stored blue, green, red order kept. 24-bit pixels get alpha
    // 255.
    const int bytes = bits / 8;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = data.data() + pixelsAt + (h - 1 - y) * rowBytes;
        uint8_t* out = image.bgra.data() + y * w * 4;
        for (int64_t x = 0; x < w; ++x) {
            out[x * 4] = row[x * bytes];
            out[x * 4 + 1] = row[x * bytes + 1];
            out[x * 4 + 2] = row[x * bytes + 2];
            out[x * 4 + 3] = bits == 32 ? row[x * bytes + 3] : 255;
        }
    }
    return true;
}

bool EncodeIco(const IndexedImage& image, const IcoWriteOptions& options, std::vector<uint8_t>& out) {
    const int32_t w = image.width, h = image.height;
    // Any bit count other than 4 or 32 is written as 8.
    const int bits = options.bits == 4 || options.bits == 32 ? options.bits : 8;
    if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide || image.pixels.size() < size_t(w) * size_t(h))
        return false;
    const int colours = bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const int64_t rowBytes = RowBytes(w, bits), maskBytes = RowBytes(w, 1);
    // A 32 × 32 8-bit image gives 40 + 1024 + 1024 + 128 = 2216 bytes.
    const uint32_t dataSize = uint32_t(kInfoSize + colours * 4 + h * rowBytes + h * maskBytes);
    // A cursor is chosen only by hotSpotX. hotSpotY is clamped but never decides the type.
    const bool cursor = options.hotSpotX >= 0;
    // Out-of-range values mean nothing is masked.
    const int32_t t = options.transparent >= 0 && options.transparent <= 255 ? options.transparent : -1;
    out.clear();
    out.reserve(kDirectory + dataSize);
    PutU16(out, 0);
    PutU16(out, cursor ? 2 : 1);
    PutU16(out, 1);
    // The side is stored as one byte, so 256 becomes 0, which the directory reads as 256.
    out.push_back(uint8_t(w));
    out.push_back(uint8_t(h));
    out.push_back(bits == 4 ? 16 : 0);
    out.push_back(0);
    // For a cursor these fields hold the hot spot, clamped inside the picture. For an icon they
    // hold planes 1 and the bit count.
    PutU16(out, cursor ? uint32_t(std::clamp(options.hotSpotX, 0, w - 1)) : 1);
    PutU16(out, cursor ? uint32_t(std::clamp(options.hotSpotY, 0, h - 1)) : uint32_t(bits));
    PutU32(out, dataSize);
    // The image data starts right after the 22-byte directory.
    PutU32(out, uint32_t(kDirectory));
    PutU32(out, kInfoSize);
    PutU32(out, uint32_t(w));
    // The height is doubled because the mask rows follow the colour rows.
    PutU32(out, uint32_t(2 * h));
    PutU16(out, 1);
    PutU16(out, uint32_t(bits));
    // Compression, image size, both resolutions and both colour counts are all zero.
    for (int i = 0; i < 6; ++i)
        PutU32(out, 0);
    // At 4 bits only the first 16 entries are written, so pixel values keep just their low nibble.
    for (int i = 0; i < colours; ++i) {
        const TPaletteEntry& e = image.palette[size_t(i)];
        // At 8 bits the transparent entry is written black.
        if (bits == 8 && i == t) out.insert(out.end(), {0, 0, 0, 0});
        else out.insert(out.end(), {e.blue, e.green, e.red, 0});
    }
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint8_t* row = image.pixels.data() + int64_t(y) * w;
        const size_t start = out.size();
        // Each row is padded with zeros to its 32-bit boundary, and rows are written bottom-up.
        out.resize(start + size_t(rowBytes), 0);
        uint8_t* o = out.data() + start;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = row[x];
            // At 4 bits, transparent pixels become index 0. An even x fills the high nibble.
            if (bits == 4) o[x >> 1] |= uint8_t(((v == t ? 0 : v) & 15) << ((x & 1) ? 0 : 4));
            else if (bits == 8) o[x] = v;
            else {
                const TPaletteEntry& e = image.palette[v];
                o[x * 4] = e.blue;
                o[x * 4 + 1] = e.green;
                o[x * 4 + 2] = e.red;
                // Without alpha levels every 32-bit pixel is opaque.
                o[x * 4 + 3] = options.alpha ? options.alpha[int64_t(y) * w + x] : 255;
            }
        }
    }
    for (int32_t y = h - 1; y >= 0; --y) {
        const size_t start = out.size();
        out.resize(start + size_t(maskBytes), 0);
        for (int32_t x = 0; x < w; ++x) {
            const int64_t i = int64_t(y) * w + x;
            // At 32 bits, pixels with alpha 0 are masked. At 4 or 8 bits, pixels holding the
            // transparent index are masked.
            const bool clear = bits == 32 ? (options.alpha && options.alpha[i] == 0) : image.pixels[size_t(i)] == t;
            if (clear) out[start + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return true;
}

bool ScanAni(std::span<const uint8_t> file, const std::string& name, AniFile& ani, std::string& error) {
    error.clear();
    ani = AniFile{};
    // The 4-byte RIFF size after the tag is not checked.
    if (!Is(file, 0, "RIFF") || !Is(file, 8, "ACON")) {
        error = Fail("STRING_CONST.ani.error.invalid", name);
        return false;
    }
    bool hasHeader = false, hasFrames = false;
    std::span<const uint8_t> rate, sequence;
    size_t at = 12;
    // Each pass needs a full 8-byte chunk header. at never exceeds the size here because of the
    // break below.
    while (file.size() - at >= 8) {
        const uint32_t length = GetU32(file, at + 4);
        // A chunk that claims more bytes than remain fails the scan.
        if (length > file.size() - at - 8) {
            error = Fail("STRING_CONST.0037", name);
            return false;
        }
        const std::span<const uint8_t> body = file.subspan(at + 8, length);
        if (Is(file, at, "anih")) {
            hasHeader = true;
            // Up to nine fields are read. A short "anih" chunk leaves the rest at 0.
            for (size_t i = 0; i < 9 && i * 4 + 4 <= body.size(); ++i)
                ani.header[i] = GetU32(body, i * 4);
        } else if (Is(file, at, "rate")) {
            // A later "rate" or "seq " chunk replaces an earlier one.
            rate = body;
        } else if (Is(file, at, "seq ")) {
            sequence = body;
        } else if (Is(file, at, "LIST") && Is(body, 0, "fram")) {
            hasFrames = true;
            size_t inner = 4;
            while (body.size() - inner >= 8) {
                const uint32_t size = GetU32(body, inner + 4);
                if (size > body.size() - inner - 8) {
                    error = Fail("STRING_CONST.0037", name);
                    return false;
                }
                // Only "icon" sub-chunks count, and at most 256 are kept. Each stays a span into
                // the file.
                if (Is(body, inner, "icon") && ani.icons.size() < 256) ani.icons.push_back(body.subspan(inner + 8, size));
                // Chunks are padded to even sizes.
                inner += 8 + size + (size & 1);
                if (inner > body.size()) break;
            }
        }
        at += 8 + size_t(length) + (length & 1);
        if (at > file.size()) break;
    }
    if (!hasHeader || !hasFrames || ani.icons.empty()) {
        error = Fail("STRING_CONST.ani.error.invalid", name);
        return false;
    }
    ani.hasRate = !rate.empty();
    ani.hasSequence = !sequence.empty();
    const size_t sequenceCount = std::min<size_t>(sequence.size() / 4, 256);
    // The header's step count is used, or its frame count when that is 0.
    size_t steps = ani.header[2] ? ani.header[2] : ani.header[1];
    // Header steps 10 with 6 sequence entries gives 6. With no sequence and 3 icons, it gives 3.
    steps = std::min<size_t>({steps, 256, ani.hasSequence ? sequenceCount : ani.icons.size()});
    if (steps == 0) {
        error = Fail("STRING_CONST.ani.error.invalid", name);
        return false;
    }
    const size_t rateCount = std::min<size_t>(rate.size() / 4, 256);
    for (size_t s = 0; s < steps; ++s) {
        // Without a sequence, step s shows icon s, which the limit above keeps in range.
        const uint32_t icon = ani.hasSequence ? GetU32(sequence, s * 4) : uint32_t(s);
        if (icon >= ani.icons.size()) {
            error = Fail("STRING_CONST.ani.error.invalid", name);
            return false;
        }
        ani.sequence.push_back(icon);
        // Steps beyond the rate table take the header's default rate.
        ani.rates.push_back(s < rateCount ? GetU32(rate, s * 4) : ani.header[7]);
    }
    return true;
}

std::vector<uint8_t> EncodeAni(const std::vector<std::vector<uint8_t>>& icons, const std::vector<uint32_t>& rates) {
    std::vector<uint8_t> out;
    const uint32_t count = uint32_t(icons.size());
    PutBytes(out, "RIFF", 4);
    // A placeholder, patched once the total size is known.
    PutU32(out, 0);
    PutBytes(out, "ACONanih", 8);
    PutU32(out, 36);
    // Frame and step counts are both the icon count, width, height, bits and planes are 0, the
    // default rate is 1, and the flags are 1.
    for (uint32_t v : {36u, count, count, 0u, 0u, 0u, 0u, 1u, 1u})
        PutU32(out, v);
    PutBytes(out, "rate", 4);
    PutU32(out, 4 * count);
    for (uint32_t i = 0; i < count; ++i)
        PutU32(out, i < rates.size() ? rates[i] : 1);
    // The list size counts "fram", plus each icon's 8-byte header, its data and its pad byte.
    uint32_t listSize = 4;
    for (const auto& icon : icons)
        listSize += 8 + uint32_t(icon.size()) + uint32_t(icon.size() & 1);
    PutBytes(out, "LIST", 4);
    PutU32(out, listSize);
    PutBytes(out, "fram", 4);
    for (const auto& icon : icons) {
        PutBytes(out, "icon", 4);
        PutU32(out, uint32_t(icon.size()));
        out.insert(out.end(), icon.begin(), icon.end());
        if (icon.size() & 1) out.push_back(0);
    }
    // The RIFF size covers everything after the first 8 bytes and is stored little-endian.
    const uint32_t riff = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + size_t(i)] = uint8_t(riff >> (8 * i));
    return out;
}

} // namespace quillet
