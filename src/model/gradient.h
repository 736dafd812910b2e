// A colour range of the palette: a run of consecutive indices, ascending or descending (end < start),
// with a colour-cycling speed.
#pragma once

#include <cstdint>

namespace quillet {

class TPalette;

class TGradient {
public:
    int32_t position = 0;
    int32_t start = 0;
    int32_t end = 15;
    int32_t speed = 0; // cycling steps per second; 0 = no cycling
    bool enabled = false;

    void SetRange(int startIndex, int endIndex);
    void Reverse();
    int Length() const;
    bool Descending() const { return end < start; }
    int IndexAt(int64_t k) const;
    // The index at fraction f (0..1) along the range, optionally dithered at canvas pixel (x, y).
    int IndexForFraction(double f, int ditherKind, int64_t x, int64_t y) const;
    int FirstIndex();
    int NextIndex();
    // Paints the range's colours as equal vertical stripes into 32-bit pixels (0xAARRGGBB,
    // rows top-down, stride = width).
    void DrawPreview(uint32_t* pixels, int width, int height, const TPalette& palette) const;
    // One colour-cycling step: the colours move one place towards the end index, the colour at the end
    // wraps round to the start. Does nothing (false) unless enabled with a positive speed.
    bool CycleStep(TPalette& palette) const;
};

} // namespace quillet
