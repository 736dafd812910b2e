/*
 * Parses and builds the sprite format on raw byte buffers. Every frame record has the same size,
 * so a frame's offset and the trailer's offset are computed directly from the header rather than
 * by scanning. The readers check each offset against the buffer's size before touching bytes. The
 * encoders append to an output vector in the same layout.
 */
#include "formats/spr_codec.h"

#include "base/texts.h"
#include "formats/file_bytes.h"

#include <cstring>

namespace quillet {
namespace {

// Delay (2) plus palette (768) plus one byte per pixel, for example a 16 × 8 sprite gives 2 + 768
// + 128 = 898 bytes.
int64_t RecordSize(const SprHeader& header) {
    return 2 + 768 + int64_t(header.width) * header.height;
}

} // namespace

std::string ReadSprHeader(std::span<const uint8_t> bytes, SprHeader& header) {
    header = {};
    // A missing "SPR" tag means "not a sprite". A tag with a header shorter than 9 bytes is a load
    // error instead.
    if (bytes.size() < 3 || std::memcmp(bytes.data(), "SPR", 3) != 0) return Text("STRING_CONST.sprite.error.invalid");
    if (bytes.size() < size_t(kSprHeaderSize)) return Text("STRING_CONST.sprite.error.load");
    header.frameCount = int(GetU16(bytes, 3));
    header.width = int32_t(GetU16(bytes, 5));
    header.height = int32_t(GetU16(bytes, 7));
    if (header.frameCount < 1 || header.width < 1 || header.height < 1) return Text("STRING_CONST.sprite.error.load");
    // The trailer sits after all frames the header counts. With 2 frames of 16 × 8 that is 9 + 2 ×
    // 898 = 1805, and it needs 7 bytes there: the tag and the colour byte.
    const int64_t trailer = kSprHeaderSize + header.frameCount * RecordSize(header);
    if (trailer + 7 <= int64_t(bytes.size()) && std::memcmp(bytes.data() + trailer, "TRANSP", 6) == 0)
        header.transparent = bytes[size_t(trailer + 6)];
    return {};
}

std::string DecodeSprFrame(std::span<const uint8_t> bytes, const SprHeader& header, int index, IndexedImage& frame,
                           uint16_t& delay) {
    const int64_t start = kSprHeaderSize + index * RecordSize(header);
    // The whole record must lie inside the buffer, so a truncated last frame fails rather than
    // reading past the end.
    if (index < 0 || start + RecordSize(header) > int64_t(bytes.size())) return Text("STRING_CONST.sprite.error.load");
    delay = uint16_t(GetU16(bytes, size_t(start)));
    frame.width = header.width;
    frame.height = header.height;
    frame.colours = 256;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* rgb = bytes.data() + start + 2 + 3 * i;
        // The fourth field is set to 0 for every entry, because the format stores no alpha.
        frame.palette[size_t(i)] = {rgb[0], rgb[1], rgb[2], 0};
    }
    // Pixels start after the delay and the palette, 2 + 768 = 770 bytes into the record.
    const uint8_t* pixels = bytes.data() + start + 770;
    frame.pixels.assign(pixels, pixels + int64_t(header.width) * header.height);
    return {};
}

void EncodeSprHeader(int frameCount, int32_t width, int32_t height, std::vector<uint8_t>& out) {
    PutBytes(out, "SPR", 3);
    PutU16(out, uint32_t(frameCount));
    PutU16(out, uint32_t(width));
    PutU16(out, uint32_t(height));
}

void EncodeSprFrame(const IndexedImage& frame, uint16_t delay, std::vector<uint8_t>& out) {
    PutU16(out, delay);
    for (const TPaletteEntry& e : frame.palette)
        out.insert(out.end(), {e.red, e.green, e.blue});
    out.insert(out.end(), frame.pixels.begin(), frame.pixels.end());
}

void EncodeSprTrailer(int transparent, std::vector<uint8_t>& out) {
    // A negative colour appends nothing, which a later ReadSprHeader reads back as -1. Any other
    // value keeps only its low byte.
    if (transparent < 0) return;
    PutBytes(out, "TRANSP", 6);
    out.push_back(uint8_t(transparent));
}

} // namespace quillet
