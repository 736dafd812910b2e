/*
 * Turns BMF bitmap fonts into the program's font image and back. Parse walks the header, the 6-bit
 * palette, the title and the character records, keeping record offsets rather than pixels. Size
 * lays the records out left to right to find the picture size, and DecodeBmf repeats that layout
 * to draw, so the two must advance x alike. EncodeBmf builds glyphs with TBitmapFont and writes
 * them as codes 33 upward.
 */
#include "formats/bmf_codec.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file_bytes.h"
#include "model/bitmap_font.h"
#include "model/frame.h"
#include "model/palette.h"

#include <algorithm>
#include <array>

namespace quillet {
namespace {

constexpr uint8_t kMagic[4] = {0xE1, 0xE6, 0xD5, 0x1A};
// Magic plus single bytes, of which Parse reads offset 5 (line height), 8 (signed added space) and
// 16 (palette entries).
constexpr int kHeaderSize = 17;
constexpr int32_t kMaxSide = 32768;

// Pixels stay in the file bytes: width × height palette indices starting at the pixels offset.
struct Record {
    int code = 0, width = 0, height = 0, x = 0, y = 0, advance = 0;
    size_t pixels = 0; // offset of the pixels in the file
};

// What both readers walk in a file: header facts and every record that is there.
struct Parsed {
    int lineHeight = 0;
    int addedSpace = 0; // signed
    TPaletteEntries palette{};
    std::vector<Record> records;
    bool cut = false; // the pixels of the last record are short
};

// Fails only on a short header, palette or title; a short record list is not an error. Each 6-bit
// component is multiplied by 4, so 63 becomes 252, and entry 0 and entries above n stay zero.
std::string Parse(std::span<const uint8_t> bytes, Parsed& parsed) {
    if (bytes.size() < size_t(kHeaderSize)) return Text("STRING_CONST.001A");
    const std::string loading = Text("STRING_CONST.formats.error.loadingImage");
    parsed.lineHeight = bytes[5];
    parsed.addedSpace = int8_t(bytes[8]);
    const int n = bytes[16];
    size_t at = kHeaderSize;
    if (at + 3 * size_t(n) > bytes.size()) return loading;
    for (int i = 1; i <= n; ++i, at += 3)
        parsed.palette[size_t(i)] = {uint8_t(std::min(255, bytes[at] * 4)), uint8_t(std::min(255, bytes[at + 1] * 4)),
                                     uint8_t(std::min(255, bytes[at + 2] * 4)), 0};
    if (at + 1 > bytes.size()) return loading;
    at += 1 + bytes[at];
    if (at + 2 > bytes.size()) return loading;
    const int count = int(GetU16(bytes, at));
    at += 2;
    for (int i = 0; i < count; ++i) {
        if (at + 6 > bytes.size()) break; // a short record header ends the list
        Record r;
        r.code = bytes[at];
        r.width = bytes[at + 1];
        r.height = bytes[at + 2];
        r.x = int8_t(bytes[at + 3]);
        r.y = int8_t(bytes[at + 4]);
        r.advance = int8_t(bytes[at + 5]);
        r.pixels = at + 6;
        at = r.pixels + size_t(r.width) * size_t(r.height);
        parsed.records.push_back(r);
        // A record whose pixels overrun the end is still kept, flagged by cut.
        if (at > bytes.size()) {
            parsed.cut = true;
            break;
        }
    }
    return {};
}

// Columns one character takes: the larger of advance and width, plus the added space and one
// separator column, with a negative added space counted as 0. Width 5, advance 6 and added space 2
// give 6 + 3 = 9.
int Step(const Parsed& parsed, const Record& r) {
    return std::max(r.advance, r.width) + (parsed.addedSpace >= 0 ? parsed.addedSpace + 1 : 1);
}

// Column 0 and row 0 are the marker line, hence the starting 1 and line height + 1. Codes below 33
// are skipped, and each missing code adds 2 columns: codes 33 and 35 with steps of 9 give 1 + 9 +
// 2 + 9 = 21.
std::string Size(const Parsed& parsed, int64_t& width, int64_t& height) {
    width = 1;
    height = parsed.lineHeight + 1;
    int expected = 33;
    for (const Record& r : parsed.records) {
        if (r.code < 33) continue;
        if (expected < r.code) width += int64_t(r.code - expected) * 2;
        width += Step(parsed, r);
        height = std::max<int64_t>(height, std::max(r.y, 0) + r.height + 1);
        expected = r.code + 1;
    }
    if (width > kMaxSide || height > kMaxSide)
        return Text("STRING_CONST.formats.error.tooLarge", {std::to_string(width), std::to_string(height)});
    return {};
}

} // namespace

std::string ReadBmfInfo(std::span<const uint8_t> bytes, BmfInfo& info) {
    info = {};
    Parsed parsed;
    std::string error = Parse(bytes, parsed);
    if (!error.empty()) return error;
    int64_t width = 0, height = 0;
    error = Size(parsed, width, height);
    if (!error.empty()) return error;
    info.width = int32_t(width);
    info.height = int32_t(height);
    info.lineHeight = parsed.lineHeight;
    // A cut last record is left out of the count, though Size still gave it room.
    info.characters = int(parsed.records.size()) - (parsed.cut ? 1 : 0);
    info.palette = parsed.palette;
    return {};
}

std::string DecodeBmf(std::span<const uint8_t> bytes, IndexedImage& image) {
    Parsed parsed;
    std::string error = Parse(bytes, parsed);
    if (!error.empty()) return error;
    int64_t width64 = 0, height64 = 0;
    error = Size(parsed, width64, height64);
    if (!error.empty()) return error;
    const int32_t width = int32_t(width64), height = int32_t(height64);
    if (!MayAllocate(uint64_t(width) * uint64_t(height))) return Text("STRING_CONST.0016");
    image.width = width;
    image.height = height;
    image.palette = parsed.palette;
    image.colours = 256;
    image.pixels.assign(size_t(width) * size_t(height), 0);
    // The separator: the entry nearest to the inverse of entry 255, which is black unless the file
    // defines 255 entries, so normally the entry nearest to white.
    const TPaletteEntry& last = parsed.palette[255];
    const int separator = NearestEntry(parsed.palette, 255 - last.red, 255 - last.green, 255 - last.blue);
    auto put = [&](int64_t x, int64_t y, uint8_t index) {
        if (x >= 0 && y >= 0 && x < width && y < height) image.pixels[size_t(y * width + x)] = index;
    };
    put(0, 0, uint8_t(separator));
    int64_t x = 1;
    int expected = 33;
    for (const Record& r : parsed.records) {
        if (r.code < 33) continue;
        // A missing code is one empty column followed by a separator column, the 2 columns Size
        // allowed.
        for (int missing = expected; missing < r.code; ++missing) {
            put(x + 1, 0, uint8_t(separator));
            x += 2;
        }
        if (x >= width) break;
        if (r.pixels + size_t(r.width) * size_t(r.height) > bytes.size())
            return Text("STRING_CONST.formats.error.loadingImage");
        // Negative x and y offsets are drawn as 0, matching Size's height, and put drops any pixel
        // outside the picture.
        const int64_t left = x + std::max(r.x, 0), top = 1 + std::max(r.y, 0);
        for (int gy = 0; gy < r.height; ++gy)
            for (int gx = 0; gx < r.width; ++gx)
                put(left + gx, top + gy, bytes[r.pixels + size_t(gy) * size_t(r.width) + size_t(gx)]);
        x += Step(parsed, r);
        put(x - 1, 0, uint8_t(separator));
        expected = r.code + 1;
    }
    return {};
}

std::string EncodeBmf(const TFrame& fontImage, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // The one-byte fields bound what is written: under 7 bits of colour, at most 223 glyphs so
    // that code 33 + k stays at most 255, and heights and widths of at most 255.
    if (fontImage.BitsNeeded() >= 7) return Text("STRING_CONST.bmfformat.error.tooManyColors");
    TBitmapFont font;
    if (!font.Build(fontImage, nullptr)) return Text("STRING_CONST.0016");
    if (font.GlyphCount() > 223) return Text("STRING_CONST.bmfformat.error.tooManyGlyphs");
    const int32_t height = std::max(font.Height(), 0);
    if (height > 255) return Text("STRING_CONST.bmfformat.error.tooLarge");
    for (int k = 0; k < font.GlyphCount(); ++k)
        if (const TFrame* glyph = font.GlyphAt(k); glyph && glyph->Width() > 255)
            return Text("STRING_CONST.bmfformat.error.tooLarge");
    // Counts the distinct indices used and the highest one, for header bytes 10 and 11.
    std::array<bool, 256> used{};
    int highest = 0;
    for (int64_t i = 0; i < fontImage.PixelCount(); ++i) {
        used[fontImage.Pixels()[i]] = true;
        highest = std::max<int>(highest, fontImage.Pixels()[i]);
    }
    PutBytes(bytes, kMagic, 4);
    // Bytes 4 to 16: the line height lands at offset 5, where Parse reads it, the added space at 8
    // is 0, and the palette count at 16 is 63.
    bytes.insert(bytes.end(), {0x11, uint8_t(height), uint8_t(height), 0, 0, uint8_t(height),
                               uint8_t(std::count(used.begin(), used.end(), true)), uint8_t(highest), 0, 0, 0, 0, 63});
    for (int i = 1; i <= 63; ++i) {
        const TPaletteEntry& e = fontImage.Palette()[size_t(i)];
        // Components are divided by 4 to 6 bits, so 255 is written as 63 and reads back as 252.
        bytes.insert(bytes.end(), {uint8_t(e.red / 4), uint8_t(e.green / 4), uint8_t(e.blue / 4)});
    }
    bytes.push_back(0); // no title
    PutU16(bytes, uint32_t(font.GlyphCount()));
    for (int k = 0; k < font.GlyphCount(); ++k) {
        const TFrame* glyph = font.GlyphAt(k);
        const int32_t w = glyph ? glyph->Width() : 0;
        // Zero offsets and an advance equal to the width; a missing glyph is a zero-width record
        // with no pixels.
        bytes.insert(bytes.end(), {uint8_t(33 + k), uint8_t(w), uint8_t(height), 0, 0, uint8_t(w)});
        if (glyph)
            for (int32_t y = 0; y < height; ++y)
                bytes.insert(bytes.end(), glyph->Row(y), glyph->Row(y) + w);
    }
    return {};
}

} // namespace quillet
