// Any bytes as a strip layout file (the first 8 bytes) for a picture whose size the next 4 bytes give.
// A grid that passes the checks cuts the picture into cells that put back together give the picture.
#include "capped_services.h"
#include "formats/strip_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::ScopedServices scope(quillet::fuzz::CappedServices());
    quillet::StripLayout layout;
    if (!quillet::ParseStripLayout(std::span<const uint8_t>(data, size), layout)) return 0;
    if (size < 12) return 0;
    const int32_t width = 1 + (data[8] | (data[9] & 0x3F) << 8), height = 1 + (data[10] | (data[11] & 0x3F) << 8);
    if (!quillet::StripGridFits(width, height, layout.columns, layout.rows)) return 0;
    if (layout.columns * layout.rows > 4096 || int64_t(width) * height > (int64_t(1) << 20)) return 0;
    quillet::IndexedImage strip{width, height, std::vector<uint8_t>(size_t(width) * size_t(height)), {}, 256};
    for (size_t i = 0; i < strip.pixels.size(); ++i)
        strip.pixels[i] = data[12 + i % (size - 12 + (size == 12))] ^ uint8_t(i);
    quillet::IndexedImage rebuilt{width, height, std::vector<uint8_t>(strip.pixels.size()), {}, 256};
    const int32_t cellWidth = width / layout.columns, cellHeight = height / layout.rows;
    quillet::IndexedImage cell;
    for (int k = 0; k < layout.columns * layout.rows; ++k) {
        if (!quillet::CutStripCell(strip, layout.columns, cellWidth, cellHeight, k, cell)) return 0;
        quillet::PlaceStripCell(cell, layout.columns, cellWidth, cellHeight, k, rebuilt);
    }
    if (rebuilt.pixels != strip.pixels) std::abort();
    return 0;
}
