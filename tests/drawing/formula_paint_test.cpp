// The Formula paint mode with the real formula set: the six built-in formulas stamped onto a small frame
// against golden frames, formula fills, and the faults a formula may raise during a stroke.
#include "colour/formulas.h"
#include "drawing/drawing_fixtures.h"
#include "drawing/fill.h"
#include "drawing/formula_host.h"
#include "drawing/shapes.h"
#include "drawing/shapes_brush.h"
#include "model/boolean_map.h"
#include "model/gradient.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::FrameText;
using testing::MakeFrame;

// W x H is the frame and brush size. GS..GE is the gradient range 16..23, and FG and BG are the
// brush's two drawing colours.
constexpr int32_t W = 8, H = 6;
constexpr int GS = 16, GE = 23, FG = 5, BG = 9;

// The fixture of tests/colour/formula_golden.py: its frame pixel values, palette, frame and brush.
const int kFrameValues[] = {1,  2,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16, 17, 18, 19, 20,
                            21, 22, 23, 24, 25, 26, 28, 29, 31, 33, 34, 36, 37, 38, 39};

// Indices 16 to 23 form a grey ramp from 0 up to 36 x 7 = 252. Other indices get mixed colours,
// such as index 1 becoming (37, 131, 143).
TPaletteEntries GoldenPalette() {
    TPaletteEntries e{};
    for (int i = 0; i < 256; ++i) {
        if (i >= GS && i <= GE) {
            const uint8_t g = uint8_t(36 * (i - GS));
            e[size_t(i)] = {g, g, g, 0};
        } else {
            e[size_t(i)] = {uint8_t((i * 37) % 256), uint8_t((i * 91 + 40) % 256), uint8_t((i * 53 + 90) % 256), 0};
        }
    }
    return e;
}

int FramePixel(int x, int y) {
    // Pixels cycle through the 31 values by (3x + 5y) mod 31, so (1,0) takes entry 3, value 5, and
    // (0,0) takes value 1.
    return kFrameValues[(x * 3 + y * 5) % std::size(kFrameValues)];
}

int BrushPixel(int x, int y) {
    // Where x > 0 and x + y is a multiple of 3, the brush copies the frame pixel. Elsewhere it is
    // (x*y + x) mod 24, so (0,0) is 0, the transparent value, and (1,0) is 1.
    if (x > 0 && (x + y) % 3 == 0) return FramePixel(x, y);
    return (x * y + x) % 24;
}

// right is passed as the stroke's right flag; pixels lists the expected frame row by row, W values
// per row.
struct Golden {
    const char* title;
    bool right;
    std::array<int, W * H> pixels;
};

