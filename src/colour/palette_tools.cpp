/*
 * Counts how often each palette index occurs in 8-bit pixel planes and derives the Colors menu's
 * palette edits from those counts. CountIndices fills a TColourCounts that UsedIndexCount,
 * RemoveUnusedColors, CompactColors and ImportColorsFromBrush then read; none of these touches
 * pixels. Where pixels must follow a reordered palette, PixelTableOf turns a position-to-old-index
 * mapping into an old-to-new table, and ApplyPixelTable rewrites a plane with it. SwapIndices and
 * ClearZeroAlphaPixels edit planes directly.
 */
#include "colour/palette_tools.h"

#include "base/texts.h"
#include "colour/progress.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quillet {

// Counts are added to what `counts` already holds, so a fresh count needs a zeroed array; null or
// empty input leaves them untouched and reports success.
bool CountIndices(const uint8_t* pixels, int64_t pixelCount, TColourCounts& counts, bool withProgress) {
    if (!pixels || pixelCount <= 0) return true;
    // Chunks of 4194304 pixels: cancel is polled only between chunks and never before the first,
    // so a plane of up to that many pixels cannot be cancelled.
    constexpr int64_t kChunk = int64_t(1) << 22;
    std::optional<colour_detail::ProgressScope> progress;
    // The scope exists only when asked for, because its destructor resets the gauge to 0.
    if (withProgress) progress.emplace();
    for (int64_t done = 0; done < pixelCount; done += kChunk) {
        if (progress && done > 0) {
            if (progress->Cancelled()) return false;
            progress->Report(done, pixelCount);
        }
        const int64_t end = std::min(pixelCount, done + kChunk);
        for (int64_t i = done; i < end; ++i)
            ++counts[pixels[i]];
    }
    return true;
}

int UsedIndexCount(const TColourCounts& counts) {
    return int(std::count_if(counts.begin(), counts.end(), [](uint64_t c) { return c > 0; }));
}

// Starting from the identity, any index no position names keeps its value; `named` lets only the
// first position naming an old index claim it, and values outside 0..255, such as -1, are skipped.
// With mapping[0] = 5 and mapping[1] = 2, table[5] is 0 and table[2] is 1 while table[0] stays 0,
// so the table need not be one-to-one.
std::array<uint8_t, 256> PixelTableOf(const TIndexMapping& mapping) {
    std::array<uint8_t, 256> table;
    std::array<bool, 256> named{};
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(i);
    for (int p = 0; p < 256; ++p) {
        const int old = mapping[p];
        if (old < 0 || old > 255 || named[old]) continue;
        named[old] = true;
        table[old] = uint8_t(p);
    }
    return table;
}

void ApplyPixelTable(uint8_t* pixels, int64_t pixelCount, const std::array<uint8_t, 256>& table) {
    if (!pixels) return;
    for (int64_t i = 0; i < pixelCount; ++i)
        pixels[i] = table[pixels[i]];
}

TRemoveUnusedResult RemoveUnusedColors(const TPaletteEntries& palette, const TColourCounts& counts) {
    TRemoveUnusedResult result;
    result.palette = palette;
    // Each index lands in exactly one of `used` or `removed`, so the two always add up to 256;
    // only the colour bytes are zeroed.
    for (int i = 0; i < 256; ++i) {
        if (counts[i] > 0) {
            ++result.used;
            continue;
        }
        auto& e = result.palette[i];
        e.red = e.green = e.blue = 0;
        ++result.removed;
    }
    return result;
}

TPaletteEntries RemoveDuplicateColors(const TPaletteEntries& palette) {
    TPaletteEntries result = palette;
    for (auto& e : result)
        e.flag = 0;
    // For each index, every later equal entry becomes a default entry, so the lowest index of each
    // colour survives.
    for (int i = 0; i < 255; ++i)
        for (int j = i + 1; j < 256; ++j)
            if (result[j] == result[i]) result[j] = TPaletteEntry{};
    return result;
}

TPaletteRemap CompactColors(const TPaletteEntries& palette, const TColourCounts& counts) {
    TPaletteRemap result;
    // Positions from `count` on keep -1 and default entries. With indices 3 and 7 used, palette[0]
    // and palette[1] take entries 3 and 7, mapping starts {3, 7}, and count is 2.
    result.mapping.fill(-1);
    for (int i = 0; i < 256; ++i) {
        if (counts[i] == 0) continue;
        result.palette[result.count] = palette[i];
        result.mapping[result.count] = i;
        ++result.count;
    }
    return result;
}

