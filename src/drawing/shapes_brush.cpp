/*
 * Backs IShapePainter with a TZBrush. Outline placements go straight to the brush's Stamp in the
 * chosen mode, and single-colour spans are stamps of a private one-row brush aimed at the same
 * target. Wrap and tile spans copy brush pixels into the target frame directly. The first non-Done
 * status from any stamp or span is kept in status_, and later ones are ignored. SetPaintColour
 * marks the painter as cycled, so EndShape restores the paint colour and current frame captured at
 * construction.
 */
#include "drawing/shapes_brush.h"

#include "drawing/brush.h"
#include "drawing/fill.h"
#include "drawing/paint_mode.h"
#include "model/boolean_map.h"
#include "model/frame.h"

#include <algorithm>

namespace quillet {

// The paint colour and current frame are captured here, so EndShape returns the brush to its state
// at construction, not to its state at the start of each shape.
TBrushShapePainter::TBrushShapePainter(TZBrush& brush, int mode, bool rightButton, bool record)
    : brush_(brush), mode_(mode), right_(rightButton), record_(record), startColour_(brush.PaintColor()),
      startFrame_(brush.CurrentFrame()) {}

TBrushShapePainter::~TBrushShapePainter() = default;

void TBrushShapePainter::Stamp(int32_t x, int32_t y) {
    const TDrawStatus status = brush_.Stamp(x, y, right_, record_, mode_);
    // Only the first failure is kept; a later Done or a later different failure never replaces it.
    if (status_ == TDrawStatus::Done) status_ = status;
}

// Playback advances on every stamp; nextFrame is optional and runs only when it has been set.
void TBrushShapePainter::AfterStamp() {
    brush_.AdvancePlayback();
    if (nextFrame) nextFrame();
}

void TBrushShapePainter::SetPaintColour(int colour) {
    cycled_ = true;
    brush_.SetColors(colour, brush_.TransparentColor(), false);
}

void TBrushShapePainter::EndShape() {
    // Colour cycling along an outline leaves the brush as it found it.
    if (!cycled_) return;
    // Only the paint colour and the frame are restored; the transparent colour is passed back as
    // it stands now.
    brush_.SetColors(startColour_, brush_.TransparentColor(), false);
    brush_.SetCurrentFrame(startFrame_);
    cycled_ = false;
}

void TBrushShapePainter::SetClip(const TRectangle& rect) {
    // TRectangle holds left, top, width and height, while SetClipRect takes inclusive corners: a
    // 10 x 4 rectangle at (2, 3) clips to 2..11 by 3..6.
    brush_.SetClipRect(rect.left, rect.top, rect.left + rect.width - 1, rect.top + rect.height - 1);
}

void TBrushShapePainter::ResetClip() {
    const TFrame* frame = brush_.Target().frame;
    brush_.SetClipRect(0, 0, frame ? frame->Width() : 0, frame ? frame->Height() : 0);
}

int32_t TBrushShapePainter::BrushWidth() const {
    return brush_.Width();
}
int32_t TBrushShapePainter::BrushHeight() const {
    return brush_.Height();
}

// One private brush serves every span. It is rebuilt only when it is too narrow, not one row high,
// or never set up (spanColour_ < 0), and it never shrinks, so the widest row so far sets its
// width. Its frame is filled with 1 over transparent 0, making every pixel part of the shape.
// Returns false when SetBrushSize fails.
bool TBrushShapePainter::SpanBrush(int32_t width, int colour) {
    if (!span_) span_ = std::make_unique<TZBrush>();
    if (span_->Width() < width || span_->Height() != 1 || spanColour_ < 0) {
        if (!span_->SetBrushSize(std::max(width, span_->Width()), 1, 1)) return false;
        span_->GetFrame()->Fill(1);
        span_->SetTransparentColor(0);
        span_->SetKind(kBrushSingleColour);
        span_->SetFormulaFrameAsBrush(true);
        // Forces the colour step below to run on the freshly built brush.
        spanColour_ = -1;
    }
    if (colour != spanColour_) {
        // Equal colours make the transparent colour 255 - colour, so the whole row is shape.
        span_->SetColors(colour, colour, false);
        spanColour_ = colour;
    }
    return true;
}

// Clamps the span to the frame, picks the colour and stamps the span brush once at (x1, y). The
// clip is exactly that row segment, so a brush left wider by an earlier row paints nothing past
// x2.
void TBrushShapePainter::FillSpan(int32_t y, int32_t x1, int32_t x2) {
    // The smearing modes and Selection have nothing to lay down along a span.
    if (mode_ == kModeSmear || mode_ == kModeBlend || mode_ == kModeSelection) return;
    const TPaintTarget& target = brush_.Target();
    if (!target.frame || y < 0 || y >= target.frame->Height()) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, target.frame->Width() - 1);
    if (x1 > x2) return;
    int colour = brush_.PaintColor();
    if (mode_ == kModeErase && !target.transparency && !target.alpha && !right_) colour = projectBackground;
    if (!SpanBrush(x2 - x1 + 1, colour)) {
        // A span brush that cannot be built counts as NoMemory, unless an earlier failure is
        // already recorded.
        if (status_ == TDrawStatus::Done) status_ = TDrawStatus::NoMemory;
        return;
    }
    // Target, drawing colours and filter kernel are copied from the main brush for each span, so
    // the span brush follows any change made between spans.
    span_->SetTarget(target);
    span_->SetDrawingColours(brush_.DrawingColours());
    span_->SetFilterKernel(brush_.GetFilterKernel());
    span_->SetClipRect(x1, y, x2, y);
    span_->ResetStroke(); // every span is a fresh position for Shade
    const TDrawStatus status = span_->Stamp(x1, y, right_, record_, mode_);
    if (status_ == TDrawStatus::Done) status_ = status;
}

