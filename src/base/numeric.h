// Numeric helpers with the rounding and division rules the whole program shares.
#pragma once

#include <cmath>
#include <cstdint>

namespace quillet {

// Round half to even, as the default floating-point rounding mode does.
inline int64_t Round(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// Truncate toward zero.
inline int64_t Trunc(double value) { return static_cast<int64_t>(std::trunc(value)); }

// Integer division and remainder that truncate toward zero (C++ semantics); named for readability
// where the algorithm is written in terms of div and mod.
inline int64_t Div(int64_t a, int64_t b) { return a / b; }
inline int64_t Mod(int64_t a, int64_t b) { return a % b; }

// Remainder in 0..m-1 for any a and positive m: the form to use when the result indexes a table.
inline int64_t PositiveMod(int64_t a, int64_t m) {
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// Floor division for positive divisors, the partner of PositiveMod.
inline int64_t FloorDiv(int64_t a, int64_t m) {
    int64_t q = a / m;
    return (a % m != 0 && a < 0) ? q - 1 : q;
}

template <typename T> constexpr T Clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

} // namespace quillet
