/*
 * Keeps the tiles of a library in a list whose slot 0 is a blank tile made by Reset; Delete, Move,
 * Remove, CutTo and Insert never drop or displace it. Searches either scan every tile in up to
 * four orientations, or go through a hash index from each tile's unmirrored hash to its index.
 * TileChanged and ListChanged mark that index incomplete, and the next hashed search rebuilds it;
 * Append instead files its new tile at once. A cached checksum is dropped by the same marks.
 * Mirrored orientations count only when MirrorAllowed permits them.
 */
#include "tiles/tile_library.h"

#include "base/services.h"
#include "model/frame.h"
#include "model/palette.h"

#include <algorithm>

namespace quillet {

TTileLibrary::TTileLibrary() { Reset(8, 8, false, 512); }

TTileLibrary::~TTileLibrary() = default;

void TTileLibrary::Reset(int32_t width, int32_t height, bool withAlpha, int32_t maxTiles) {
    // Sizes below 1 become 1, so new tiles never get a zero dimension.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    alpha_ = withAlpha;
    // The limit is clamped to 4..kMaxTiles: 2 becomes 4.
    SetMaxTileCount(maxTiles);
    tiles_.clear();
    tiles_.push_back(NewTile());
    tiles_.back()->SetLibrary(this);
    ListChanged();
}

void TTileLibrary::SetMaxTileCount(int32_t count) { maxTiles_ = std::clamp(count, 4, kMaxTiles); }

void TTileLibrary::SetAllowMirrorX(bool on) { allowMirrorX_ = on; }
void TTileLibrary::SetAllowMirrorY(bool on) { allowMirrorY_ = on; }

bool TTileLibrary::MirrorAllowed(int orientation) const {
    // Bit 1 of the orientation is the horizontal mirror and bit 2 the vertical. Orientation 0
    // always passes, and orientation 3 needs both mirrors allowed.
    return ((orientation & 1) == 0 || allowMirrorX_) && ((orientation & 2) == 0 || allowMirrorY_);
}

TTile* TTileLibrary::Get(int32_t index) const {
    return index >= 0 && index < Count() ? tiles_[size_t(index)].get() : nullptr;
}

std::unique_ptr<TTile> TTileLibrary::NewTile() { return std::make_unique<TTile>(width_, height_, nullptr, alpha_); }

void TTileLibrary::TileChanged() {
    indexComplete_ = false;
    checksum_ = -1;
}

void TTileLibrary::ListChanged() {
    indexComplete_ = false;
    checksum_ = -1;
}

bool TTileLibrary::AddFromFrames(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y) {
    if (Count() >= kMaxTiles) return false;
    auto tile = NewTile();
    tile->LoadFromFrames(colour, alpha, x, y);
    return Append(std::move(tile));
}

bool TTileLibrary::Append(std::unique_ptr<TTile> tile) {
    if (!tile || Count() >= kMaxTiles) return false;
    tile->SetLibrary(this);
    tiles_.push_back(std::move(tile));
    checksum_ = -1;
    // A complete index stays complete: the new tile is filed at once.
    if (indexComplete_) IndexTile(Count() - 1);
    return true;
}

bool TTileLibrary::Insert(int32_t index, std::unique_ptr<TTile> tile) {
    if (!tile || Count() >= kMaxTiles) return false;
    // The index is clamped to 1..Count(), so a tile never goes before tile 0. In a library of 5
    // tiles, 0 becomes 1 and 99 becomes 5, which appends.
    index = std::clamp(index, 1, Count());
    tile->SetLibrary(this);
    tiles_.insert(tiles_.begin() + index, std::move(tile));
    ListChanged();
    return true;
}

void TTileLibrary::Move(int32_t from, int32_t to) {
    // Both ends must lie in 1..Count()-1. The tile is erased and then inserted at to, so moving
    // tile 3 to 1 gives the order 0, 3, 1, 2.
    if (from <= 0 || to <= 0 || from >= Count() || to >= Count() || from == to) return;
    auto tile = std::move(tiles_[size_t(from)]);
    tiles_.erase(tiles_.begin() + from);
    tiles_.insert(tiles_.begin() + to, std::move(tile));
    ListChanged();
}

void TTileLibrary::Delete(int32_t index) {
    if (index <= 0 || index >= Count()) return;
    tiles_.erase(tiles_.begin() + index);
    ListChanged();
}

void TTileLibrary::Remove(const TTile* tile) {
    // The search starts at 1 so tile 0 is never removed. Only the first slot holding the pointer
    // is deleted.
    for (int32_t i = 1; i < Count(); ++i)
        if (tiles_[size_t(i)].get() == tile) {
            Delete(i);
            return;
        }
}

void TTileLibrary::ClearTiles() { CutTo(1); }

void TTileLibrary::CutTo(int32_t count) {
    // CutTo(0) still keeps tile 0. A count not below Count() changes nothing and leaves the index
    // marked as it was.
    count = std::max(1, count);
    if (count >= Count()) return;
    tiles_.resize(size_t(count));
    ListChanged();
}

TTileMatch TTileLibrary::FindInFrames(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y,
                                      int32_t lastIndex) const {
    // A lastIndex that is negative or past the end means the whole library.
    const int32_t last = lastIndex < 0 || lastIndex >= Count() ? Count() - 1 : lastIndex;
    // Tiles are tried in index order and orientations 0..3 within each, so the lowest index wins
    // and the unmirrored form is preferred.
    for (int32_t i = 0; i <= last; ++i)
        for (int o = 0; o < 4; ++o)
            if (MirrorAllowed(o) && tiles_[size_t(i)]->MatchesArea(colour, alpha, o & 1, o & 2, x, y))
                return {i, (o & 1) != 0, (o & 2) != 0};
    return {};
}

TTileMatch TTileLibrary::FindTile(const TTile& tile, int32_t lastIndex, bool exactOnly) const {
    const int32_t last = lastIndex < 0 || lastIndex >= Count() ? Count() - 1 : lastIndex;
    for (int32_t i = 0; i <= last; ++i)
        for (int o = 0; o < (exactOnly ? 1 : 4); ++o)
            if (MirrorAllowed(o) && tile.Equals(*tiles_[size_t(i)], o & 1, o & 2))
                return {i, (o & 1) != 0, (o & 2) != 0};
    return {};
}

void TTileLibrary::IndexTile(int32_t index) {
    index_.emplace(tiles_[size_t(index)]->Hash(false, false), index);
}

void TTileLibrary::RebuildIndex() {
    index_.clear();
    index_.reserve(tiles_.size());
    // Tile 0 is left out of the index, so a hashed search returns it only for an empty query
    // (answered below).
    for (int32_t i = 1; i < Count(); ++i)
        IndexTile(i);
    indexComplete_ = true;
}

TTileMatch TTileLibrary::FindTileHashed(const TTile& tile, bool clearIndexes, bool exactOnly, int32_t lastIndex) {
    if (clearIndexes || !indexComplete_) RebuildIndex();
    if (tile.IsEmpty()) return {0, false, false};
    const int32_t last = lastIndex < 0 || lastIndex >= Count() ? Count() - 1 : lastIndex;
    TTileMatch best;
    int bestOrientation = 4;
    for (int o = 0; o < (exactOnly ? 1 : 4); ++o) {
        if (!MirrorAllowed(o)) continue;
        // The query seen in orientation o equals a library tile as it is: the cell shows that tile in o.
        auto [first, end] = index_.equal_range(tile.Hash(o & 1, o & 2));
        for (auto it = first; it != end; ++it) {
            const int32_t i = it->second;
            // Candidates that cannot beat the best are skipped: those beyond last, those at a
            // higher index, and those at the same index in a later orientation. Because of this
            // the result is the lowest index and then the lowest orientation, whatever order the
            // hash range comes in.
            if (i > last || (best.Found() && (i > best.index || (i == best.index && o >= bestOrientation))))
                continue;
            // Equal hashes do not prove equal tiles; Equals confirms the match.
            if (!tile.Equals(*tiles_[size_t(i)], o & 1, o & 2)) continue;
            best = {i, (o & 1) != 0, (o & 2) != 0};
            bestOrientation = o;
        }
    }
    return best;
}

std::vector<TTileMatch> TTileLibrary::FindDuplicates() {
    RebuildIndex();
    std::vector<TTileMatch> table;
    table.reserve(tiles_.size());
    const int32_t count = Count();
    for (int32_t i = 1; i < count; ++i) {
        const TTile& tile = *tiles_[size_t(i)];
        // The search is limited to index i, so a tile with an earlier equal (possibly mirrored)
        // tile gets that tile's lower index. Entry k of the table describes tile k + 1.
        TTileMatch match = tile.IsEmpty() ? TTileMatch{0, false, false} : FindTileHashed(tile, false, false, i);
        if (!match.Found()) match = {i, false, false};
        table.push_back(match);
        // The percentage is computed in 64 bits and reset to 0 after the loop.
        services().progress->SetPercent(int(int64_t(i) * 100 / count));
    }
    services().progress->SetPercent(0);
    return table;
}

void TTileLibrary::FromImage(const TFrame* colour, const TFrame* alpha, int32_t stopIndex) {
    // The library is cut back to tile 0 first; a null colour frame leaves it that way.
    CutTo(1);
    if (!colour) return;
    const int32_t columns = colour->Width() / width_, rows = colour->Height() / height_;
    const TFrame* alphaSource = alpha_ ? alpha : nullptr;
    int32_t cell = 0;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column, ++cell) {
            // Cells are numbered row by row; with 4 columns, cell 5 is row 1, column 1. Reading
            // stops at stopIndex, and cell 0 is skipped because tile 0 stands for it.
            if (cell == stopIndex) break;
            if (cell == 0) continue;
            if (!AddFromFrames(colour, alphaSource, column * width_, row * height_)) break;
        }
    // Empty tiles at the end are trimmed, down to tile 0 at most.
    while (Count() > 1 && tiles_.back()->IsEmpty())
        tiles_.pop_back();
    ListChanged();
}