// Computed by tests/colour/formula_golden.py from the built-in formulas' definitions (Gradient Brighten
// through colorsys, with every pixel checked to lie clearly nearer one gradient entry than any other).
const Golden kGolden[] = {
    {"Diagonal Gradient", false, {{1, 17, 18, 19, 20, 21, 22, 23, 7, 18, 19, 20, 21, 22, 23, 16, 15, 19, 20, 21, 22, 23, 16, 17, 20, 20, 21, 22, 23, 16, 17, 18, 25, 21, 22, 23, 16, 17, 18, 19, 33, 22, 23, 16, 17, 18, 19, 20}}},
    {"Diagonal Gradient", true, {{1, 17, 18, 19, 20, 21, 22, 23, 7, 16, 17, 18, 19, 20, 21, 22, 15, 17, 16, 17, 18, 19, 20, 21, 20, 18, 17, 16, 17, 18, 19, 20, 25, 19, 18, 17, 16, 17, 18, 19, 33, 20, 19, 18, 17, 16, 17, 18}}},
    {"Single Step Shade", false, {{1, 5, 8, 14, 18, 21, 23, 26, 7, 12, 17, 20, 23, 25, 29, 34, 15, 19, 22, 24, 28, 33, 37, 1, 20, 23, 26, 31, 36, 39, 4, 7, 25, 29, 34, 38, 2, 6, 10, 15, 33, 37, 1, 5, 8, 14, 18, 21}}},
    {"Single Step Shade", true, {{1, 5, 8, 14, 16, 19, 22, 26, 7, 12, 16, 18, 21, 25, 29, 34, 15, 17, 20, 24, 28, 33, 37, 1, 20, 22, 26, 31, 36, 39, 4, 7, 25, 29, 34, 38, 2, 6, 10, 15, 33, 37, 1, 5, 8, 14, 16, 19}}},
    {"Gradient Brighten", false, {{1, 21, 17, 17, 18, 21, 23, 21, 7, 21, 17, 20, 23, 19, 19, 20, 15, 19, 22, 20, 17, 21, 18, 19, 20, 23, 21, 20, 21, 19, 20, 20, 25, 19, 20, 20, 21, 21, 20, 19, 33, 18, 19, 21, 17, 17, 18, 21}}},
    {"Gradient Brighten", true, {{1, 20, 16, 17, 16, 19, 22, 20, 7, 20, 16, 18, 21, 18, 18, 19, 15, 17, 20, 19, 16, 20, 17, 18, 20, 22, 20, 19, 20, 18, 19, 19, 25, 18, 19, 19, 20, 20, 19, 18, 33, 17, 18, 20, 16, 17, 16, 19}}},
    {"Scanline", false, {{1, 1, 2, 14, 4, 5, 23, 7, 7, 12, 16, 19, 22, 25, 29, 34, 15, 18, 6, 9, 28, 15, 18, 1, 20, 23, 26, 31, 36, 39, 4, 7, 25, 5, 34, 15, 20, 6, 6, 11, 33, 37, 1, 5, 8, 14, 17, 20}}},
    {"Scanline", true, {{1, 5, 8, 14, 17, 20, 23, 26, 7, 2, 16, 6, 8, 25, 12, 14, 15, 18, 21, 24, 28, 33, 37, 1, 20, 4, 8, 31, 16, 20, 4, 4, 25, 29, 34, 38, 2, 6, 10, 15, 33, 37, 12, 18, 8, 6, 12, 20}}},
    {"Gradient Invert", false, {{1, 5, 8, 14, 22, 19, 23, 26, 7, 12, 23, 20, 17, 25, 29, 34, 15, 21, 18, 24, 28, 33, 37, 1, 20, 23, 26, 31, 36, 39, 4, 7, 25, 29, 34, 38, 2, 6, 10, 15, 33, 37, 1, 5, 8, 14, 22, 19}}},
    {"Gradient Invert", true, {{1, 5, 8, 14, 22, 19, 23, 26, 7, 12, 23, 20, 17, 25, 29, 34, 15, 21, 18, 24, 28, 33, 37, 1, 20, 23, 26, 31, 36, 39, 4, 7, 25, 29, 34, 38, 2, 6, 10, 15, 33, 37, 1, 5, 8, 14, 22, 19}}},
    {"Conditional Paint", false, {{1, 5, 8, 5, 17, 20, 5, 26, 7, 12, 5, 19, 22, 5, 29, 34, 15, 5, 21, 24, 5, 33, 37, 5, 20, 23, 26, 5, 36, 39, 5, 7, 25, 29, 5, 38, 2, 5, 10, 15, 33, 5, 1, 5, 5, 14, 17, 5}}},
    {"Conditional Paint", true, {{1, 5, 8, 9, 17, 20, 9, 26, 7, 12, 9, 19, 22, 9, 29, 34, 15, 9, 21, 24, 9, 33, 37, 9, 20, 23, 26, 9, 36, 39, 9, 7, 25, 29, 9, 38, 2, 9, 10, 15, 33, 9, 1, 5, 9, 14, 17, 9}}},
};

using TBinding = TFormulaBinding<TMathLib, TFormulaPixel>;

// A whole painting setup: frame, stroke map, palette, gradient, brush and formula binding.
// services is declared first, so it is built before every other member and destroyed after them.
// The brush covers the frame exactly, so one stamp at (0,0) reaches every pixel.
struct Canvas {
    FakeServices services;
    std::unique_ptr<TFrame> frame = MakeFrame(W, H, 0);
    TBooleanMap strokeMap;
    TPalette palette;
    TGradient gradient;
    TZBrush brush;
    TPaintTarget target;
    TMathLib formulas;
    TBinding binding{formulas};

    Canvas() {
        strokeMap.SetSize(W, H);
        palette.SetEntries(GoldenPalette());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                frame->SetPixel(x, y, uint8_t(FramePixel(x, y)));
        gradient.SetRange(GS, GE);
        target.frame = frame.get();
        target.strokeMap = &strokeMap;
        target.palette = &palette;
        target.gradient = &gradient;
        std::vector<std::vector<uint8_t>> rows(H, std::vector<uint8_t>(W));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                rows[size_t(y)][size_t(x)] = uint8_t(BrushPixel(x, y));
        testing::SetBrushPixels(brush, rows);
        brush.SetPalette(&palette);
        brush.SetDrawingColours({FG, BG, 255, 0, 255});
        brush.SetTarget(target);
        brush.SetClipRect(0, 0, W, H);
        // The paint-mode settings are shared across tests, so each canvas resets them before
        // installing its own formula binding.
        PaintModeSettings() = TPaintModeSettings{};
        SetPaintFormula(&binding);
    }
    // The binding is cleared before the member it points to is destroyed.
    ~Canvas() { SetPaintFormula(nullptr); }

    void Stroke(bool right, int32_t x = 0, int32_t y = 0) {
        // ResetStroke comes before BeginStroke so a new stroke starts with none of the last
        // stroke's changed pixels, as EachPixelChangesOncePerStroke checks.
        brush.ResetStroke();
        brush.BeginStroke(kModeFormula, right);
        brush.Stamp(x, y, right, false, kModeFormula);
    }
    // The golden array goes through a frame and FrameText, so a mismatch shows as two comparable
    // rows of text.
    std::string Expected(const std::array<int, W * H>& pixels) const {
        auto f = MakeFrame(W, H, 0);
        for (int i = 0; i < W * H; ++i)
            f->SetPixel(i % W, i / W, uint8_t(pixels[size_t(i)]));
        return FrameText(*f);
    }
};

