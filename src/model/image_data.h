// Plain pixel containers that cross subsystem borders: what format decoders produce and encoders take,
// and what colour reduction turns into frames. Rows are top-down, stride = width (× 4 for RGBA).
#pragma once

#include "model/palette_entry.h"

#include <cstdint>
#include <vector>

namespace quillet {

// 8-bit indexed picture with its palette. `colours` is how many palette entries the source defined.
struct IndexedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    TPaletteEntries palette{};
    int colours = 256;
};

// True-colour picture, 4 bytes per pixel in the order blue, green, red, alpha (the byte order of a
// 0xAARRGGBB value in little-endian memory). `hasAlpha` is false when alpha carries no information.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra;
    bool hasAlpha = false;
};

} // namespace quillet
