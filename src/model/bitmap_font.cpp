/*
 * Cuts an indexed image, plus an optional alpha image of the same size, into one frame per
 * character and looks glyphs up by character code. Build resets every field and reads the
 * separator and transparent colours from row 0. It then scans row 0 left to right, copying rows 1
 * and below of each run into a new frame; FindGlyph indexes those vectors from character 33.
 */
#include "model/bitmap_font.h"

#include "model/frame.h"

#include <new>

namespace quillet {

TBitmapFont::TBitmapFont() = default;
TBitmapFont::~TBitmapFont() = default;

bool TBitmapFont::Build(const TFrame& colour, const TFrame* alpha) {
    glyphs_.clear();
    alphaGlyphs_.clear();
    hasAlpha_ = false;
    height_ = colour.Height() - 1;
    transparentColor_ = -1;
    palette_ = {};
    alphaPalette_ = {};
    if (colour.Height() < 2) return true;
    // An alpha image of another size is dropped, so the font is built without alpha instead of
    // failing.
    if (alpha && (alpha->Width() != colour.Width() || alpha->Height() != colour.Height())) alpha = nullptr;
    hasAlpha_ = alpha != nullptr;
    const int32_t width = colour.Width();
    const uint8_t separator = colour.GetPixel(0, 0);
    transparentColor_ = width > 1 ? colour.GetPixel(1, 0) : separator;
    auto cut = [&](const TFrame& from, int32_t left, int32_t right, std::vector<std::unique_ptr<TFrame>>& to) {
        // Only the first glyph can be empty (a separator right at column 1): it stays without picture.
        if (right < left) {
            to.push_back(nullptr);
            return true;
        }
        std::unique_ptr<TFrame> glyph(new (std::nothrow) TFrame);
        if (!glyph || !glyph->SetSize(right - left + 1, height_)) return false;
        glyph->SetPalettes(from.Palette(), from.Palette());
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = left; x <= right; ++x)
                glyph->SetPixel(x - left, y, from.GetPixel(x, y + 1));
        to.push_back(std::move(glyph));
        return true;
    };
    // After each cut, x starts one past start, so a glyph's first column is never tested as a
    // separator. Example: separators at columns 3 and 4 of a 6-wide image give glyphs 1..2 and
    // 4..5.
    for (int32_t start = 1, x = 1; start < width;) {
        while (x < width && colour.GetPixel(x, 0) != separator)
            ++x;
        if (!cut(colour, start, x - 1, glyphs_) || (alpha && !cut(*alpha, start, x - 1, alphaGlyphs_))) {
            // When memory is refused, no glyphs are left and the palettes stay empty, as reset
            // above.
            glyphs_.clear();
            alphaGlyphs_.clear();
            hasAlpha_ = false;
            return false;
        }
        start = x + 1;
        x = start + 1;
    }
    // The image's palettes are every glyph's, the empty first glyph included.
    palette_ = colour.Palette();
    if (alpha) alphaPalette_ = alpha->Palette();
    return true;
}

TBitmapFont::Glyph TBitmapFont::FindGlyph(uint8_t c) const {
    int i = int(c) - 33;
    // Example: 'a' gives index 64; with 60 glyphs it falls back to 'A', index 32.
    if (i >= GlyphCount() && c >= 'a' && c <= 'z') i = int(c - 'a' + 'A') - 33;
    if (i < 0 || i >= GlyphCount() || !glyphs_[size_t(i)]) return {};
    return {glyphs_[size_t(i)].get(), HasAlpha() ? alphaGlyphs_[size_t(i)].get() : nullptr};
}

} // namespace quillet
