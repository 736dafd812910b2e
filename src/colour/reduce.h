// True colour to indexed colour: exact-colour palettes, optimised palettes by median cut, nearest
// and Floyd–Steinberg mapping, and remapping indexed pictures onto another palette.
//
// Every operation works on plain pixel planes. The frame-level entry points pass their frame's
// plane and palette in and give the palette they return to the frame afterwards.
#pragma once

#include "model/image_data.h"
#include "model/palette_entry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillet {

// How true-colour pixels become indices: the nearest palette colour, or error diffusion.
enum class TReductionOption { NearestColor = 0, ErrorDiffusion = 1 };

// Outcome of an operation that can fail or be stopped by the user. When it did not succeed the
// picture and palette it was given are unchanged.
struct TColourResult {
    std::string error;      // text-table message; empty unless the operation failed
    bool cancelled = false; // stopped through the progress interface
    bool Ok() const { return error.empty() && !cancelled; }
};

// An indexed pixel plane seen from the colour code: row-major, stride = width.
struct TIndexedPlane {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
};

// The distinct colours of a picture sorted by descending brightness, then black.
struct TExactColours {
    TPaletteEntries palette{};
    int count = 0; // distinct colours, 1..256
};

// The distinct colours of `bitmap` (alpha ignored) or none when it has more than 256. Colours of
// equal brightness keep the order in which they first appear.
std::optional<TExactColours> ExactColors(const RgbaImage& bitmap);

// Maps every pixel of the common area of `bitmap` and `plane` to the nearest of all 256 entries
// of `palette`.
void MapBitmapNearest(const RgbaImage& bitmap, TIndexedPlane plane, const TPaletteEntries& palette);
void MapBitmapNearest(const RgbaImage& bitmap, IndexedImage& frame);

// Reduces `bitmap` into the common area of the frame with `colours` colours (1..256). With
// `useFramePalette` the first `colours` entries of `palette` are the colour map and `palette` is
// kept; otherwise `palette` receives the picture's exact colours when there are at most `colours`
// of them, else an optimised palette (the rest black), and `*paletteColours` (if given) how many
// entries it defines. Returns an error text (empty = success); on error nothing changed.
std::string ReduceBitmapToFrame(const RgbaImage& bitmap, TIndexedPlane plane, TPaletteEntries& palette,
                                int colours, bool useFramePalette, TReductionOption option,
                                int* paletteColours = nullptr);
std::string ReduceBitmapToFrame(const RgbaImage& bitmap, IndexedImage& frame, int colours,
                                bool useFramePalette, TReductionOption option);

// The conversion of a decoded true-colour picture: with `alphaFrame` and a picture that carries
// alpha, the alpha bytes go into the alpha frame (grey-ramp palette; all 255 when every alpha byte
// was 0), then the colours are reduced into `frame`. Errors of the reduction are returned; on
// error neither frame changed.
std::string BitmapToFrame(const RgbaImage& bitmap, IndexedImage& frame, IndexedImage* alphaFrame,
                          bool useTargetPalette, TReductionOption option, int colours);
// The conversion of a decoded indexed picture: the frame takes its palette (entries beyond the
// ones it defines black) and its indices over the common area.
void BitmapToFrame(const IndexedImage& bitmap, IndexedImage& frame);

// An optimised palette of `colours` (1..256) entries for the pictures in `frames` (the first one's
// palette is the one searched for exact colours). With `exact`, the entries the pictures use are
// taken as they are when there are at most `colours` of them (with `merge`, equal entries once).
// Otherwise median cut over all their pixels; the entries after the colours selected are black.
// Polls cancel between pictures; on cancel or failure `result` is unchanged.
struct TIndexedPicture {
    const uint8_t* pixels = nullptr;
    int64_t pixelCount = 0;
    const TPaletteEntries* palette = nullptr;
};
TColourResult BuildOptimizedPalette(std::span<const TIndexedPicture> frames, int colours, bool merge,
                                    bool exact, TPaletteEntries& result);
TColourResult BuildOptimizedPalette(std::span<const IndexedImage* const> frames, int colours, bool merge,
                                    bool exact, TPaletteEntries& result);

// Maps the plane, read as the colours of `current`, onto the 256 entries of `target` with error
// diffusion. The plane changes only when the whole picture was mapped: a cancel or a failure
// leaves every pixel as it was, so pixels never end up read through the wrong palette.
TColourResult RemapDithered(TIndexedPlane plane, const TPaletteEntries& current,
                            const TPaletteEntries& target);
// As above for a picture that carries its palette; on success it takes `target`.
TColourResult RemapDithered(IndexedImage& frame, const TPaletteEntries& target);

} // namespace quillet
