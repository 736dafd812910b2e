// Builds what a canvas view shows into its 32-bit screen bitmap: the visible part of a frame scaled by
// the view's geometry, over the transparency checkerboard, with the display grids, the pattern-repeat
// border and the marching-ants outline of the selection mask. The window only copies the result.
#pragma once

#include "model/bitmap.h"
#include "model/palette_entry.h"
#include "model/rectangle.h"
#include "shell/core/view_geometry.h"

#include <cstdint>
#include <vector>

namespace quillet {

class TBooleanMap;
class TProject;
struct TDisplayGrids;
struct TGridLayer;
struct TPatternRepeat;

// The light-table layers of a project, composited by their owner.
class IViewLayers {
public:
    virtual ~IViewLayers() = default;
    // Writes the layer stack of `frame` over frameArea into `into`, whose pixel (0, 0) is frame pixel
    // (originX, originY). False when there is nothing to show (the plain frame is used then).
    virtual bool Compose(TBaseBitmap& into, int32_t originX, int32_t originY, const TRectangle& frameArea,
                         int frame) = 0;
    virtual bool HidesCheckerboard() const { return false; }
};

// An 8-bit plane with its palette: when the source is one of these, 1:1 views are built straight from it
// in one pass (lookup and transparency test together).
struct TViewIndexedPicture {
    const uint8_t* plane = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    const TPaletteEntry* palette = nullptr;
    int transparent = -1; // none outside 0..255
};

// Everything besides the frame's own pixels that a render consults. Null pointers switch a part off.
struct TRenderOptions {
    // The view's "Transparency" box together with whether the frame has anything transparent.
    bool showTransparency = true;
    bool frameHasTransparency = false;
    // Display grids (views that show grids, while the project's grids are on).
    const TDisplayGrids* grids = nullptr;
    // The pattern-repeat border, drawn while repetition is active and the grids ask for it.
    const TPatternRepeat* patternRepeat = nullptr;
    // Selection outline (active view, outline shown, project with a mask) and its phase 0..7.
    const TBooleanMap* mask = nullptr;
    int outlinePhase = 7;
    // The indicator layer, a frame-sized picture blended over the frame.
    const TBaseBitmap* indicator = nullptr;
    IViewLayers* layers = nullptr;
    // The source as a plain indexed plane, when it is one (it must show the same pixels as the source).
    const TViewIndexedPicture* indexed = nullptr;
};

// Window colours used around the image.
inline constexpr uint32_t kViewFaceColour = 0xFFF0F0F0;
inline constexpr uint32_t kViewShadowColour = 0xFF696969;
inline constexpr uint32_t kViewLightColour = 0xFFFFFFFF;
inline constexpr uint32_t kOutlineWhite = 0xFFFFFFFF;
inline constexpr uint32_t kOutlineBlack = 0xFF000000;

// A 256-entry table of 32-bit pixels split into its four byte planes (plane p holds byte p of every
// pixel), so that processors with byte permutes can look up 64 indices at a time.
struct TLookupPlanes {
    alignas(64) uint8_t bytes[4][256];
};
void SplitLookup(const uint32_t* lookup, TLookupPlanes& planes);
// dst[i] = lookup[src[i]] for `count` pixels; `planes` is the same table split by SplitLookup.
void LookupIndexedRow(const uint8_t* src, uint32_t* dst, int64_t count, const uint32_t* lookup,
                      const TLookupPlanes& planes);

class TViewRenderer {
public:
    // Fills the screen bitmap outside the image rectangle with the face colour and draws the one-pixel
    // frame around the image (shadow left and top, light right and bottom).
    void DrawSurround(TScreenBitmap& screen, const TViewGeometry& view);
    // Renders `area` (frame pixels) of `source` and returns the paint-box rectangle it covered, clipped
    // to the image rectangle and the screen bitmap (empty when nothing was drawn). Never writes outside
    // that rectangle.
    TRectangle RenderArea(TScreenBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                          const TBaseBitmap& source, int frame, const TRenderOptions& options);
    // Surround plus the whole view rectangle.
    TRectangle RenderAll(TScreenBitmap& screen, const TViewGeometry& view, const TBaseBitmap& source,
                         int frame, const TRenderOptions& options);

private:
    void RenderIndexed(TScreenBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                       const TRectangle& target, const TViewIndexedPicture& picture, const uint32_t* lookup,
                       bool checker);
    TBaseBitmap overlay_;
    // The render's colour table split by byte, for LookupIndexedRow.
    TLookupPlanes planes_{};
    // Frame columns of one row that hold the transparent index.
    std::vector<int64_t> transparentColumns_;
};

// One display grid layer over the screen rectangle `clip` that frame area `area` covers.
void DrawGridLayer(TBaseBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                   const TRectangle& clip, const TGridLayer& layer);
// Every enabled layer, last first, then the pattern-repeat border.
void DrawDisplayGrids(TBaseBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                      const TRectangle& clip, const TDisplayGrids& grids, const TPatternRepeat* repeat);
void DrawSelectionOutline(TBaseBitmap& screen, const TViewGeometry& view, const TRectangle& area,
                          const TRectangle& clip, const TBooleanMap& mask, int phase);
// The colour of outline pixel (x, y) at a phase.
inline uint32_t OutlinePixel(int32_t x, int32_t y, int phase) {
    return ((int64_t(x) + y + phase) & 4) ? kOutlineWhite : kOutlineBlack;
}
// A colour reference (red in the low byte) as an opaque screen pixel.
inline uint32_t ColourRefToPixel(uint32_t ref) {
    return 0xFF000000u | (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}

// The frame of a project as the views show it: with alpha, the colour frame under its alpha levels
// (or the alpha frame alone while the colour layer is hidden, or the colour frame alone while the alpha
// layer is not displayed); without alpha, the colour frame with its transparent index when colour
// transparency is on.
class TFrameSource {
public:
    // Null when the project has no such frame. `palette` replaces the colour frame's own palette (the
    // colours being cycled); it must outlive the returned view.
    const TBaseBitmap* Select(TProject& project, int frame, bool colourDisplay = true,
                              const TPaletteEntries* palette = nullptr);
    // Whether the last selected picture can hold transparent pixels.
    bool HasTransparency() const { return transparency_; }
    // The last selected picture as a plain indexed plane; null when it is not one (alpha levels).
    const TViewIndexedPicture* Indexed() const { return indexedValid_ ? &indexed_ : nullptr; }

private:
    TBitmapAdapter plain_;
    TBitmapAdapterAlpha withAlpha_;
    bool transparency_ = false;
    TViewIndexedPicture indexed_;
    bool indexedValid_ = false;
};

} // namespace quillet
