// The brush: the one image every drawing tool stamps. It is a small animation of its own (one or more
// equally sized indexed frames, each with its palette, optionally with one alpha frame per frame), the
// holder of the per-stroke painting state, and the target of the Brush menu's transformations.
//
// Transformations build their result aside (the pending frames) and replace the brush only when all of
// it could be made, so a refused size or allocation leaves the brush exactly as it was.
#pragma once

#include "drawing/paint_mode.h"
#include "drawing/shapes.h"
#include "model/frame.h"
#include "model/rectangle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillet {

class TBooleanMap;
class TGradient;
class TPalette;
class TProject;

enum : uint8_t {
    kBrushSingleColour = 0,
    kBrushRectangle = 1,
    kBrushEllipse = 2,
    kBrushMultiColour = 3,
};

enum : uint8_t {
    kGripTopLeft = 0,
    kGripCentre = 1,
    kGripLowerRight = 2,
    kGripCustom = 3,
    kGripTopRight = 4,
    kGripLowerLeft = 5,
};

enum : int { kPlayBackward = 0, kPlayStop = 1, kPlayForward = 2, kPlayPingPong = 3 };

// Top-left of a stamp for the pointer at (x, y) (before lock-grid snapping).
TPoint GripPosition(int grip, int32_t x, int32_t y, int32_t width, int32_t height, int32_t customX,
                    int32_t customY);
// The custom grip offsets defined by a click at (clickX, clickY) on a brush drawn at (left, top).
TPoint CustomGripFromClick(int32_t clickX, int32_t clickY, int32_t left, int32_t top, int32_t width,
                           int32_t height);

// Colours pushed by the main window on every change. While the alpha layer is drawn, foreground and
// background are taken from the alpha values instead (the caller passes them that way).
struct TDrawingColours {
    int foreground = 1;
    int background = 0;
    int foregroundAlpha = 255;
    int backgroundAlpha = 0;
    int opacity = 255; // 0..255; 255 when the opacity box is off
};

// Everything a stamp reads and writes besides the brush. The drawing tools fill it from the project
// (PaintTargetFor); tests fill it by hand.
struct TPaintTarget {
    TFrame* frame = nullptr;            // the frame of the layer being drawn
    TFrame* alpha = nullptr;            // the project's alpha frame while the colour layer is drawn
    const TFrame* clean = nullptr;      // the frame before the stroke
    const TFrame* cleanAlpha = nullptr; // the alpha frame before the stroke
    TBooleanMap* mask = nullptr;        // selection mask; null = none
    TBooleanMap* strokeMap = nullptr;   // pixels the stroke changed
    const TFrame* spare = nullptr;      // Rub through source
    const TFrame* spareAlpha = nullptr;
    const TFrame* fixedBackground = nullptr; // right-button restore source
    const TFrame* fixedBackgroundAlpha = nullptr;
    TPalette* palette = nullptr;          // the current palette: mode tables and colour mixing
    bool alphaLayer = false;              // the alpha layer (not the colour layer) is drawn
    bool alphaLinked = false;             // drawing colours also writes alpha
    bool transparency = false;            // the project's transparency setting
    uint8_t transparentColor = 0;         // the project's transparent colour
    const TGradient* gradient = nullptr;  // the current gradient (Shade)
    const TGradient* gradients = nullptr; // the project's colour gradients (Multi Shade)
    int gradientCount = 0;
    TProject* project = nullptr; // for creating the mask in Selection mode; may be null
};

// Fills a target for drawing the current frame of a project. The stroke map must have the project's
// size; the clean copy is the project's working copy when it holds one.
// fixedBackground (and its alpha) are the copies "Background fixed" keeps; null when it is off.
TPaintTarget PaintTargetFor(TProject& project, TBooleanMap* strokeMap, TPalette* palette, bool alphaLinked,
                            const TFrame* fixedBackground = nullptr,
                            const TFrame* fixedBackgroundAlpha = nullptr);

// What the brush tells the rest of the editor.
class IBrushHost {
public:
    virtual ~IBrushHost() = default;
    // SetColors with notify changed the foreground colour.
    virtual void ForegroundChanged(int colour) {}
    // A shape brush was made in a tile-map project: whether its size is a multiple of the tile size.
    virtual void TileAlignment(bool aligned) {}
};

struct TGrabOptions {
    bool autoTransparency = false; // "Autotransparency when creating a rectangular Brush"
};

class TZBrush {
public:
    static constexpr int32_t kMaxSize = 32767;
    static constexpr int32_t kSmearSize = 256;

    TZBrush(); // one 10 x 10 frame, no alpha, transparent colour 0, grip centre, forward playback
    ~TZBrush();
    TZBrush(const TZBrush&) = delete;
    TZBrush& operator=(const TZBrush&) = delete;

