/*
 * Drives a pointer drag that reshapes a brush by resizing, shearing, bending or rotating it. Begin
 * records the tool, the pointer, the brush's top-left and its size, and every later offset is
 * measured from these. Preview builds a separate brush from copies of the brush's colour and alpha
 * frames, transforms it and stamps it into the brush's paint target. It returns the stamped
 * rectangle. Apply transforms the brush itself. Both go through TransformInto, which turns the
 * pointer's offset into the tool's parameter.
 */
#include "drawing/brush_transform_drag.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "drawing/paint_mode.h"
#include "drawing/shapes.h"
#include "drawing/tool_state.h"
#include "model/frame.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quillet {

TBrushTransformDrag::TBrushTransformDrag() = default;
TBrushTransformDrag::~TBrushTransformDrag() = default;

// Must run before Preview or Apply; otherwise reference_, top_ and the size are zero and every
// offset is measured from the origin.
void TBrushTransformDrag::Begin(int tool, const TZBrush& brush, TPoint pointer, TPoint top) {
    tool_ = tool;
    reference_ = pointer;
    top_ = top;
    width_ = brush.Width();
    height_ = brush.Height();
}

TRectangle TBrushTransformDrag::Preview(TZBrush& brush, TPalette* palette, TPoint pointer, int32_t frameWidth,
                                        int32_t frameHeight) {
    std::vector<std::unique_ptr<TFrame>> colour, alpha;
    colour.push_back(std::make_unique<TFrame>());
    if (!colour.back()->CopyFrom(*brush.GetFrame())) return kEmptyRectangle;
    if (const TFrame* brushAlpha = brush.GetAlphaFrame()) {
        alpha.push_back(std::make_unique<TFrame>());
        if (!alpha.back()->CopyFrom(*brushAlpha)) return kEmptyRectangle;
    }
    // The preview brush is kept between calls, but Assign refills it from the brush's current
    // frames, so each preview transforms the untouched brush once.
    if (!preview_) preview_ = std::make_unique<TZBrush>();
    TZBrush& shown = *preview_;
    if (!shown.Assign(std::move(colour), std::move(alpha), brush.TransparentColor(), brush.Kind()))
        return kEmptyRectangle;
    shown.SetPalette(palette);
    shown.SetDrawingColours(brush.DrawingColours());
    shown.SetColors(brush.PaintColor(), brush.TransparentColor(), false);
    shown.grip = brush.grip;
    // Taking any size refusal before and after keeps this preview's refusal from being read later
    // by Apply as its own.
    TakeBrushSizeRefusal();
    const bool ok = TransformInto(shown, pointer, true);
    TakeBrushSizeRefusal();
    if (!ok) return kEmptyRectangle;
    shown.SetTarget(brush.Target());
    shown.SetClipRect(0, 0, frameWidth, frameHeight);
    // Computed after the transform because the centring uses the transformed size.
    const TPoint top = TransformedTopLeft(shown);
    // The preview shows the brush's own pixels whatever the paint mode.
    shown.BeginStroke(kModePaint, false);
    shown.ResetStroke();
    shown.Stamp(top.x, top.y, false, false, kModePaint);
    const TRectangle stamped = MakeRect(top.x, top.y, shown.Width(), shown.Height());
    shown.SetTarget(TPaintTarget{});
    return stamped;
}

bool TBrushTransformDrag::Apply(TZBrush& brush, TPoint pointer) {
    TakeBrushSizeRefusal();
    if (TransformInto(brush, pointer, false)) return true;
    // "Brush too large!" was said by the size check; anything else was memory.
    if (!TakeBrushSizeRefusal())
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.0016"), Text("STRING_CONST.000B"));
    return false;
}