namespace {
// Writes brush pixel (bx, by) at (x, y) unless it is transparent or outside the mask.
// An alpha brush gives its alpha to a linked alpha layer, any other brush full coverage.
void PutBrushPixel(const TPaintTarget& target, const TZBrush::TStampSource& source, bool record, int opacity,
                   int32_t x, int32_t y, int32_t bx, int32_t by) {
    // The mask is checked before the brush is read. Transparency comes from the alpha frame's
    // transparent value when the source has one, otherwise from the colour frame's transparent
    // index.
    if (target.mask && !target.mask->GetBit(x, y)) return;
    const uint8_t pixel = source.frame->Row(by)[bx];
    if (source.alpha ? source.alpha->Row(by)[bx] == source.alphaTransparent : pixel == source.transparent)
        return;
    target.frame->Row(y)[x] = pixel;
    if (record && target.strokeMap) target.strokeMap->SetBit(x, y);
    if (target.alpha && !target.alphaLayer && target.alphaLinked) {
        // An alpha frame's palette is grey with the level in red.
        const int level = source.alpha ? source.alpha->Palette()[source.alpha->Row(by)[bx]].red : 255;
        UniteAlpha(*target.alpha, target.cleanAlpha, x, y, level, opacity);
    }
}
} // namespace

// Maps each frame pixel to a brush pixel by scaling its offset within `shape`. For a 32-pixel
// brush over a shape 100 wide at left 10, x = 60 gives (50 x 32) / 100 = 16. The brush row is
// found the same way, once per span. Clamping holds pixels outside the shape on the brush's edge
// rows and columns, and the 64-bit products cannot overflow.
void TBrushShapePainter::WrapSpan(int32_t y, int32_t x1, int32_t x2, const TRectangle& shape) {
    const TFrame* frame = brush_.Target().frame;
    const TZBrush::TStampSource source = brush_.GetStampSource();
    if (!frame || !source.frame || y < 0 || y >= frame->Height() || shape.width <= 0 || shape.height <= 0)
        return;
    const int64_t bw = brush_.Width(), bh = brush_.Height();
    const int32_t by = int32_t(std::clamp<int64_t>((int64_t(y) - shape.top) * bh / shape.height, 0, bh - 1));
    for (int32_t x = std::max(x1, 0); x <= std::min(x2, frame->Width() - 1); ++x) {
        const int32_t bx =
            int32_t(std::clamp<int64_t>((int64_t(x) - shape.left) * bw / shape.width, 0, bw - 1));
        PutBrushPixel(brush_.Target(), source, record_, brush_.DrawingColours().opacity, x, y, bx, by);
    }
}

// Brush coordinates are x % bw and y % bh, so the tiling is anchored at the frame's origin, not at
// the shape. Both stay non-negative because x starts at 0 or more and a negative y returns early.
void TBrushShapePainter::TileSpan(int32_t y, int32_t x1, int32_t x2) {
    const TFrame* frame = brush_.Target().frame;
    const TZBrush::TStampSource source = brush_.GetStampSource();
    if (!frame || !source.frame || y < 0 || y >= frame->Height()) return;
    const int32_t bw = brush_.Width(), bh = brush_.Height();
    for (int32_t x = std::max(x1, 0); x <= std::min(x2, frame->Width() - 1); ++x)
        PutBrushPixel(brush_.Target(), source, record_, brush_.DrawingColours().opacity, x, y, x % bw,
                      y % bh);
}

} // namespace quillet