    // ---- environment
    void SetHost(IBrushHost* host) { host_ = host; }
    // The process-wide current palette, used by shape brushes and remapping.
    void SetPalette(TPalette* palette) { palette_ = palette; }
    void SetDrawingColours(const TDrawingColours& colours) { colours_ = colours; }
    const TDrawingColours& DrawingColours() const { return colours_; }
    // Tile size of the current tile-map project; 0 for other projects.
    void SetTileSize(int32_t width, int32_t height);

    // ---- data
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint8_t Kind() const { return kind_; }
    void SetKind(uint8_t kind) { kind_ = kind; }
    uint8_t TransparentColor() const { return transparentColor_; }
    uint8_t PaintColor() const { return paintColor_; }
    int FrameCount() const { return int(frames_.size()); }
    int CurrentFrame() const { return currentFrame_; }
    uint8_t grip = kGripCentre;
    int playbackMode = kPlayForward;
    int playbackStep = 1;
    bool pingPongBackward = false;
    int AlphaBits() const { return alphaBits_; }

    // Current frame (or frame i, wrapping into 1..FrameCount()) and its alpha frame (null without alpha).
    TFrame* GetFrame();
    TFrame* GetFrame(int i);
    TFrame* GetAlphaFrame();
    TFrame* GetAlphaFrame(int i);
    bool HasAlpha() const { return !alphaFrames_.empty(); }
    int WrapFrame(int64_t i) const;

    // ---- size and creation
    // 1 <= width, height <= 32767; otherwise "Brush too large!" and false.
    static bool CheckSize(int64_t width, int64_t height);
    // All frames made anew (n cut to 1..9999), transparent, with frame 1's palette; kind 3. On failure a
    // 16 x 16 single-frame brush is left and the result is false.
    bool SetBrushSize(int32_t width, int32_t height, int frameCount);
    bool MakeRectangleBrush(int32_t width, int32_t height);
    bool MakeEllipseBrush(int32_t width, int32_t height);
    // Takes over frames made elsewhere (loading, the container). All must have one size; alpha either
    // empty or one per frame. False (brush unchanged) otherwise.
    bool Assign(std::vector<std::unique_ptr<TFrame>> frames, std::vector<std::unique_ptr<TFrame>> alpha,
                uint8_t transparentColor, uint8_t kind);
    // Trades the brush's frames, alpha frames, transparent colour, kind and current frame for the given
    // ones, which must be acceptable to Assign; false (nothing traded) otherwise. Nothing is copied.
    bool Exchange(std::vector<std::unique_ptr<TFrame>>& frames, std::vector<std::unique_ptr<TFrame>>& alpha,
                  uint8_t& transparentColor, uint8_t& kind, int& currentFrame);
    // A deep copy of the frames (for the brush container's slots).
    bool CopyFrames(std::vector<std::unique_ptr<TFrame>>& frames,
                    std::vector<std::unique_ptr<TFrame>>& alpha) const;

    void SetColors(int paint, int transparent, bool notify);
    void SetTransparentColor(uint8_t colour) { transparentColor_ = colour; }

    // ---- grabbing (the project's current layer frames)
    bool GrabFromFrame(TProject& project, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool includeAlpha,
                       bool cut, int frameCount, int firstFrame, const TGrabOptions& options = {});
    // polygon: corners in pixel-corner coordinates; bounds: the pixels to consider.
    bool GrabRegion(TProject& project, const std::vector<TPoint>& polygon, const TRectangle& bounds, bool cut,
                    bool includeAlpha);
    // grabbed: the region's rectangle. On failure it is empty when there was nothing to grab at the
    // point (outside the frame, on the boundary colour), and set when the brush could not be made
    // (memory, or the size check, which said so).
    bool MagicWandGrab(TProject& project, int32_t x, int32_t y, int boundaryColour, bool boundaryMode,
                       double tolerance, bool cut, TRectangle& grabbed);
    bool GrabFromTile(const TFrame& colour, const TFrame* alpha, const TRectangle& rect);

    // ---- transformations (all frames, colour and alpha)
    bool Resample(int32_t width, int32_t height);
    bool Rotate(bool antialias, double degrees);
    // The size a rotation would give (w' x h').
    static TPoint RotatedSize(int32_t width, int32_t height, double degrees);
    void Mirror(int direction); // 0 flips rows top<->bottom, 1 reverses every row
    bool Shear(int direction, int32_t offset);
    bool Bend(int direction, int32_t pivot, int32_t amplitude);
    bool Outline(int colour);
    bool OutlineInvert(int colour);
    void Inline(int colour, bool invert);
    bool Shrink();
    void MakeSingleColor();
    void Minimize();
    bool SetAlpha(bool withAlpha, int alphaBits);
    void RemapToPalette();
    void RemapToGradient(const TGradient& gradient);
    void SwapColors(uint8_t a, uint8_t b);

    // ---- animated brushes
    void SetCurrentFrame(int n);
    void AdvancePlayback();
    void NextFrame();
    void PreviousFrame();

