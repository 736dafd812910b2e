// The numbered list of distinct tiles a tile-map project draws from. Tile 0 is always the empty tile;
// the list holds at most kMaxTiles tiles (adding beyond refuses and changes nothing).
//
// Finding a tile: a library tile equals a block or tile as it is or, where the mirror permissions
// allow, mirrored. Searches report the first candidate in index order; for each candidate the
// orientations are tried plain, horizontal, vertical, both.
//
// The hash index: maps the plain hash of every tile from 1 to its index (a hash may name several
// tiles; every hit is verified byte for byte). A mirrored lookup hashes the query in that orientation
// and looks it up among the plain hashes, so an entry always names the tile whose own hash it is. The
// index is complete or marked stale: any change of the list or of a tile's pixels marks it stale, and
// the next hashed search rebuilds it from the cached tile hashes (linear in the tile count) before it
// answers; appending a tile to a complete index files it at once. So a hashed search never falls back
// to a linear scan, and a miss is final.
#pragma once

#include "model/palette_entry.h"
#include "tiles/tile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quillet {

class TFrame;

// Old tile index -> new tile index; entries equal to their position change nothing.
using TTileIndexMap = std::vector<int32_t>;

class TTileLibrary {
public:
    static constexpr int32_t kMaxTiles = 16384;

    TTileLibrary();
    ~TTileLibrary();
    TTileLibrary(const TTileLibrary&) = delete;
    TTileLibrary& operator=(const TTileLibrary&) = delete;

    // Settings stored; the list becomes one empty tile.
    void Reset(int32_t width, int32_t height, bool withAlpha, int32_t maxTiles);
    int32_t TileWidth() const { return width_; }
    int32_t TileHeight() const { return height_; }
    bool HasAlpha() const { return alpha_; }
    // The "Maximum Tiles" setting (4..16384): kept and passed on; adding is bounded by kMaxTiles only.
    int32_t MaxTileCount() const { return maxTiles_; }
    void SetMaxTileCount(int32_t count);
    bool AllowMirrorX() const { return allowMirrorX_; }
    bool AllowMirrorY() const { return allowMirrorY_; }
    void SetAllowMirrorX(bool on);
    void SetAllowMirrorY(bool on);

    int32_t Count() const { return int32_t(tiles_.size()); }
    // Null outside 0..Count()-1.
    TTile* Get(int32_t index) const;
    // A new tile of the library's format, not in the list (it belongs to no library until added, so its
    // changes leave the index alone).
    std::unique_ptr<TTile> NewTile();

    bool AddFromFrames(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y);
    bool Append(std::unique_ptr<TTile> tile);
    // index is clamped to 1..Count() (tile 0 stays the empty tile).
    bool Insert(int32_t index, std::unique_ptr<TTile> tile);
    // Ignored when either index is 0 or out of range.
    void Move(int32_t from, int32_t to);
    // Ignored for 0 and out of range.
    void Delete(int32_t index);
    void Remove(const TTile* tile);
    void ClearTiles();
    // Deletes tiles from the end until count remain (at least 1).
    void CutTo(int32_t count);

    // Linear search over tiles 0..lastIndex (-1 or beyond the count: all), comparing the block directly.
    TTileMatch FindInFrames(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y,
                            int32_t lastIndex = -1) const;
    // Linear search with TTile::Equals.
    TTileMatch FindTile(const TTile& tile, int32_t lastIndex, bool exactOnly) const;
    // Hashed search (see the file comment); exactOnly admits the plain orientation only. An empty tile
    // is tile 0. clearIndexes rebuilds the index before the search.
    TTileMatch FindTileHashed(const TTile& tile, bool clearIndexes, bool exactOnly, int32_t lastIndex = -1);
    // Element i - 1 for every tile i from 1: its first equal tile (0 for an empty tile, itself when
    // none comes before it) and the orientation.
    std::vector<TTileMatch> FindDuplicates();

    // The frames cut row by row into tiles; cell 0 is skipped, a row ends at cell stopIndex (not -1);
    // trailing empty tiles are dropped.
    void FromImage(const TFrame* colour, const TFrame* alpha, int32_t stopIndex = -1);
    // The tiles laid out tilesPerLine to a row (-1: 16384 div tile width). alpha receives a picture
    // only when the library has alpha (grey palette from alphaLevels, filled with its transparent index).
    bool ToImage(const TPaletteEntries& palette, const std::array<uint8_t, 256>& alphaLevels, int32_t tilesPerLine,
                 TFrame& colour, TFrame* alpha) const;

    // Settings and tile count of other; tiles from 1 copied where hash or content differ.
    void Assign(const TTileLibrary& other);
    // False when this library has fewer tiles; else every tile from 1 equals other's tile of that index
    // while other has one.
    bool EqualTo(const TTileLibrary& other) const;
    // Every tile of other from 1 mapped to an equal tile here as it is (never mirrored: the index map
    // carries no orientation), appending copies of those missing. Entry 0 maps to 0.
    TTileIndexMap Merge(const TTileLibrary& other);
    // -1 plus (i xor plain hash of tile i) over all tiles, 32-bit wrap-around; cached.
    uint32_t Checksum() const;
    // All tiles in order, each with listIndex set.
    std::vector<TTile*> IndexedList();

    // Called by a tile whose pixels changed.
    void TileChanged();

private:
    void ListChanged();
    void RebuildIndex();
    void IndexTile(int32_t index);
    bool MirrorAllowed(int orientation) const;

    std::vector<std::unique_ptr<TTile>> tiles_;
    int32_t width_ = 8;
    int32_t height_ = 8;
    int32_t maxTiles_ = 512;
    bool alpha_ = false;
    bool allowMirrorX_ = false;
    bool allowMirrorY_ = false;
    std::unordered_multimap<uint32_t, int32_t> index_;
    bool indexComplete_ = false;
    mutable int64_t checksum_ = -1;
};

} // namespace quillet
