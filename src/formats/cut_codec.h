// Dr Halo CUT pictures and their palette files on byte spans.
//
// A 6-byte header (width, height, 0) and one run-length row per picture row, each with its byte
// count. Every row's count is checked against the bytes there and every packet against the row's bytes
// and the picture width (pixels beyond the width are dropped). The Dr Halo palette (".pal") keeps its
// three 16-bit components per entry inside 512-byte blocks.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

// Errors, each followed by " [name]": "Not a valid CUT Image!" for a short or empty header, "Error
// reading File!" for rows or packets running past the bytes there.
bool ReadCutSize(std::span<const uint8_t> file, const std::string& name, int32_t& width, int32_t& height,
                 std::string& error);
// The pixels with a grey ramp as palette (the caller lays a palette file over it).
bool DecodeCut(std::span<const uint8_t> file, const std::string& name, IndexedImage& image, std::string& error);
// Rows of repeat packets for runs of 2 to 127 equal bytes and literal packets between them. False for
// pictures wider or higher than 65535 or when memory is refused.
bool EncodeCut(const IndexedImage& image, std::vector<uint8_t>& out);
// Without a palette file the pixel values are stretched over the grey ramp (when they span fewer than
// 256 levels and more than one).
void StretchToGrey(IndexedImage& image);

// Up to 256 entries after the 40-byte header, each component the low byte of its word; an entry never
// straddles a 512-byte block. Entries the file does not hold keep their value. False for a file shorter
// than its header ("Error while loading Palette File!").
bool DecodeHaloPalette(std::span<const uint8_t> file, const std::string& name, TPaletteEntries& palette,
                       std::string& error);
std::vector<uint8_t> EncodeHaloPalette(const TPaletteEntries& palette);

} // namespace quillet
