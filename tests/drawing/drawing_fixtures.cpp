/*
 * Builds the shared test frames and brushes: each frame gets a grey palette where index i has red,
 * green and blue all equal to i. RowText and FrameText turn pixels into one string, so a test can
 * compare a whole frame in one assertion. SetBrushPixels builds colour frames, and alpha frames
 * when asked, from tables of rows. It then hands them all to the brush in a single Assign call.
 */
#include "drawing/drawing_fixtures.h"

namespace quillet::testing {

TPaletteEntries GreyEntries() {
    TPaletteEntries e{};
    for (int i = 0; i < 256; ++i)
        e[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return e;
}

std::unique_ptr<TFrame> MakeFrame(int32_t width, int32_t height, uint8_t value) {
    auto frame = std::make_unique<TFrame>();
    frame->SetSize(width, height);
    frame->SetPalette(GreyEntries(), true, false);
    frame->Fill(value);
    return frame;
}

std::string RowText(const TFrame& frame, int32_t y) {
    std::string text;
    for (int32_t x = 0; x < frame.Width(); ++x)
        text += (x ? " " : "") + std::to_string(frame.GetPixel(x, y));
    return text;
}

std::string FrameText(const TFrame& frame) {
    std::string text;
    for (int32_t y = 0; y < frame.Height(); ++y)
        text += (y ? "|" : "") + RowText(frame, y);
    return text;
}

void SetBrushPixels(TZBrush& brush, const std::vector<std::vector<uint8_t>>& rows,
                    const std::vector<std::vector<uint8_t>>& alphaRows, uint8_t transparent, uint8_t kind,
                    int frames) {
    std::vector<std::unique_ptr<TFrame>> colour, alpha;
    // The width is taken from the first row, so rows must not be empty.
    const int32_t h = int32_t(rows.size()), w = int32_t(rows[0].size());
    for (int f = 0; f < frames; ++f) {
        auto frame = MakeFrame(w, h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                frame->SetPixel(x, y,
                                uint8_t(rows[size_t(y)][size_t(x)] + (rows[size_t(y)][size_t(x)] ? f : 0)));
        colour.push_back(std::move(frame));
        // With no alpha rows, the alpha vector stays empty and only colour frames reach Assign.
        if (alphaRows.empty()) continue;
        auto a = MakeFrame(w, h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                a->SetPixel(x, y, alphaRows[size_t(y)][size_t(x)]);
        alpha.push_back(std::move(a));
    }
    brush.Assign(std::move(colour), std::move(alpha), transparent, kind);
}

} // namespace quillet::testing
