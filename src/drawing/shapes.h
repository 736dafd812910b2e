// Laying the brush along lines, curves, boxes and ellipses, and filling boxes and ellipses. The shapes
// compute positions; every placement goes through an IShapePainter, which the drawing tools back with
// the brush's Stamp in the current paint mode (so every shape works in every mode) and tests back with
// a recorder.
#pragma once

#include "model/rectangle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

struct TLockGrid;
class TDotRecorder;

// "Line Drawing" settings.
enum : int { kLineContinuous = 0, kLineEveryNth = 1, kLineTotalN = 2 };
struct TLineSettings {
    int type = kLineContinuous;
    int spacing = 8; // N, 2..1024
    void Clamp();
};

// Captions of the line types and of the filled-shape styles, in code order, for the settings windows.
std::vector<std::string> LineTypeNames();
std::vector<std::string> ShapeFillStyleNames();

// "Fill Style" of boxes, circles and ellipses.
enum : int { kShapeFillSingleColor = 0, kShapeFillBrushPattern = 1, kShapeFillBrushWrap = 2 };

// Where shapes put the brush. Positions are stamp positions (the brush's top-left).
// What a stamp or a span could not do. The code that stamps and paints rows only returns it; the
// command that ran them shows one message when it ends.
enum class TDrawStatus : uint8_t {
    Done,
    NoMask,   // Selection mode: the mask could not be created
    NoMemory, // a work buffer could not be made
};

class IShapePainter {
public:
    virtual ~IShapePainter() = default;
    // One placement of the brush.
    virtual void Stamp(int32_t x, int32_t y) = 0;
    // Called after every Stamp: the animated brush advances, with "next frame" the animation moves on.
    virtual void AfterStamp() {}
    // Color Cycle: the colour of the following stamps.
    virtual void SetPaintColour(int colour) {}
    // The end of a shape: restore what colour cycling and the animated brush changed.
    virtual void EndShape() {}
    // Stamps are cut to this rectangle until ResetClip (back to the frame).
    virtual void SetClip(const TRectangle& rect) {}
    virtual void ResetClip() {}
    virtual int32_t BrushWidth() const { return 1; }
    virtual int32_t BrushHeight() const { return 1; }
    // Pixels x1..x2 of row y in the current paint mode with one colour (FillSpan).
    virtual void FillSpan(int32_t y, int32_t x1, int32_t x2) {}
    // Pixels x1..x2 of row y from the brush stretched over `shape` (Brush Wrap).
    virtual void WrapSpan(int32_t y, int32_t x1, int32_t x2, const TRectangle& shape) {}
    // Pixels x1..x2 of row y from the brush tiled from the frame's origin, its transparent pixels left out.
    virtual void TileSpan(int32_t y, int32_t x1, int32_t x2) {}
    // The first failure of a stamp or span so far (Done: none).
    virtual TDrawStatus Status() const { return TDrawStatus::Done; }
    // Polled after every stamp or row; true stops the shape early (a failure stops it too).
    virtual bool Cancelled();
};

// Options every outline shares.
struct TOutlineOptions {
    const TLineSettings* lineType = nullptr; // null: continuous (freehand strokes)
    const TLockGrid* grid = nullptr;         // Dot Lines when the grid says so
    bool colourCycle = false;                // Color Cycle: the colour runs cycleStart .. cycleEnd
    int cycleStart = 0;
    int cycleEnd = 0;
};

// ---- geometry (no painting)

// Every position of the continuous line: the major axis steps by one, the minor one is rounded half
// to even. A zero-length line is its one point.
std::vector<TPoint> LinePoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The direction from one pointer position to another in degrees 0..360, counted counter-clockwise as
// seen on screen (whose y grows downwards).
double AngleDegrees(TPoint from, TPoint to);
// The positions a line of the given type stamps (before grid snapping).
std::vector<TPoint> LineStampPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    const TLineSettings* type);

// The cubic through start, control, end, end sampled at n + 1 points (n segments, at most 500).
std::vector<TPoint> CurvePoints(TPoint start, TPoint control, TPoint end, const TLineSettings* type);
// The control point lies on the chord between start and end: the curve is the straight line.
bool CurveIsStraight(TPoint start, TPoint control, TPoint end);

// Outline of the ellipse inscribed in the box (corners in any order), in drawing order, each point
// once. A box one pixel thin gives a straight line, a 1 x 1 box one point.
std::vector<TPoint> EllipseOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The same ellipse rotated by `degrees` (counter-clockwise on screen) about its centre; a closed
// 8-connected chain, each point once.
std::vector<TPoint> RotatedEllipseOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double degrees);
// Half-sizes of the rotated ellipse's bounding box.
void RotatedEllipseExtent(int32_t a, int32_t b, double degrees, double& halfWidth, double& halfHeight);

// One row span of a filled shape.
struct TSpan {
    int32_t y;
    int32_t x1;
    int32_t x2;
};
std::vector<TSpan> BoxSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Sizes made odd (an even size loses a pixel), then a half-width per row.
std::vector<TSpan> EllipseSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
std::vector<TSpan> RotatedEllipseSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double degrees);

// ---- drawing

void DrawLine(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              const TOutlineOptions& options);
void DrawCurve(IShapePainter& painter, TPoint start, TPoint control, TPoint end,
               const TOutlineOptions& options);
// Top edge left to right, right edge down, bottom edge right to left, left edge up.
void DrawBox(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
             const TOutlineOptions& options);
void DrawEllipse(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 const TOutlineOptions& options);
void DrawRotatedEllipse(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        double degrees, const TOutlineOptions& options);

// Paints spans in a filled-shape style; `shape` is the rectangle the pattern and the wrap refer to.
void FillSpans(IShapePainter& painter, const std::vector<TSpan>& spans, const TRectangle& shape, int style);
void FillBox(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int style);
void FillEllipse(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int style);
void FillRotatedEllipse(IShapePainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        double degrees, int style);

} // namespace quillet