bool TTileLibrary::ToImage(const TPaletteEntries& palette, const std::array<uint8_t, 256>& alphaLevels,
                           int32_t tilesPerLine, TFrame& colour, TFrame* alpha) const {
    // A non-positive count gives kMaxTiles / width_ per line, and the line is never longer than
    // the tile count.
    if (tilesPerLine <= 0) tilesPerLine = kMaxTiles / width_;
    const int32_t columns = std::max(1, std::min(tilesPerLine, Count()));
    // Rows round up: 10 tiles at 4 per line need 3 rows.
    const int32_t rows = (Count() + columns - 1) / columns;
    if (!colour.SetSize(columns * width_, rows * height_)) return false;
    colour.SetPalette(palette, true, false);
    colour.Fill(0);
    TFrame* alphaTarget = alpha_ ? alpha : nullptr;
    if (alphaTarget) {
        if (!alphaTarget->SetSize(columns * width_, rows * height_)) return false;
        TPaletteEntries grey{};
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = {alphaLevels[i], alphaLevels[i], alphaLevels[i], 0};
        alphaTarget->SetPalette(grey, true, false);
        // The alpha frame starts at its transparent index so any unused cells after the last tile
        // stay transparent.
        alphaTarget->Fill(uint8_t(alphaTarget->TransparentIndex()));
    }
    for (int32_t i = 0; i < Count(); ++i)
        tiles_[size_t(i)]->DrawToFrames(&colour, alphaTarget, false, false, (i % columns) * width_,
                                        (i / columns) * height_);
    return true;
}

