// Bitmap fonts cut from images, text measured and rendered with them, and the brushes made from text.
#include "drawing/text_brush.h"

#include "drawing/drawing_fixtures.h"
#include "model/bitmap_font.h"
#include "model/frame.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::FrameText;

// A font image from its marker row ('S' separator, '.' anything else) and a height: glyph pixels are
// the column number, the separator colour 9, the transparent colour 0 at (1, 0).
std::unique_ptr<TFrame> FontImage(const std::string& marker, int32_t height) {
    auto frame = testing::MakeFrame(int32_t(marker.size()), height, 0);
    for (int32_t x = 0; x < int32_t(marker.size()); ++x) {
        frame->SetPixel(x, 0, marker[size_t(x)] == 'S' ? 9 : 0);
        for (int32_t y = 1; y < height; ++y)
            frame->SetPixel(x, y, uint8_t(x + 10));
    }
    return frame;
}

std::string Widths(const TBitmapFont& font) {
    std::string text;
    for (int k = 0; k < font.GlyphCount(); ++k)
        text += (k ? " " : "") + std::to_string(font.GlyphAt(k) ? font.GlyphAt(k)->Width() : 0);
    return text;
}

TEST(BitmapFont, BuildCutsGlyphsBetweenSeparators) {
    FakeServices services;
    const struct {
        const char* marker;
        int32_t height;
        const char* widths;
    } cases[] = {
        {"S..S...S", 3, "2 3"},
        {"S......", 3, "6"},     // no separator after column 1: one glyph to the right edge
        {"S.SS..S", 3, "1 3"},   // a separator right after another starts the next glyph
        {"SS..S", 3, "0 2"},     // a separator at column 1: the first glyph is empty
        {"S..S..", 1, ""},       // an image of height 1 has no glyphs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        TBitmapFont font;
        ASSERT_TRUE(font.Build(*FontImage(c.marker, c.height), nullptr));
        EXPECT_EQ(Widths(font), c.widths);
        EXPECT_EQ(font.Height(), c.height - 1);
    }
}

TEST(BitmapFont, FindGlyphFallsBackToUpperCaseAndNothingBelowTheFirst) {
    FakeServices services;
    // Glyphs "!" up to "Z": 58 of them, one column each.
    std::string marker = "S";
    for (int k = 0; k < 58; ++k)
        marker += ".S";
    TBitmapFont font;
    ASSERT_TRUE(font.Build(*FontImage(marker, 2), nullptr));
    ASSERT_EQ(font.GlyphCount(), 58);
    EXPECT_EQ(font.FindGlyph('a').colour, font.FindGlyph('A').colour);
    EXPECT_NE(font.FindGlyph('A').colour, nullptr);
    EXPECT_EQ(font.FindGlyph(' ').colour, nullptr);
    EXPECT_EQ(font.FindGlyph(10).colour, nullptr);
    EXPECT_EQ(font.FindGlyph('~').colour, nullptr);
}

TEST(BitmapFontRenderer, LinesStackByHeightAndGapAndAlign) {
    FakeServices services;
    TBitmapFont font;
    ASSERT_TRUE(font.Build(*FontImage("S..S...S", 11), nullptr)); // "!" 2 wide, '"' 3 wide, height 10
    font.spaceWidth = 4;
    font.lineGap = 4;
    const std::vector<std::string> lines = {"!\"", "!", "x !"};
    EXPECT_EQ(TBitmapFontRenderer::LineWidth(font, "x !"), 4 + 4 + 2);
    EXPECT_EQ(TBitmapFontRenderer::TextBlockWidth(font, lines), 10);
    EXPECT_EQ(TBitmapFontRenderer::TextBlockHeight(font, lines), 38);
    EXPECT_EQ(TBitmapFontRenderer::TextBlockWidth(font, {}), 0);

    std::unique_ptr<TFrame> colour, alpha;
    std::string error;
    ASSERT_TRUE(TBitmapFontRenderer::RenderText(font, kAlignRight, lines, colour, alpha, error)) << error;
    EXPECT_EQ(colour->Width(), 10);
    EXPECT_EQ(colour->Height(), 38);
    EXPECT_EQ(alpha, nullptr);
    // Right-aligned: line 1 ("!", 2 wide) ends at the right edge; its top is at 14.
    EXPECT_EQ(testing::RowText(*colour, 14), "0 0 0 0 0 0 0 0 11 12");
    ASSERT_TRUE(TBitmapFontRenderer::RenderText(font, kAlignCentre, {"!", "!\""}, colour, alpha, error));
    EXPECT_EQ(testing::RowText(*colour, 0), "0 11 12 0 0");

    struct Refusal {
        std::vector<std::string> lines;
        const char* error;
    };
    const Refusal refusals[] = {
        {{}, "No Text entered!"},
        {{"", ""}, "No Text entered!"},
        {{std::string(11000, '"')}, "Text too wide!"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(TBitmapFontRenderer::RenderText(font, kAlignLeft, r.lines, colour, alpha, error));
        EXPECT_EQ(error, r.error);
    }
}

TEST(TextBrush, BitmapFontBrushTakesTheRenderedFrameAndKeepsTheBrushOnErrors) {
    FakeServices services;
    TBitmapFont font;
    auto image = FontImage("S..S...S", 4);
    auto alphaImage = testing::MakeFrame(8, 4, 200);
    ASSERT_TRUE(font.Build(*image, alphaImage.get()));
    TZBrush brush;
    EXPECT_EQ(MakeBitmapFontBrush(brush, {"!!"}, font, kAlignLeft), "");
    EXPECT_EQ(brush.Width(), 4);
    EXPECT_EQ(brush.Height(), 3);
    EXPECT_TRUE(brush.HasAlpha());
    EXPECT_EQ(brush.Kind(), kBrushMultiColour);
    EXPECT_EQ(testing::FrameText(*brush.GetAlphaFrame()), "200 200 200 200|200 200 200 200|200 200 200 200");
    EXPECT_EQ(MakeBitmapFontBrush(brush, {""}, font, kAlignLeft), "No Text entered!");
    EXPECT_EQ(brush.Width(), 4);
}

TEST(TextBrush, MaskBrushIsTheForegroundCroppedToTheText) {
    FakeServices services;
    TZBrush brush;
    // 6 x 3 coverage with text in columns 2..3 of row 1.
    std::vector<uint8_t> mask(18, 0);
    mask[6 + 2] = 255;
    mask[6 + 3] = 40;
    EXPECT_EQ(MakeMaskTextBrush(brush, mask, 6, 3, 7, nullptr), kTextDone);
    EXPECT_EQ(brush.Width(), 2);
    EXPECT_EQ(brush.Height(), 1);
    EXPECT_EQ(brush.Kind(), kBrushSingleColour);
    EXPECT_EQ(FrameText(*brush.GetFrame()), "7 7");
    EXPECT_EQ(brush.TransparentColor(), 248);
    EXPECT_EQ(MakeMaskTextBrush(brush, std::vector<uint8_t>(18, 0), 6, 3, 7, nullptr), kTextEmpty);
    EXPECT_EQ(MakeMaskTextBrush(brush, {}, 0, 0, 7, nullptr), kTextEmpty);
    EXPECT_EQ(TextBrushMessage(kTextEmpty), "No Text entered!");
    EXPECT_EQ(brush.Width(), 2) << "a refused text leaves the brush";
}

} // namespace
} // namespace quillet
