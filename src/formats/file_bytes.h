// Little-endian field access for the binary formats. Readers check bounds before calling Get*.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillet {

// The low byte comes first, so bytes 0x34 and 0x12 give 0x1234; the shifted byte is promoted to
// int and stays well within its range.
inline uint32_t GetU16(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8);
}
inline uint32_t GetU16(const uint8_t* b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8);
}
// Each byte is widened to uint32_t before shifting, so the shift by 24 of a byte above 0x7F cannot
// overflow a signed int.
inline uint32_t GetU32(const uint8_t* b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint32_t GetU32(std::span<const uint8_t> b, size_t at) {
    return GetU32(b.data(), at);
}

inline void PutBytes(std::vector<uint8_t>& out, const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + count);
}
inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// The low half goes first, so 0x12345678 appends the bytes 78 56 34 12.
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

} // namespace quillet