void TTileLibrary::Assign(const TTileLibrary& other) {
    if (&other == this) return;
    // When the format matches, the existing tile objects are kept and only the tiles that differ
    // are rewritten.
    const bool sameFormat = other.width_ == width_ && other.height_ == height_ && other.alpha_ == alpha_;
    maxTiles_ = other.maxTiles_;
    allowMirrorX_ = other.allowMirrorX_;
    allowMirrorY_ = other.allowMirrorY_;
    if (!sameFormat) {
        width_ = other.width_;
        height_ = other.height_;
        alpha_ = other.alpha_;
        tiles_.clear();
        // A different format starts over from a fresh tile 0 of the new shape before the list is
        // padded.
        tiles_.push_back(NewTile());
        tiles_.back()->SetLibrary(this);
    }
    CutTo(other.Count());
    while (Count() < other.Count()) {
        tiles_.push_back(NewTile());
        tiles_.back()->SetLibrary(this);
    }
    for (int32_t i = 1; i < Count(); ++i) {
        TTile& mine = *tiles_[size_t(i)];
        const TTile& theirs = *other.tiles_[size_t(i)];
        // The hash comparison rejects most differing tiles cheaply, and Equals settles the rest.
        // The tag is copied in every case.
        if (mine.Hash(false, false) != theirs.Hash(false, false) || !mine.Equals(theirs, false, false))
            mine.CopyFrom(theirs);
        mine.tag = theirs.tag;
    }
    ListChanged();
}