bool TBrushTransformDrag::TransformInto(TZBrush& target, TPoint pointer, bool preview) const {
    // The offsets are 64-bit, so a pointer far from the reference cannot overflow before the
    // clamps below.
    const int64_t dx = int64_t(pointer.x) - reference_.x, dy = int64_t(pointer.y) - reference_.y;
    const int64_t w = target.Width(), h = target.Height();
    // A preview past the size limit is simply not shown; only the release says "Brush too large!".
    auto fits = [&](int64_t width, int64_t height) {
        return !preview ||
               (width >= 1 && height >= 1 && width <= TZBrush::kMaxSize && height <= TZBrush::kMaxSize);
    };
    switch (tool_) {
    case kToolBrushResize: {
        // The drag moves the brush's lower-right corner; the size never falls below one pixel.
        const int64_t nw = std::max<int64_t>(1, width_ + dx), nh = std::max<int64_t>(1, height_ + dy);
        if (!fits(nw, nh) || !TZBrush::CheckSize(nw, nh)) return false;
        if (target.Kind() == kBrushRectangle) return target.MakeRectangleBrush(int32_t(nw), int32_t(nh));
        if (target.Kind() == kBrushEllipse) return target.MakeEllipseBrush(int32_t(nw), int32_t(nh));
        return target.Resample(int32_t(nw), int32_t(nh));
    }
    case kToolShearHorizontal:
    case kToolShearVertical: {
        const bool horizontal = tool_ == kToolShearHorizontal;
        const int64_t offset = horizontal ? dx : dy;
        // A horizontal shear widens the brush by the offset's size. Example: w = 20, dx = -5
        // checks width 25 and height h.
        if (!fits(horizontal ? w + std::llabs(offset) : w, horizontal ? h : h + std::llabs(offset)))
            return false;
        // The symmetric clamp keeps the offset inside the int32 range on both sides.
        return target.Shear(horizontal ? 0 : 1, int32_t(std::clamp<int64_t>(offset, -INT32_MAX, INT32_MAX)));
    }
    case kToolBendHorizontal:
    case kToolBendVertical: {
        // The reference point's row (column) within the brush is the pivot of the bend.
        const bool horizontal = tool_ == kToolBendHorizontal;
        const int64_t amplitude = horizontal ? dx : dy;
        // The pivot is the reference's position inside the brush. Example: reference y 50, top y
        // 40 gives pivot row 10. A reference above the brush is clamped to 0.
        const int64_t pivot = horizontal ? int64_t(reference_.y) - top_.y : int64_t(reference_.x) - top_.x;
        if (!fits(horizontal ? w + std::llabs(amplitude) : w, horizontal ? h : h + std::llabs(amplitude)))
            return false;
        return target.Bend(horizontal ? 0 : 1, int32_t(std::clamp<int64_t>(pivot, 0, INT32_MAX)),
                           int32_t(std::clamp<int64_t>(amplitude, -INT32_MAX, INT32_MAX)));
    }
    case kToolRotateFree: {
        // With no movement the angle is undefined, so it is taken as 0 degrees.
        const double degrees = pointer == reference_ ? 0.0 : AngleDegrees(reference_, pointer);
        const TPoint size = TZBrush::RotatedSize(int32_t(w), int32_t(h), degrees);
        // Checks the rotated bounding size, not the unrotated one.
        if (!fits(size.x, size.y)) return false;
        return target.Rotate(PaintModeSettings().antialias, degrees);
    }
    default:
        return false;
    }
}

TPoint TBrushTransformDrag::TransformedTopLeft(const TZBrush& transformed) const {
    // A resize grows from the top-left corner; the other tools keep the brush centred where it was.
    if (tool_ == kToolBrushResize) return top_;
    // Example: a brush 20 wide that becomes 30 wide moves its left edge (20 - 30) / 2 = -5,
    // keeping the centre in place.
    return {int32_t(top_.x + (int64_t(width_) - transformed.Width()) / 2),
            int32_t(top_.y + (int64_t(height_) - transformed.Height()) / 2)};
}

} // namespace quillet
