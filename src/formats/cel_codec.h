// Game Boy CEL tile files on byte spans: 256-byte records of one 8 × 8 tile each (64 pixels, then 192
// bytes of nothing), no header. The picture is laid out from the tile count alone, as nearly square as
// the count allows.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

// Tile columns and rows of a CEL file of `tiles` tiles: the columns start at the integer nearest the
// square root and grow until they divide the count, at most 4096 (so the width stays within a frame);
// tiles beyond whole rows are left out. False for no tiles at all.
bool CelLayout(int64_t tiles, int32_t& columns, int32_t& rows);
// Errors: "Not a valid CEL Image!" for a file of less than one tile or a picture too large.
bool DecodeCel(std::span<const uint8_t> file, const std::string& name, IndexedImage& image, std::string& error);
// Whole tiles only; false for a picture of less than one whole tile.
bool EncodeCel(const IndexedImage& image, std::vector<uint8_t>& out);

} // namespace quillet
