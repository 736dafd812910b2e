// The counting and clean-up work behind the Colors menu, on plain pixel planes and palettes. Each
// function returns the new palette and, where pixels must follow, an index mapping; the commands
// record their undo state and then apply the result to frames.
#pragma once

#include "model/palette.h"
#include "model/palette_entry.h"

#include <array>
#include <cstdint>
#include <string>

namespace quillet {

// Pixels per palette index.
using TColourCounts = std::array<uint64_t, 256>;

// Adds the indices of `pixelCount` pixels to `counts`. Reports progress and polls cancel every
// few million pixels when `withProgress`; returns false when cancelled (counts then partial).
bool CountIndices(const uint8_t* pixels, int64_t pixelCount, TColourCounts& counts,
                  bool withProgress = false);
// How many indices occur at least once.
int UsedIndexCount(const TColourCounts& counts);

// Old index → new index for the pixels, from a mapping (mapping[p] = old index now at p, -1 none): every old
// index q named at some position p goes to p (the first such p); indices not named stay.
std::array<uint8_t, 256> PixelTableOf(const TIndexMapping& mapping);
// Applies an old → new index table to a pixel plane.
void ApplyPixelTable(uint8_t* pixels, int64_t pixelCount, const std::array<uint8_t, 256>& table);

// Remove unused Colors: entries of indices that do not occur become black (flag kept).
struct TRemoveUnusedResult {
    TPaletteEntries palette{};
    int removed = 0; // entries whose index does not occur
    int used = 0;    // indices that occur
};
TRemoveUnusedResult RemoveUnusedColors(const TPaletteEntries& palette, const TColourCounts& counts);

// Remove duplicate Colors: flag bytes cleared, then every entry equal to an earlier one becomes
// black. Pixels stay; remapping through the old palette moves them to the nearest colour left.
TPaletteEntries RemoveDuplicateColors(const TPaletteEntries& palette);

// Compact Colors: the entries of the indices that occur, in index order (duplicates kept), the
// rest black; mapping[p] = the old index now at p.
struct TPaletteRemap {
    TPaletteEntries palette{};
    TIndexMapping mapping{};
    int count = 0; // entries kept
};
TPaletteRemap CompactColors(const TPaletteEntries& palette, const TColourCounts& counts);

// Swap FG<>BG: every pixel `a` becomes `b` and every `b` becomes `a`. Returns the pixels changed.
int64_t SwapIndices(uint8_t* pixels, int64_t pixelCount, uint8_t a, uint8_t b);

// Remove zero Alpha Pixels: every colour pixel whose alpha pixel is `zeroAlphaIndex` becomes
// `colour`. Returns the pixels changed.
int64_t ClearZeroAlphaPixels(uint8_t* colourPixels, const uint8_t* alphaPixels, int64_t pixelCount,
                             uint8_t zeroAlphaIndex, uint8_t colour);

// Modify Channel Bit Depth: every entry's red, green and blue keep their top bits (2..8 each;
// fewer count as 2), stretched back to 0..255 when `stretch`. Flag bytes are kept.
TPaletteEntries QuantizeChannels(const TPaletteEntries& palette, int redBits, int greenBits, int blueBits,
                                 bool stretch);

// Import Colors from Brush. The brush's used colours, most used first (an exchange sort of the counts),
// go into the target's unused entries in index order; a colour the target already holds counts as
// imported without taking a slot; the import stops when no unused entry is left. With
// `alphaLayer` the brush colours are first made grey.
struct TImportResult {
    TPaletteEntries palette{};
    int imported = 0;
    int used = 0; // colours the brush uses
};
TImportResult ImportColorsFromBrush(const TPaletteEntries& brushPalette, const TColourCounts& brushCounts,
                                    const TPaletteEntries& target, const TColourCounts& targetCounts,
                                    bool alphaLayer);

// The messages of these commands.
std::string UsedIndexesMessage(int used);
std::string UnusedRemovedMessage(int removed, int used);
std::string RemapBrushColoursQuestion(int imported, int used);

} // namespace quillet
