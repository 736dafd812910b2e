// The stencil: a set of palette indices protected from painting. It is never consulted pixel by pixel
// while painting; it is turned into the project's selection mask instead (members clear, others set).
#pragma once

#include "model/rectangle.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

class TBooleanMap;
class TFrame;

class TStencil {
public:
    static constexpr int kEntries = 256;
    using TTable = std::array<uint8_t, kEntries>;

    void Clear();
    void Invert();
    // Indices outside 0..255 are never members and are ignored by Add and Remove.
    bool Contains(int index) const;
    void Add(int index);
    void Remove(int index);
    // Cached until the table changes.
    bool HasMembers() const;

    void GetTable(TTable& table) const { table = table_; }
    // Any non-zero entry makes its index a member.
    void SetTable(const TTable& table);

    // 256 characters, '1' for a member and '0' otherwise.
    std::string ToString() const;
    // The text describes the whole set: character k is index k, only '1' makes a member, and indices
    // beyond the end of a short text are not members. Characters after the 256th are ignored.
    void FromString(std::string_view text);

    // Clears the whole mask, then applies the stencil over the whole frame.
    void ApplyToMask(TBooleanMap& mask, const TFrame& frame) const;
    // For each pixel of rect (clipped to the frame and the mask): bit clear for members, set otherwise.
    void ApplyToMaskArea(TBooleanMap& mask, const TFrame& frame, const TRectangle& rect) const;

private:
    void Changed() { cacheValid_ = false; }

    TTable table_{};
    mutable bool hasMembers_ = false;
    mutable bool cacheValid_ = false;
};

} // namespace quillet
