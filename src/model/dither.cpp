/*
 * Builds the 4 x 4 and 16 x 16 threshold matrices once, in a function-local static, and answers
 * every lookup by wrapping the coordinates into the matrix.
 */
#include "model/dither.h"

#include "base/numeric.h"

#include <array>

namespace quillet {
namespace {

using Matrix16 = std::array<std::array<uint8_t, 16>, 16>;

struct DitherTables {
    std::array<std::array<uint8_t, 4>, 4> m4{};
    Matrix16 m16{};
};

DitherTables Build() {
    DitherTables t;
    // Indexed [x][y]; each inner list is one column.
    t.m4 = {{{0, 12, 3, 15}, {8, 4, 11, 7}, {2, 14, 1, 13}, {10, 6, 9, 5}}};
    Matrix16 cur{};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            cur[x][y] = t.m4[x][y];
    // Doubling: each quadrant holds 4 * M(n) plus the offset of that quadrant.
    for (int n = 4; n < 16; n *= 2) {
        Matrix16 next{};
        for (int x = 0; x < n; ++x) {
            for (int y = 0; y < n; ++y) {
                // Two doublings, 4 to 8 and then 8 to 16, widen the range from 0..15 to 0..63 and
                // then to 0..255. The top value 15 becomes 4 * 15 + 3 = 63, then 4 * 63 + 3 = 255.
                int v = 4 * cur[x][y];
                next[x][y] = uint8_t(v);
                next[x + n][y] = uint8_t(v + 2);
                next[x][y + n] = uint8_t(v + 3);
                next[x + n][y + n] = uint8_t(v + 1);
            }
        }
        cur = next;
    }
    t.m16 = cur;
    return t;
}

const DitherTables& Tables() {
    // Initialised on the first call only; later calls return the same tables.
    static const DitherTables tables = Build();
    return tables;
}

} // namespace

void BuildDitherMatrices() {
    (void)Tables();
}

int DitherLevel16(int64_t a, int64_t b) {
    return Tables().m16[PositiveMod(a, 16)][PositiveMod(b, 16)];
}

double DitherThreshold(int64_t a, int64_t b) {
    return DitherLevel16(a, b) / 256.0;
}

double SignedDither16(int64_t a, int64_t b) {
    // k = 0 gives -255/256 and k = 255 gives 255/256, so the result never reaches -1 or 1.
    return (2.0 * DitherLevel16(a, b) - 255.0) / 256.0;
}

double SignedDither4(int64_t a, int64_t b) {
    return (2.0 * Tables().m4[PositiveMod(a, 4)][PositiveMod(b, 4)] - 15.0) / 16.0;
}

} // namespace quillet