    // ---- painting (paint.cpp)
    void SetTarget(const TPaintTarget& target) { target_ = target; }
    const TPaintTarget& Target() const { return target_; }
    void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetFilterKernel(const TFilterKernel& kernel) { filter_ = kernel; }
    const TFilterKernel& GetFilterKernel() const { return filter_; }
    // Which frame, alpha frame and transparent value a stamp uses for the layer being drawn.
    struct TStampSource {
        const TFrame* frame = nullptr;
        const TFrame* alpha = nullptr; // brush alpha while the colour layer is drawn
        int transparent = 0;           // of frame; with alpha, shape = alpha != alphaTransparent
        int alphaTransparent = 0;
    };
    TStampSource GetStampSource();

    void BeginStroke(int mode, bool rightButton);
    // NoMask when Selection mode found no mask and could not create one (nothing stamped); no
    // message: the command shows it.
    TDrawStatus Stamp(int32_t x, int32_t y, bool rightButton, bool record, int mode);
    void Smear(int32_t x, int32_t y, bool record, bool pickUp, bool alphaLinked);
    // Stamps brush frame after brush frame onto consecutive frames of the project, one undo group.
    // Stops at the first frame that fails (NoMemory: its clean copy could not be taken); no message.
    TDrawStatus StampOnFrames(TProject& project, int32_t x, int32_t y, bool rightButton, bool record,
                              int mode);
    // Formula stamps pass the frame's position and size as the brush's (a fill's span brush).
    void SetFormulaFrameAsBrush(bool on) { formulaFrameAsBrush_ = on; }
    // Marks the start of a stroke (no stamp made yet).
    void ResetStroke() { lastStampX = -1; }

    int32_t lastStampX = -1, lastStampY = 0;
    int32_t lastStampWidth = 0, lastStampRows = 0;
    TRectangle previewRect = kEmptyRectangle;
    bool previewDrawn = false;
    int32_t sprayRadius = 16, sprayDensity = 0, sprayFlow = 0, sprayShape = 0;

private:
    using Frames = std::vector<std::unique_ptr<TFrame>>;
    struct Pending {
        Frames colour, alpha;
    };
    friend struct BrushAccess;

    static bool Acceptable(const Frames& frames, const Frames& alpha);
    // Pending frames of the new size, filled with the transparent values and carrying the palettes.
    bool MakePending(int32_t width, int32_t height, Pending& pending, int count = -1) const;
    void Commit(Pending& pending);
    bool IsShape(int frame, int32_t x, int32_t y) const; // frame 0-based
    bool ShapeRow(int frame, int32_t y, uint8_t* out) const;
    int AlphaTransparentIndex(int frame) const;
    int AlphaOpaqueIndex(int frame) const;
    void NotifyTileAlignment();
    bool DoOutline(int colour, bool invert);
    bool ShiftRows(int direction, const std::vector<int32_t>& shifts, int32_t grow);
    struct StampArea; // the clipped stamp: frame and brush origins, size
    bool ClipStamp(int32_t x, int32_t y, StampArea& area) const;
    // Paint mode over a frame with nothing else to look after: Stamp copies the shape's rows directly.
    bool PlainPaint(int mode, bool record, const TStampSource& source) const;
    void PaintRow(int mode, bool right, bool record, bool moved, const StampArea& area, int32_t row,
                  const TStampSource& source);
    void AlphaPass(int mode, bool right, const StampArea& area, int32_t row, const TStampSource& source);
    void BlendPass(const StampArea& area, const TStampSource& source);
    void FormulaSpan(bool right, const StampArea& area, int32_t row, const uint8_t* src, uint8_t* dst,
                     const uint8_t* take, uint8_t* stroke);

    Frames frames_;
    Frames alphaFrames_;
    int32_t width_ = 10;
    int32_t height_ = 10;
    uint8_t transparentColor_ = 0;
    uint8_t paintColor_ = 0;
    uint8_t kind_ = kBrushMultiColour;
    int currentFrame_ = 1;
    int alphaBits_ = 8;
    TDrawingColours colours_;
    TPalette* palette_ = nullptr;
    IBrushHost* host_ = nullptr;
    int32_t tileWidth_ = 0, tileHeight_ = 0;

    TPaintTarget target_;
    int32_t clipLeft_ = 0, clipTop_ = 0, clipRight_ = INT32_MAX, clipBottom_ = INT32_MAX;
    TFilterKernel filter_ = FilterKernel(kFilterSoften);
    bool formulaFrameAsBrush_ = false;
    // The paint on the brush for Smear and Blend, kSmearSize x kSmearSize.
    std::vector<uint8_t> smearColour_, smearAlpha_;
    // Per-row work buffers of Stamp.
    std::vector<uint8_t> take_, row_, aux_;
};

// Draws a stroke's anti-aliasing over bounds: stair steps at the ends of painted runs (stroke map) are
// softened by blending towards the colours outside the stroke.
void AntialiasStroke(const TPaintTarget& target, const TRectangle& bounds);

} // namespace quillet
