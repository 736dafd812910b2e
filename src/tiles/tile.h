// One tile of a tile library: a colour picture of the tile size and, when the library has alpha, an
// alpha picture of the same size, with a 16-bit tag and the four orientation hashes cached.
//
// Orientation: mirrorX reverses every row, mirrorY reverses the row order; the tile "drawn in an
// orientation" is what DrawToFrames writes. Every operation that takes an orientation takes it as
// (mirrorX, mirrorY). Operations on frames read or write the block of the tile size at (x, y); a block
// that does not lie wholly inside the frames is left alone (reads report no match, writes do nothing).
// Every change of the pixels clears the cached hashes and tells the owning library, whose hash index
// and checksum then no longer hold.
//
// The hash of an orientation is CRC-32 (zlib) over the rows TTileMemoryProvider delivers for it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quillet {

class TFrame;
class TTileLibrary;

// Result of every search: index -1 = not found.
struct TTileMatch {
    int32_t index = -1;
    bool mirrorX = false;
    bool mirrorY = false;
    bool Found() const { return index >= 0; }
    friend bool operator==(const TTileMatch&, const TTileMatch&) = default;
};

// Orientation number 0 plain, 1 horizontal, 2 vertical, 3 both: the order every search tries.
inline int Orientation(bool mirrorX, bool mirrorY) { return (mirrorX ? 1 : 0) | (mirrorY ? 2 : 0); }

class TTile {
public:
    TTile(int32_t width, int32_t height, TTileLibrary* library, bool withAlpha);
    TTile(const TTile&) = delete;
    TTile& operator=(const TTile&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool HasAlpha() const { return !alpha_.empty(); }
    TTileLibrary* Library() const { return library_; }
    void SetLibrary(TTileLibrary* library) { library_ = library; }

    // Rows top-down, Width() bytes each; Alpha() is empty without an alpha picture.
    const std::vector<uint8_t>& Colour() const { return colour_; }
    const std::vector<uint8_t>& Alpha() const { return alpha_; }
    // Writes raw pictures (undo records); sizes must match, alpha is ignored without an alpha picture.
    void SetPixels(const uint8_t* colour, const uint8_t* alpha);

    uint16_t tag = 0;
    // Set by TTileLibrary::IndexedList and by the engine for before-copies: the tile's index.
    int32_t listIndex = -1;

    void LoadFromFrames(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y);
    // Stores the block so that the tile drawn in the orientation equals it; true when anything changed.
    bool UpdateFromFrames(const TFrame* colour, const TFrame* alpha, bool mirrorX, bool mirrorY, int32_t x,
                          int32_t y);
    void DrawToFrames(TFrame* colour, TFrame* alpha, bool mirrorX, bool mirrorY, int32_t x, int32_t y) const;
    bool MatchesArea(const TFrame* colour, const TFrame* alpha, bool mirrorX, bool mirrorY, int32_t x,
                     int32_t y) const;
    // Plain, horizontal, vertical, both: the first orientation that matches the block.
    bool FindOrientation(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y, bool& mirrorX,
                         bool& mirrorY) const;
    // All alpha 0 with an alpha picture, otherwise all colour 0.
    bool IsEmpty() const;
    uint32_t Hash(bool mirrorX, bool mirrorY) const;
    // This tile in the orientation equals the other as it is (hashes first, then every byte).
    bool Equals(const TTile& other, bool mirrorX, bool mirrorY) const;
    // Pixels, cached hashes and tag; pictures of another size or alpha state are not copied.
    void CopyFrom(const TTile& other);
    void Clear();

private:
    friend class TTileMemoryProvider;
    bool BlockFits(const TFrame* colour, const TFrame* alpha, int32_t x, int32_t y) const;
    void Changed();

    int32_t width_;
    int32_t height_;
    TTileLibrary* library_;
    std::vector<uint8_t> colour_;
    std::vector<uint8_t> alpha_;
    mutable std::array<int64_t, 4> hashes_{-1, -1, -1, -1};
};

// Feeds a tile's rows in one orientation: each NextRow fills Row() with the colour row and, with
// alpha, the alpha row after it; Length() is then the delivered length (0 after the last row).
class TTileMemoryProvider {
public:
    TTileMemoryProvider(const TTile& tile, bool mirrorX, bool mirrorY);
    // True while more rows follow the one just delivered.
    bool NextRow();
    const uint8_t* Row() const { return buffer_.data(); }
    int32_t Length() const { return length_; }

private:
    const TTile& tile_;
    bool mirrorX_;
    bool mirrorY_;
    int32_t row_ = 0;
    int32_t length_ = 0;
    std::vector<uint8_t> buffer_;
};

// CRC-32 of the tile's rows in the orientation, computed afresh.
uint32_t ComputeTileHash(const TTile& tile, bool mirrorX, bool mirrorY);

} // namespace quillet
