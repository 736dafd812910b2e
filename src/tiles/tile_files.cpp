/*
 * Turns a tile map and a library's tags into byte vectors and back. EncodeSimpleMap writes the
 * 8-byte header and then copies each row's cell bytes exactly as the map stores them.
 * DecodeSimpleMap checks the header, the size and the length before it writes any cell. The tag
 * pair works per tile index, two bytes each.
 */
#include "tiles/tile_files.h"

#include "base/texts.h"
#include "tiles/tile_library.h"
#include "tiles/tile_map.h"

namespace quillet {

std::vector<uint8_t> EncodeSimpleMap(const TTileMap& map) {
    std::vector<uint8_t> out = {'S', 'T', 'M', 'P', uint8_t(map.Width() & 0xFF), uint8_t((map.Width() >> 8) & 0xFF),
                                uint8_t(map.Height() & 0xFF), uint8_t((map.Height() >> 8) & 0xFF)};
    const size_t rowBytes = size_t(map.Width()) * TTileMap::kCellBytes;
    out.reserve(out.size() + rowBytes * size_t(map.Height()));
    for (int32_t y = 0; y < map.Height(); ++y)
        out.insert(out.end(), map.RowBytes(y), map.RowBytes(y) + rowBytes);
    return out;
}

std::string DecodeSimpleMap(std::span<const uint8_t> bytes, TTileMap& map) {
    if (bytes.size() < 8 || bytes[0] != 'S' || bytes[1] != 'T' || bytes[2] != 'M' || bytes[3] != 'P')
        return Text("STRING_CONST.0037");
    const int32_t width = bytes[4] | (bytes[5] << 8);
    const int32_t height = bytes[6] | (bytes[7] << 8);
    // The map's size is masked to 16 bits, the same way EncodeSimpleMap wrote it, so a map 65537
    // cells wide compares equal to a stored width of 1.
    if (width != (map.Width() & 0xFFFF) || height != (map.Height() & 0xFFFF)) return Text("STRING_CONST.0037");
    const uint64_t cells = uint64_t(map.Width()) * uint64_t(map.Height());
    // The cell count is taken in 64 bits so it cannot overflow. bytes.size() is at least 8 here,
    // so the subtraction cannot wrap. Trailing bytes after the last cell are accepted.
    if (bytes.size() - 8 < cells * TTileMap::kCellBytes) return Text("STRING_CONST.0037");
    const uint8_t* cell = bytes.data() + 8;
    for (int32_t y = 0; y < map.Height(); ++y)
        for (int32_t x = 0; x < map.Width(); ++x, cell += TTileMap::kCellBytes)
            map.SetCell(x, y, cell[0] | (cell[1] << 8), cell[2] != 0, cell[3] != 0);
    return {};
}

std::vector<uint8_t> EncodeTileCodes(const TTileLibrary& library) {
    std::vector<uint8_t> out;
    out.reserve(size_t(library.Count()) * 2);
    for (int32_t i = 0; i < library.Count(); ++i) {
        const uint16_t tag = library.Get(i)->tag;
        out.push_back(uint8_t(tag & 0xFF));
        out.push_back(uint8_t(tag >> 8));
    }
    return out;
}

void DecodeTileCodes(std::span<const uint8_t> bytes, TTileLibrary& library) {
    for (int32_t i = 0; i < library.Count(); ++i) {
        const size_t at = size_t(i) * 2;
        // Both bytes must be present: with a file of 5 bytes, tiles 0 and 1 get codes, and tile 2
        // gets 0 because its second byte is missing.
        library.Get(i)->tag = at + 1 < bytes.size() ? uint16_t(bytes[at] | (bytes[at + 1] << 8)) : 0;
    }
}

} // namespace quillet
