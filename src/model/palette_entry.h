// One palette entry and a whole 256-entry palette, as stored in frames, palettes and files.
#pragma once

#include <array>
#include <cstdint>

namespace quillet {

struct TPaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flag = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
static_assert(sizeof(TPaletteEntry) == 4);

using TPaletteEntries = std::array<TPaletteEntry, 256>;

} // namespace quillet
