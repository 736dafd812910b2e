// The 16 x 16 ordered-dither matrix, built once from the 4 x 4 Bayer matrix and shared by the
// paint modes, gradients and the dithered palette searches.
#pragma once

#include <cstdint>

namespace quillet {

// Integer thresholds k = 0..255 of the 16 x 16 matrix, indexed [a mod 16][b mod 16] with a negative
// a or b wrapped into 0..15 (canvas coordinates left of or above the frame are legal).
int DitherLevel16(int64_t a, int64_t b);

// k / 256: the threshold of pixel (x, y) is DitherThreshold(x, y), in 0 .. 255/256.
double DitherThreshold(int64_t a, int64_t b);

// Signed variants centred on zero: (2k - 255) / 256 for the 16 x 16 matrix and (2m - 15) / 16 for
// the 4 x 4 one.
double SignedDither16(int64_t a, int64_t b);
double SignedDither4(int64_t a, int64_t b);

// Builds the tables. Every accessor builds them on first use as well; the shell calls this at
// start-up so that the work is not done in the middle of a stroke.
void BuildDitherMatrices();

} // namespace quillet
