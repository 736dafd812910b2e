/*
 * Implements the tile's pixel operations as row-by-row copies and compares between its colour and
 * alpha pictures and blocks of frames, with the orientation applied on the fly through SourceRow
 * (row order) and a reversed row walk (mirrorX). Every path that changes pixels ends in Changed,
 * which drops the cached hashes and notifies the library. Hash computes a CRC lazily per
 * orientation and caches it until the next change. TTileMemoryProvider walks the tile's rows in
 * one orientation and feeds ComputeTileHash, so a hash depends only on the delivered rows.
 */
#include "tiles/tile.h"

#include "model/frame.h"
#include "tiles/tile_library.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// Row r of the oriented tile comes from this row of the tile.
inline int32_t SourceRow(int32_t r, int32_t height, bool mirrorY) { return mirrorY ? height - 1 - r : r; }

// With mirrorX the tile row is read backwards: for width 3, tile row ABC matches frame row CBA.
bool RowEquals(const uint8_t* tileRow, const uint8_t* frameRow, int32_t width, bool mirrorX) {
    if (!mirrorX) return std::memcmp(tileRow, frameRow, size_t(width)) == 0;
    for (int32_t i = 0; i < width; ++i)
        if (tileRow[width - 1 - i] != frameRow[i]) return false;
    return true;
}

// Reversing is its own inverse, so one helper serves both storing a block into a tile and drawing
// it back in the same orientation.
void CopyRow(const uint8_t* source, uint8_t* target, int32_t width, bool reverse) {
    if (!reverse) {
        std::memcpy(target, source, size_t(width));
        return;
    }
    for (int32_t i = 0; i < width; ++i)
        target[i] = source[width - 1 - i];
}

} // namespace

// Sizes are clamped to at least 1 so both pictures always hold at least one byte; the alpha
// picture exists only with withAlpha, and HasAlpha tests exactly that it is non-empty.
TTile::TTile(int32_t width, int32_t height, TTileLibrary* library, bool withAlpha)
    : width_(std::max(1, width)), height_(std::max(1, height)), library_(library),
      colour_(size_t(width_) * size_t(height_), 0) {
    if (withAlpha) alpha_.assign(colour_.size(), 0);
}

// -1 marks an orientation whose hash is not computed yet; Hash fills it on demand.
void TTile::Changed() {
    hashes_ = {-1, -1, -1, -1};
    if (library_) library_->TileChanged();
}

void TTile::SetPixels(const uint8_t* colour, const uint8_t* alpha) {
    if (colour) std::memcpy(colour_.data(), colour, colour_.size());
    if (alpha && !alpha_.empty()) std::memcpy(alpha_.data(), alpha, alpha_.size());
    Changed();
}

void TTile::Clear() {
    std::fill(colour_.begin(), colour_.end(), 0);
    std::fill(alpha_.begin(), alpha_.end(), 0);
    Changed();
}

// The sums are widened to 64 bits so that x + width cannot overflow near the int32 limit. The
// alpha frame is checked only when the tile has alpha and one is given; a missing alpha frame does
// not reject the block.
bool TTile::BlockFits(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y) const {
    auto fits = [&](const TFrame* frame) {
        return x >= 0 && y >= 0 && int64_t(x) + width_ <= frame->Width() && int64_t(y) + height_ <= frame->Height();
    };
    if (!colour || !fits(colour)) return false;
    return !HasAlpha() || !alpha || fits(alpha);
}

void TTile::LoadFromFrames(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y) {
    if (!BlockFits(colour, alpha, x, y)) return;
    for (int32_t r = 0; r < height_; ++r) {
        std::memcpy(&colour_[size_t(r) * size_t(width_)], colour->Row(y + r) + x, size_t(width_));
        if (HasAlpha() && alpha)
            std::memcpy(&alpha_[size_t(r) * size_t(width_)], alpha->Row(y + r) + x, size_t(width_));
    }
    Changed();
}

// Frame row r goes to tile row SourceRow(r), reversed under mirrorX, so DrawToFrames in the same
// orientation reproduces the block exactly. Only rows that differ are written, and Changed runs
// only if at least one did.
bool TTile::UpdateFromFrames(const TFrame* colour, const TFrame* alpha, bool mirrorX, bool mirrorY, int32_t x,
                             int32_t y) {
    if (!BlockFits(colour, alpha, x, y)) return false;
    bool changed = false;
    auto store = [&](std::vector<uint8_t>& plane, const TFrame& frame) {
        for (int32_t r = 0; r < height_; ++r) {
            uint8_t* target = &plane[size_t(SourceRow(r, height_, mirrorY)) * size_t(width_)];
            const uint8_t* source = frame.Row(y + r) + x;
            if (RowEquals(target, source, width_, mirrorX)) continue;
            CopyRow(source, target, width_, mirrorX);
            changed = true;
        }
    };
    store(colour_, *colour);
    if (HasAlpha() && alpha) store(alpha_, *alpha);
    if (changed) Changed();
    return changed;
}

void TTile::DrawToFrames(TFrame* colour, TFrame* alpha, bool mirrorX, bool mirrorY, int32_t x, int32_t y) const {
    if (!BlockFits(colour, alpha, x, y)) return;
    for (int32_t r = 0; r < height_; ++r) {
        const size_t source = size_t(SourceRow(r, height_, mirrorY)) * size_t(width_);
        CopyRow(&colour_[source], colour->Row(y + r) + x, width_, mirrorX);
        if (HasAlpha() && alpha) CopyRow(&alpha_[source], alpha->Row(y + r) + x, width_, mirrorX);
    }
}

