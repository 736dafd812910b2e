// The shape painter the drawing tools use: every placement is a Stamp of the brush in the current
// paint mode, and single-colour spans (FillSpan) are stamps of a one-row brush in the paint colour, so
// fills obey the same modes, dither, mask, stroke map and alpha pass as the brush itself.
#pragma once

#include "drawing/shapes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quillet {

class TZBrush;

class TBrushShapePainter final : public IShapePainter {
public:
    // The brush must already hold its paint target and have begun the stroke (BeginStroke), which
    // builds the palette table the modes use.
    TBrushShapePainter(TZBrush& brush, int mode, bool rightButton, bool record);
    ~TBrushShapePainter() override;

    // Called after every stamp when the animation should move on ("next frame").
    std::function<void()> nextFrame;
    // Project's background colour: Erase spans without transparency paint it with the left button.
    int projectBackground = 0;

    void Stamp(int32_t x, int32_t y) override;
    void AfterStamp() override;
    void SetPaintColour(int colour) override;
    void EndShape() override;
    void SetClip(const TRectangle& rect) override;
    void ResetClip() override;
    int32_t BrushWidth() const override;
    int32_t BrushHeight() const override;
    void FillSpan(int32_t y, int32_t x1, int32_t x2) override;
    void WrapSpan(int32_t y, int32_t x1, int32_t x2, const TRectangle& shape) override;
    void TileSpan(int32_t y, int32_t x1, int32_t x2) override;
    TDrawStatus Status() const override { return status_; }

private:
    bool SpanBrush(int32_t width, int colour);

    TZBrush& brush_;
    int mode_;
    bool right_;
    bool record_;
    int startColour_;
    int startFrame_;
    bool cycled_ = false;
    std::unique_ptr<TZBrush> span_; // one row in the paint colour, as wide as the widest span yet
    int spanColour_ = -1;
    TDrawStatus status_ = TDrawStatus::Done;
};

} // namespace quillet
