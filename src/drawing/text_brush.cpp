/*
 * Turns text into brushes. RenderText lays out lines of a bitmap font into a colour frame, plus an
 * alpha frame for fonts with alpha, and MakeBitmapFontBrush hands those frames to a multicolour
 * brush. MakeMaskTextBrush builds a single-colour brush from a byte mask of width x height. The
 * bitmap-font path reports failures as localised strings; the mask path returns kText codes, which
 * TextBrushMessage turns into the same messages.
 */
#include "drawing/text_brush.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "model/bitmap_font.h"
#include "model/frame.h"
#include "model/palette.h"

#include <algorithm>
#include <new>

namespace quillet {
namespace {

// Upper bound on the rendered width; RenderText applies it to the height as well.
constexpr int64_t kMaxTextWidth = 32768;

// Returns null instead of throwing when MayAllocate refuses the size, the allocation fails or
// SetSize fails; callers turn null into a no-memory result.
std::unique_ptr<TFrame> NewFrame(int32_t width, int32_t height) {
    if (!MayAllocate(uint64_t(width) * uint64_t(height))) return nullptr;
    std::unique_ptr<TFrame> frame(new (std::nothrow) TFrame);
    if (!frame || !frame->SetSize(width, height)) return nullptr;
    return frame;
}

} // namespace

int64_t TBitmapFontRenderer::LineWidth(const TBitmapFont& font, const std::string& line) {
    int64_t width = 0;
    for (char c : line) {
        // A space, or any character whose glyph has no colour frame, advances by spaceWidth.
        const TBitmapFont::Glyph glyph = c == ' ' ? TBitmapFont::Glyph{} : font.FindGlyph(uint8_t(c));
        width += glyph.colour ? glyph.colour->Width() : font.spaceWidth;
    }
    return width;
}

int64_t TBitmapFontRenderer::TextBlockWidth(const TBitmapFont& font, const std::vector<std::string>& lines) {
    int64_t width = 0;
    for (const std::string& line : lines)
        width = std::max(width, LineWidth(font, line));
    return width;
}

int64_t TBitmapFontRenderer::TextBlockHeight(const TBitmapFont& font, const std::vector<std::string>& lines) {
    if (lines.empty()) return 0;
    // Gaps lie only between lines: three lines of height 10 with lineGap 2 give 3 x 10 + 2 x 2 =
    // 34.
    return int64_t(lines.size()) * font.Height() + int64_t(lines.size() - 1) * font.lineGap;
}

bool TBitmapFontRenderer::RenderText(const TBitmapFont& font, int alignment, const std::vector<std::string>& lines,
                                     std::unique_ptr<TFrame>& colour, std::unique_ptr<TFrame>& alpha,
                                     std::string& error) {
    // Both outputs are cleared first, so a failed call never hands back frames from an earlier
    // call.
    colour.reset();
    alpha.reset();
    const int64_t width = TextBlockWidth(font, lines);
    const int64_t height = TextBlockHeight(font, lines);
    if (width > kMaxTextWidth) {
        error = Text("STRING_CONST.text.error.tooWide");
        return false;
    }
    // Nothing to allocate: no lines, only empty ones, or a font without height.
    if (width < 1 || height < 1 || TextIsEmpty(lines)) {
        error = Text("STRING_CONST.text.error.noText");
        return false;
    }
    if (height > kMaxTextWidth) {
        error = Text("STRING_CONST.text.error.tooWide");
        return false;
    }
    colour = NewFrame(int32_t(width), int32_t(height));
    // The alpha frame is only allocated once the colour frame exists. If either fails, both are
    // dropped, so the caller gets both frames or neither.
    if (colour && font.HasAlpha()) alpha = NewFrame(int32_t(width), int32_t(height));
    if (!colour || (font.HasAlpha() && !alpha)) {
        colour.reset();
        alpha.reset();
        error = Text("STRING_CONST.text.error.noMemory");
        return false;
    }
    colour->SetPalettes(font.Palette(), font.Palette());
    // The background is the font's transparent colour; a negative value falls back to index 0.
    colour->Fill(uint8_t(std::max(font.TransparentColor(), 0)));
    if (alpha) {
        alpha->SetPalettes(font.AlphaPalette(), font.AlphaPalette());
        alpha->Fill(0);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each line starts font.Height() + lineGap below the one before, which matches
        // TextBlockHeight.
        const int64_t top = int64_t(i) * (font.Height() + font.lineGap);
        const int64_t lineWidth = LineWidth(font, lines[i]);
        int64_t x = alignment == kAlignRight ? width - lineWidth : alignment == kAlignCentre ? (width - lineWidth) / 2 : 0;
        for (char c : lines[i]) {
            const TBitmapFont::Glyph glyph = c == ' ' ? TBitmapFont::Glyph{} : font.FindGlyph(uint8_t(c));
            if (!glyph.colour) {
                x += font.spaceWidth;
                continue;
            }
            const TFrame& g = *glyph.colour;
            // Glyph pixels past the block's right or bottom edge are cut off.
            for (int32_t y = 0; y < g.Height() && top + y < height; ++y)
                for (int32_t gx = 0; gx < g.Width() && x + gx < width; ++gx) {
                    if (x + gx < 0) continue;
                    colour->SetPixel(int32_t(x + gx), int32_t(top + y), g.GetPixel(gx, y));
                    // Glyph alpha is copied only when both the block and the glyph have alpha;
                    // otherwise the alpha frame keeps its 0 there.
                    if (alpha && glyph.alpha) alpha->SetPixel(int32_t(x + gx), int32_t(top + y), glyph.alpha->GetPixel(gx, y));
                }
            x += g.Width();
        }
    }
    return true;
}

bool TextIsEmpty(const std::vector<std::string>& lines) {
    return std::all_of(lines.begin(), lines.end(), [](const std::string& line) { return line.empty(); });
}

std::string MakeBitmapFontBrush(TZBrush& brush, const std::vector<std::string>& lines, const TBitmapFont& font,
                                int alignment) {
    std::unique_ptr<TFrame> colour, alpha;
    std::string error;
    if (!TBitmapFontRenderer::RenderText(font, alignment, lines, colour, alpha, error)) return error;
    std::vector<std::unique_ptr<TFrame>> frames, alphaFrames;
    frames.push_back(std::move(colour));
    if (alpha) alphaFrames.push_back(std::move(alpha));
    // The transparent index matches the rendered background, with a negative font value becoming
    // 0.
    if (!brush.Assign(std::move(frames), std::move(alphaFrames), uint8_t(std::max(font.TransparentColor(), 0)),
                      kBrushMultiColour))
        return Text("STRING_CONST.text.error.noMemory");
    return {};
}

int MakeMaskTextBrush(TZBrush& brush, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                      int foreground, const TPalette* palette) {
    // Check order decides the result. Width 0 is empty text, and too wide wins over the later
    // checks. A bad height, or a mask that is not exactly width x height bytes, counts as no
    // memory. An all-zero mask is empty.
    if (width <= 0) return kTextEmpty;
    if (width > kMaxTextWidth) return kTextTooWide;
    if (height <= 0 || mask.size() != size_t(width) * size_t(height)) return kTextNoMemory;
    if (std::all_of(mask.begin(), mask.end(), [](uint8_t m) { return m == 0; })) return kTextEmpty;
    std::unique_ptr<TFrame> frame = NewFrame(width, height);
    if (!frame) return kTextNoMemory;
    // The paint and transparent indices always differ, because 255 - v equals v for no byte v:
    // foreground 3 gives transparent 252.
    const uint8_t paint = uint8_t(foreground), transparent = uint8_t(255 - paint);
    if (palette) frame->SetPalettes(palette->GetEntries(), palette->GetEntries());
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame->Row(y);
        const uint8_t* from = mask.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            row[x] = from[x] ? paint : transparent;
    }
    std::vector<std::unique_ptr<TFrame>> frames;
    frames.push_back(std::move(frame));
    if (!brush.Assign(std::move(frames), {}, transparent, kBrushSingleColour)) return kTextNoMemory;
    brush.SetColors(paint, transparent, false);
    brush.Minimize();
    return kTextDone;
}

// Any other result, kTextDone included, gives an empty string, the same success marker that
// MakeBitmapFontBrush returns.
std::string TextBrushMessage(int result) {
    switch (result) {
    case kTextNoMemory:
        return Text("STRING_CONST.text.error.noMemory");
    case kTextEmpty:
        return Text("STRING_CONST.text.error.noText");
    case kTextTooWide:
        return Text("STRING_CONST.text.error.tooWide");
    default:
        return {};
    }
}

} // namespace quillet
