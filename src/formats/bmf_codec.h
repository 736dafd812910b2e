// BMF bitmap fonts: a 17-byte header (magic E1 E6 D5 1A, version, line height, sizes, added space,
// colour counts), a 6-bit palette for entries 1…n, a title, then one record per character: code,
// width, height, x and y offset, advance (signed bytes) and the glyph's pixels.
//
// A BMF file reads as the program's bitmap-font image (see model/bitmap_font.h): the glyphs side by
// side below a marker row, a one-column empty glyph for every missing code. A font image writes as BMF
// only when its one-byte fields can hold it: at most 64 colours, 223 glyphs, glyphs and line height of
// at most 255 pixels.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

class TFrame;

struct BmfInfo {
    int32_t width = 0; // of the font image
    int32_t height = 0;
    int lineHeight = 0;
    int characters = 0; // records that could be read
    TPaletteEntries palette{};
};

// Errors: "Error opening File!" (header short), "Error while loading Image!" (palette or a record
// short), "Unknown File type!"-style limit text when the image would exceed the model's limits.
std::string ReadBmfInfo(std::span<const uint8_t> bytes, BmfInfo& info);
std::string DecodeBmf(std::span<const uint8_t> bytes, IndexedImage& image);
std::string EncodeBmf(const TFrame& fontImage, std::vector<uint8_t>& bytes);

} // namespace quillet
