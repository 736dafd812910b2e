// A bitmap font: one picture per character, cut from an ordinary indexed image. Row 0 of the image is
// a marker row: pixel (0, 0) holds the separator colour S, pixel (1, 0) the font's transparent colour,
// and an S pixel in row 0 marks the column after a glyph. The glyphs are the column runs between the
// separators from column 1 on, in character order from "!" (33); rows 1 to the bottom are their
// pictures. The first column of every glyph after the first belongs to the glyph even when it holds S,
// so two separators in a row give a glyph one column wide.
//
// The font lives in the model because both the text brushes (drawing) and the BMF file format
// (formats) cut images into glyphs. Text lines are 8-bit character strings.
#pragma once

#include "model/palette_entry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFrame;

class TBitmapFont {
public:
    TBitmapFont();
    ~TBitmapFont();
    TBitmapFont(const TBitmapFont&) = delete;
    TBitmapFont& operator=(const TBitmapFont&) = delete;

    // Cuts `colour` (and `alpha`, the same size, when given) into glyphs; the old glyphs go. An image
    // lower than 2 rows gives a font without glyphs. False when memory was refused (no glyphs then).
    bool Build(const TFrame& colour, const TFrame* alpha);

    struct Glyph {
        const TFrame* colour = nullptr;
        const TFrame* alpha = nullptr; // null when the font has no alpha
    };
    // The glyph of character `c` (a–z fall back to A–Z when the font ends before them); none: colour null.
    Glyph FindGlyph(uint8_t c) const;
    bool HasAlpha() const { return hasAlpha_; }
    int GlyphCount() const { return int(glyphs_.size()); }
    // Null for an empty first glyph (a separator at column 1).
    const TFrame* GlyphAt(int index) const { return glyphs_[size_t(index)].get(); }

    int32_t Height() const { return height_; }
    int32_t TransparentColor() const { return transparentColor_; }
    const TPaletteEntries& Palette() const { return palette_; }
    const TPaletteEntries& AlphaPalette() const { return alphaPalette_; }

    int32_t spaceWidth = 2;
    int32_t lineGap = 4;
    std::string name;

private:
    std::vector<std::unique_ptr<TFrame>> glyphs_;
    std::vector<std::unique_ptr<TFrame>> alphaGlyphs_;
    bool hasAlpha_ = false;
    int32_t height_ = 0;
    int32_t transparentColor_ = -1;
    TPaletteEntries palette_{};
    TPaletteEntries alphaPalette_{};
};

} // namespace quillet
