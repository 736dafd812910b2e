// A shape painter that records what the shapes ask for and, when given a frame, paints spans into it.
#pragma once

#include "drawing/shapes.h"
#include "model/frame.h"

#include <algorithm>
#include <vector>

namespace quillet::testing {

class RecordingPainter : public IShapePainter {
public:
    std::vector<TPoint> stamps;
    std::vector<int> colours; // the paint colour at each stamp
    std::vector<TSpan> spans;
    std::vector<TRectangle> clips;
    int colour = -1;
    int ends = 0;
    int32_t brushWidth = 1, brushHeight = 1;
    TFrame* frame = nullptr; // FillSpan paints spanColour here when set
    uint8_t spanColour = 200;

    void Stamp(int32_t x, int32_t y) override {
        stamps.push_back({x, y});
        colours.push_back(colour);
    }
    void SetPaintColour(int c) override { colour = c; }
    void EndShape() override { ++ends; }
    void SetClip(const TRectangle& rect) override { clips.push_back(rect); }
    int32_t BrushWidth() const override { return brushWidth; }
    int32_t BrushHeight() const override { return brushHeight; }
    void FillSpan(int32_t y, int32_t x1, int32_t x2) override {
        spans.push_back({y, x1, x2});
        if (frame)
            for (int32_t x = std::max(x1, 0); x <= std::min(x2, frame->Width() - 1); ++x)
                frame->SetPixel(x, y, spanColour);
    }
    bool Cancelled() override { return false; }

    int64_t SpanPixels() const {
        int64_t n = 0;
        for (const TSpan& s : spans)
            n += int64_t(s.x2) - s.x1 + 1;
        return n;
    }
};

} // namespace quillet::testing
