// Lookup tables for alpha compositing, shared by the display bitmaps and the paint modes.
#pragma once

#include <cstdint>

namespace quillet {

// All values are the exact real result rounded half to even. Index order follows the formulas:
// unite[b][a] = a + b - a*b/255                  (union of two coverages)
// product[b][a] = a*b/255
// erase[b][a] = 255 - unite[b][255 - a]
// share[c][a] = a/c * 1024, complement[c][a] = (1 - a/c) * 1024   (a, c in 1..255; 0 elsewhere)
// fadeOut[v][k] = (1 - k/255) * v, fadeIn[v][k] = k/255 * v
struct TAlphaTables {
    uint8_t unite[256][256];
    uint8_t product[256][256];
    uint8_t erase[256][256];
    int32_t share[256][256];
    int32_t complement[256][256];
    uint8_t fadeOut[256][256];
    uint8_t fadeIn[256][256];
};

// Built on first use, read-only afterwards.
const TAlphaTables& AlphaTables();

} // namespace quillet
