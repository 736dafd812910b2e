// The two small tile files a project keeps beside its pictures: the simple map file of one frame's
// tile map ("STMP", width and height in cells as 16 bits each, then the 4-byte cells row by row) and
// the tile-code file (each tile's 16-bit tag in index order, no header). Both little-endian, both on
// byte vectors so files, archives and fuzzers share them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

class TTileLibrary;
class TTileMap;

std::vector<uint8_t> EncodeSimpleMap(const TTileMap& map);
// Fills the map at its present size (the caller sized it from the project): the stored width and
// height must be that size, and the file must hold every cell. Cell bytes are taken as they come except
// the mirror flags, which read as set for any non-zero byte. Returns an error text (empty = success);
// on failure the map is unchanged.
std::string DecodeSimpleMap(std::span<const uint8_t> bytes, TTileMap& map);

std::vector<uint8_t> EncodeTileCodes(const TTileLibrary& library);
// One code per tile in index order; tiles beyond the end of a shorter file get the tag 0, codes beyond
// the library's tiles are ignored.
void DecodeTileCodes(std::span<const uint8_t> bytes, TTileLibrary& library);

} // namespace quillet
