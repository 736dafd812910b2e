// The two-pass colour quantizer: a histogram pass over true-colour pixels, median-cut selection of
// an optimised colour map, and a mapping pass with Floyd–Steinberg error diffusion.
#pragma once

#include "model/palette_entry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quillet {

// Nearest colour of a colour map: an exact match first, then the least squared RGB distance, the
// lowest index on ties. Each 16×16×16 region of RGB space keeps, once asked, the short list of map
// entries that can be nearest to any colour inside it; recent answers are cached.
class TNearestColour {
public:
    // `count` entries (1..256) of `map` are candidates. The map is copied.
    TNearestColour(const TPaletteEntry* map, int count);
    ~TNearestColour();
    TNearestColour(const TNearestColour&) = delete;
    TNearestColour& operator=(const TNearestColour&) = delete;

    uint8_t Find(uint8_t red, uint8_t green, uint8_t blue);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Histogram and colour selection. Colours are counted in cells of 5 bits red, 6 bits green and 5
// bits blue; each cell also sums its exact colours so a selected colour is the true mean of the
// pixels it stands for.
class TColorQuantizer {
public:
    TColorQuantizer();
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    // Allocates and clears the histogram; false when the memory budget refuses it.
    bool StartHistogram();
    // Counts `pixels` pixels of 4 bytes blue, green, red, alpha (alpha is ignored).
    void CountBgra(const uint8_t* bgra, int64_t pixels);
    // Counts one colour `times` times.
    void CountColour(uint8_t red, uint8_t green, uint8_t blue, uint64_t times);
    // Up to `wanted` colours (clamped to 1..256) by median cut; fewer when the pixels do not fill
    // that many cells, none when nothing was counted.
    std::vector<TPaletteEntry> SelectColours(int wanted) const;

private:
    struct Histogram;
    std::unique_ptr<Histogram> histogram_;
};

// Floyd–Steinberg mapping of rows onto a colour map. Rows alternate direction (serpentine) and the
// error passed on is limited, so that flat areas next to strong edges do not streak.
class TDitherMapper {
public:
    // `count` entries (1..256) of `map`; rows are `width` pixels long.
    TDitherMapper(const TPaletteEntry* map, int count, int32_t width);
    ~TDitherMapper();
    TDitherMapper(const TDitherMapper&) = delete;
    TDitherMapper& operator=(const TDitherMapper&) = delete;

    // Maps the next row: `rgb` holds 3 bytes per pixel (red, green, blue); `indices` receives one
    // map index per pixel.
    void MapRow(const uint8_t* rgb, uint8_t* indices);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quillet