bool TTile::MatchesArea(const TFrame* colour, const TFrame* alpha, bool mirrorX, bool mirrorY, int32_t x,
                        int32_t y) const {
    if (!BlockFits(colour, alpha, x, y)) return false;
    for (int32_t r = 0; r < height_; ++r) {
        const size_t source = size_t(SourceRow(r, height_, mirrorY)) * size_t(width_);
        if (!RowEquals(&colour_[source], colour->Row(y + r) + x, width_, mirrorX)) return false;
        if (HasAlpha() && alpha && !RowEquals(&alpha_[source], alpha->Row(y + r) + x, width_, mirrorX))
            return false;
    }
    return true;
}

// Orientation o is tried in order 0..3: bit 1 is mirrorX, bit 2 is mirrorY, so o = 3 is both
// mirrors; the outputs are written only on a match.
bool TTile::FindOrientation(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y, bool& mirrorX,
                            bool& mirrorY) const {
    for (int o = 0; o < 4; ++o)
        if (MatchesArea(colour, alpha, (o & 1) != 0, (o & 2) != 0, x, y)) {
            mirrorX = (o & 1) != 0;
            mirrorY = (o & 2) != 0;
            return true;
        }
    return false;
}

// With alpha, colour is ignored: a tile with any colour but all-zero alpha counts as empty.
bool TTile::IsEmpty() const {
    const std::vector<uint8_t>& plane = HasAlpha() ? alpha_ : colour_;
    return std::all_of(plane.begin(), plane.end(), [](uint8_t v) { return v == 0; });
}

// The cache holds int64 with -1 as "unknown", so every 32-bit CRC value, including ones with the
// top bit set, can be stored.
uint32_t TTile::Hash(bool mirrorX, bool mirrorY) const {
    int64_t& cached = hashes_[size_t(Orientation(mirrorX, mirrorY))];
    if (cached < 0) cached = ComputeTileHash(*this, mirrorX, mirrorY);
    return uint32_t(cached);
}

// Sizes and alpha state are checked first, then the hashes reject most mismatches cheaply; the
// byte compare is still needed because equal CRCs do not prove equal pixels.
bool TTile::Equals(const TTile& other, bool mirrorX, bool mirrorY) const {
    if (other.width_ != width_ || other.height_ != height_ || other.HasAlpha() != HasAlpha()) return false;
    if (Hash(mirrorX, mirrorY) != other.Hash(false, false)) return false;
    for (int32_t r = 0; r < height_; ++r) {
        const size_t mine = size_t(SourceRow(r, height_, mirrorY)) * size_t(width_);
        const size_t theirs = size_t(r) * size_t(width_);
        if (!RowEquals(&colour_[mine], &other.colour_[theirs], width_, mirrorX)) return false;
        if (HasAlpha() && !RowEquals(&alpha_[mine], &other.alpha_[theirs], width_, mirrorX)) return false;
    }
    return true;
}

// The tag is copied even when the pictures are not. Changed clears the hashes and notifies the
// library; the other tile's hashes are then restored because the pixels are now identical to it.
void TTile::CopyFrom(const TTile& other) {
    tag = other.tag;
    if (other.width_ != width_ || other.height_ != height_ || other.HasAlpha() != HasAlpha()) return;
    colour_ = other.colour_;
    alpha_ = other.alpha_;
    Changed();
    hashes_ = other.hashes_;
}

TTileMemoryProvider::TTileMemoryProvider(const TTile& tile, bool mirrorX, bool mirrorY)
    : tile_(tile), mirrorX_(mirrorX), mirrorY_(mirrorY), buffer_(size_t(tile.Width()) * 2) {}

// Past the last row, Length becomes 0 and false is returned; the buffer holds colour in its first
// half and, with alpha, the alpha row in the second.
bool TTileMemoryProvider::NextRow() {
    const int32_t width = tile_.Width();
    if (row_ >= tile_.Height()) {
        length_ = 0;
        return false;
    }
    const size_t source = size_t(SourceRow(row_, tile_.Height(), mirrorY_)) * size_t(width);
    CopyRow(&tile_.colour_[source], buffer_.data(), width, mirrorX_);
    length_ = width;
    if (tile_.HasAlpha()) {
        CopyRow(&tile_.alpha_[source], buffer_.data() + width, width, mirrorX_);
        length_ = width * 2;
    }
    ++row_;
    return row_ < tile_.Height();
}

// Stops on Length 0 rather than on NextRow's result, because the call that delivers the last row
// already returns false. For height 2: the first call delivers row 0 and returns true, the second
// delivers row 1 and returns false, so both rows enter the CRC.
uint32_t ComputeTileHash(const TTile& tile, bool mirrorX, bool mirrorY) {
    uLong crc = crc32(0L, Z_NULL, 0);
    TTileMemoryProvider provider(tile, mirrorX, mirrorY);
    bool more = true;
    while (more) {
        more = provider.NextRow();
        if (provider.Length() == 0) break;
        crc = crc32(crc, provider.Row(), uInt(provider.Length()));
    }
    return uint32_t(crc);
}

} // namespace quillet