int64_t SwapIndices(uint8_t* pixels, int64_t pixelCount, uint8_t a, uint8_t b) {
    if (!pixels || a == b) return 0;
    int64_t changed = 0;
    // The else keeps a pixel just set to `b` from being turned back, so each pixel changes at most
    // once.
    for (int64_t i = 0; i < pixelCount; ++i) {
        if (pixels[i] == a) {
            pixels[i] = b;
            ++changed;
        } else if (pixels[i] == b) {
            pixels[i] = a;
            ++changed;
        }
    }
    return changed;
}

int64_t ClearZeroAlphaPixels(uint8_t* colourPixels, const uint8_t* alphaPixels, int64_t pixelCount,
                             uint8_t zeroAlphaIndex, uint8_t colour) {
    if (!colourPixels || !alphaPixels) return 0;
    int64_t changed = 0;
    for (int64_t i = 0; i < pixelCount; ++i) {
        // Pixels already holding `colour` are skipped so the return counts only real changes; both
        // planes must hold `pixelCount` pixels.
        if (alphaPixels[i] != zeroAlphaIndex || colourPixels[i] == colour) continue;
        colourPixels[i] = colour;
        ++changed;
    }
    return changed;
}

TPaletteEntries QuantizeChannels(const TPaletteEntries& palette, int redBits, int greenBits, int blueBits,
                                 bool stretch) {
    redBits = std::clamp(redBits, 2, 8);
    greenBits = std::clamp(greenBits, 2, 8);
    blueBits = std::clamp(blueBits, 2, 8);
    TPaletteEntries result = palette;
    for (auto& e : result) {
        e.red = uint8_t(QuantizeChannel(e.red, redBits, stretch));
        e.green = uint8_t(QuantizeChannel(e.green, greenBits, stretch));
        e.blue = uint8_t(QuantizeChannel(e.blue, blueBits, stretch));
    }
    return result;
}

TImportResult ImportColorsFromBrush(const TPaletteEntries& brushPalette, const TColourCounts& brushCounts,
                                    const TPaletteEntries& target, const TColourCounts& targetCounts,
                                    bool alphaLayer) {
    TImportResult result;
    result.palette = target;
    TPaletteEntries source = brushPalette;
    if (alphaLayer)
        for (auto& e : source) {
            // Only the copy of the brush palette is greyed; matching and the slots written use
            // these grey values.
            const uint8_t grey = uint8_t(GrayValue(e));
            e.red = e.green = e.blue = grey;
        }
    // Most used brush colours first, by the exchange sort the palette editor's counts use too.
    std::array<uint64_t, 256> count = brushCounts;
    std::array<int, 256> order;
    for (int i = 0; i < 256; ++i)
        order[i] = i;
    // Sorts the counts descending, with `order` swapped alongside so order[k] is the brush index
    // holding the k-th largest count.
    for (int i = 0; i < 255; ++i)
        for (int j = i + 1; j < 256; ++j)
            if (count[i] < count[j]) {
                std::swap(count[i], count[j]);
                std::swap(order[i], order[j]);
            }
    int nextFree = 0;
    // Moves to the next target index no target pixel uses; 256 means none is left.
    auto advanceFree = [&] {
        while (nextFree < 256 && targetCounts[nextFree] > 0)
            ++nextFree;
    };
    advanceFree();
    // Because counts are sorted descending, the loop ends at the first brush index no pixel uses.
    for (int k = 0; k < 256 && count[k] > 0; ++k) {
        ++result.used;
        const TPaletteEntry& colour = source[order[k]];
        // The search covers all 256 entries, used or not, including colours imported earlier in
        // this loop, and compares colour bytes only.
        const bool present =
            std::any_of(result.palette.begin(), result.palette.end(), [&](const TPaletteEntry& e) {
                return e.red == colour.red && e.green == colour.green && e.blue == colour.blue;
            });
        if (present) {
            ++result.imported;
            continue;
        }
        if (nextFree >= 256) break;
        auto& slot = result.palette[nextFree];
        slot.red = colour.red;
        slot.green = colour.green;
        slot.blue = colour.blue;
        ++result.imported;
        ++nextFree;
        advanceFree();
    }
    // The message counts every colour the brush uses, also those the loop did not reach.
    result.used =
        int(std::count_if(brushCounts.begin(), brushCounts.end(), [](uint64_t c) { return c > 0; }));
    return result;
}

std::string UsedIndexesMessage(int used) {
    return Text("STRING_CONST.colour.info.usedIndexes", {std::to_string(used)});
}

std::string UnusedRemovedMessage(int removed, int used) {
    return Text("STRING_CONST.colour.info.unusedRemoved", {std::to_string(removed), std::to_string(used)});
}

std::string RemapBrushColoursQuestion(int imported, int used) {
    return Text("STRING_CONST.colour.question.remapBrushColours",
                {std::to_string(imported), std::to_string(used)});
}

} // namespace quillet