// Returns the index of the first formula with that title, or -1 when none matches.
int Find(const TMathLib& formulas, const std::string& title) {
    for (size_t i = 0; i < formulas.Formulas().size(); ++i)
        if (formulas.Formulas()[i].title == title) return int(i);
    return -1;
}

TEST(FormulaPaint, BuiltInFormulasPaintTheGoldenFrames) {
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(std::string(g.title) + (g.right ? " right" : " left"));
        Canvas canvas;
        const int index = Find(canvas.formulas, g.title);
        ASSERT_GE(index, 0);
        canvas.formulas.SetCurrent(index);
        canvas.Stroke(g.right);
        EXPECT_EQ(FrameText(*canvas.frame), canvas.Expected(g.pixels));
        EXPECT_EQ(canvas.formulas.TakeLastError(), "");
    }
}

TEST(FormulaPaint, EachPixelChangesOncePerStroke) {
    Canvas canvas;
    TFormula f;
    f.indexed = "a + 1";
    // The added formula is used without SetCurrent, so Add leaves it current.
    canvas.formulas.Add(f);
    const std::string before = FrameText(*canvas.frame);
    canvas.brush.ResetStroke();
    canvas.brush.BeginStroke(kModeFormula, false);
    // Two stamps in one stroke must raise (1,0) from 5 to 6 once, not to 7.
    canvas.brush.Stamp(0, 0, false, false, kModeFormula);
    canvas.brush.Stamp(0, 0, false, false, kModeFormula);
    const std::string once = FrameText(*canvas.frame);
    EXPECT_NE(once, before);
    // A pixel with a non-transparent brush pixel went up by exactly one.
    EXPECT_EQ(canvas.frame->GetPixel(1, 0), FramePixel(1, 0) + 1);
    EXPECT_EQ(canvas.frame->GetPixel(0, 0), FramePixel(0, 0)) << "transparent brush pixel";
    canvas.Stroke(false);
    EXPECT_EQ(canvas.frame->GetPixel(1, 0), FramePixel(1, 0) + 2) << "a new stroke changes it again";
}

TEST(FormulaPaint, FaultyFormulasLeavePixelsAndReportOnce) {
    struct Case {
        const char* name;
        const char* expression;
        bool current;
        const char* error; // empty: no message
    };
    const Case cases[] = {
        {"no current formula", "a", false, ""},
        {"division by zero at every pixel", "a / (b - b)", true, "division by zero"},
        {"quotient out of range", "(0 - 2147483647 - 1) / (0 - 1)", true, "division by zero or a quotient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        TFormula f;
        f.title = c.name;
        f.indexed = c.expression;
        canvas.formulas.Add(f);
        if (!c.current) canvas.formulas.SetCurrent(-1);
        const std::string before = FrameText(*canvas.frame);
        canvas.Stroke(false);
        EXPECT_EQ(FrameText(*canvas.frame), before);
        const std::string error = canvas.formulas.TakeLastError();
        // An empty expected error means the frame stays unchanged with no message; otherwise the
        // message must contain the text.
        if (*c.error == 0)
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Without any formula set the mode paints nothing.
    Canvas canvas;
    // This clears the binding the canvas installed, so the Formula mode has no formula to call.
    SetPaintFormula(nullptr);
    const std::string before = FrameText(*canvas.frame);
    canvas.Stroke(false);
    EXPECT_EQ(FrameText(*canvas.frame), before);
}

TEST(FormulaPaint, FillsPassTheFillColourAndTheFrameAsTheBrush) {
    Canvas canvas;
    TFormula f;
    // b is the fill colour (the brush's paint colour), bx/by the frame position, bwi/bhe the frame size.
    f.indexed = "if(b == 5 and bx == x and by == y and bwi == wi and bhe == he, x + 10 * y, 255)";
    canvas.formulas.Add(f);
    // This makes FG, 5, the fill colour, which the formula receives as b.
    canvas.brush.SetColors(FG, 0, false);
    TBrushShapePainter painter(canvas.brush, kModeFormula, false, false);
    canvas.brush.BeginStroke(kModeFormula, false);
    // (1,1) and (3,2) lie in the box, while (0,0) and (4,2) lie outside it and keep their frame
    // values.
    FillBox(painter, 1, 1, 3, 2, kShapeFillSingleColor);
    EXPECT_EQ(canvas.frame->GetPixel(1, 1), 11);
    EXPECT_EQ(canvas.frame->GetPixel(3, 2), 23);
    EXPECT_EQ(canvas.frame->GetPixel(0, 0), FramePixel(0, 0));
    EXPECT_EQ(canvas.frame->GetPixel(4, 2), FramePixel(4, 2));
}

} // namespace
} // namespace quillet