bool TTileLibrary::EqualTo(const TTileLibrary& other) const {
    // The other library may be a prefix of this one: with 10 tiles here and 6 there, the result is
    // true when tiles 1..5 are equal. Tile 0 is not compared.
    if (Count() < other.Count()) return false;
    for (int32_t i = 1; i < other.Count(); ++i)
        if (!tiles_[size_t(i)]->Equals(*other.tiles_[size_t(i)], false, false)) return false;
    return true;
}

TTileIndexMap TTileLibrary::Merge(const TTileLibrary& other) {
    // The map translates the other library's indices into this one's. Entry 0 stays 0 and the map
    // always has at least one entry.
    TTileIndexMap map(size_t(std::max(1, other.Count())), 0);
    const int32_t countBefore = Count();
    for (int32_t i = 1; i < other.Count(); ++i) {
        const TTile& tile = *other.tiles_[size_t(i)];
        // The exact-only search covers just the tiles present before the merge, so two equal tiles
        // in other are each appended.
        TTileMatch match = FindTileHashed(tile, false, true, countBefore - 1);
        if (!match.Found()) {
            auto copy = NewTile();
            copy->CopyFrom(tile);
            // When the library is full, the tile maps to tile 0.
            if (Append(std::move(copy))) match.index = Count() - 1;
            else match.index = 0;
        }
        map[size_t(i)] = match.index;
        services().progress->SetPercent(int(int64_t(i) * 100 / other.Count()));
    }
    services().progress->SetPercent(0);
    return map;
}

uint32_t TTileLibrary::Checksum() const {
    if (checksum_ < 0) {
        // The sum starts at all ones and adds index XOR hash for each tile, wrapping at 32 bits,
        // so reordering tiles changes it. A negative checksum_ means it has not been computed.
        uint32_t sum = 0xFFFFFFFFu;
        for (int32_t i = 0; i < Count(); ++i)
            sum += uint32_t(i) ^ tiles_[size_t(i)]->Hash(false, false);
        checksum_ = sum;
    }
    return uint32_t(checksum_);
}

std::vector<TTile*> TTileLibrary::IndexedList() {
    std::vector<TTile*> list;
    list.reserve(tiles_.size());
    for (int32_t i = 0; i < Count(); ++i) {
        // Each tile is stamped with its present position, so a tile reached through this list
        // knows its index.
        tiles_[size_t(i)]->listIndex = i;
        list.push_back(tiles_[size_t(i)].get());
    }
    return list;
}

} // namespace quillet
