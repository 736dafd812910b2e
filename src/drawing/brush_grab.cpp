// Acquiring a brush from the picture: rectangles (also over several frames), freehand regions, the magic
// wand and tiles. A cut clears what was grabbed and is recorded as one undo step for all frames.
#include "drawing/brush.h"

#include "base/services.h"
#include "base/texts.h"
#include "history/undo.h"
#include "model/boolean_map.h"
#include "model/palette.h"
#include "model/project.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace quillet {

namespace {

// Records the cut of `rect` in every listed frame as one undo group, clearing the selected pixels (all
// when selection is null) to the given values. Each frame's area is recorded before it is cleared.
void CutFrames(TProject& project, const std::vector<int>& sourceFrames, const TRectangle& rect,
               const std::vector<uint8_t>* selection, const TBooleanMap* mask, int colourFill,
               bool alphaToo) {
    // Tile maps record no undo; their pixels are still cleared.
    TUndo* undo = project.IsTileMap() ? nullptr : project.Undo();
    // Begin and End bracket every frame's record, so one undo step restores all of them.
    if (undo) undo->BeginMultiBitmap();
    const int layers = alphaToo ? kBothLayerBits : kColourLayerBit;
    for (int n : sourceFrames) {
        // Recorded before the loop below overwrites the area, so the undo holds the old pixels.
        if (undo) undo->AddMultiBitmap(n, rect, layers, 1);
        TFrame* colour = project.ColorFrame(n);
        TFrame* alpha = alphaToo ? project.AlphaFrame(n) : nullptr;
        // Alpha pixels are cleared to the alpha frame's own transparent index, not to colourFill.
        const uint8_t alphaFill = alpha ? uint8_t(alpha->TransparentIndex()) : 0;
        for (int32_t y = 0; y < rect.height; ++y)
            for (int32_t x = 0; x < rect.width; ++x) {
                const int32_t fx = rect.left + x, fy = rect.top + y;
                // The selection is indexed relative to rect, the mask in frame coordinates; a
                // pixel is cleared only when both allow it.
                if (selection && !(*selection)[size_t(y) * rect.width + x]) continue;
                if (mask && !mask->GetBit(fx, fy)) continue;
                colour->SetPixel(fx, fy, uint8_t(colourFill));
                if (alpha) alpha->SetPixel(fx, fy, alphaFill);
            }
    }
    if (undo) undo->EndMultiBitmap();
    project.SetModified(true);
}

// Which points of the window `area` lie inside or on the outline (even-odd rule for the inside), one
// byte per point, row by row. The outline is scan-converted once: each edge gives its crossing of
// every row it spans and its lattice points, so the cost follows the outline and the area, never
// their product.
std::vector<uint8_t> InsidePoints(const std::vector<TPoint>& polygon, const TRectangle& area) {
    const int64_t left = area.left, top = area.top, width = area.width, height = area.height;
    std::vector<uint8_t> inside(static_cast<size_t>(width * height), 0);
    std::vector<std::vector<double>> crossings(static_cast<size_t>(height));
    const size_t n = polygon.size();
    // j trails i by one vertex and starts at the last, so the closing edge from the last point
    // back to the first is included.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const TPoint& a = polygon[i];
        const TPoint& b = polygon[j];
        // Horizontal edges cross no row under the half-open rule and would divide by zero below.
        if (a.y == b.y) continue;
        // Rows py with (a.y > py) != (b.y > py): min(a.y, b.y) <= py < max(a.y, b.y).
        const int64_t from = std::max<int64_t>(std::min(a.y, b.y), top);
        // The span is clipped to the window's rows; rows outside need no crossings.
        const int64_t to = std::min<int64_t>(std::max(a.y, b.y), top + height);
        for (int64_t py = from; py < to; ++py)
            crossings[size_t(py - top)].push_back(a.x + double(py - a.y) * double(b.x - a.x) / double(b.y - a.y));
    }
    for (int64_t row = 0; row < height; ++row) {
        std::vector<double>& xs = crossings[size_t(row)];
        std::sort(xs.begin(), xs.end());
        // A point is inside when an odd number of crossings lie to its right.
        size_t passed = 0;
        for (int64_t col = 0; col < width; ++col) {
            const double px = double(left + col);
            // Crossings at or left of the point are skipped. Example: crossings {2.5, 7.0} put x =
            // 3 inside (one crossing to the right) and x = 7 outside (none).
            while (passed < xs.size() && xs[passed] <= px)
                ++passed;
            inside[size_t(row * width + col)] = (xs.size() - passed) % 2;
        }
    }
    // Points on the outline count as inside: every lattice point of every edge within the window.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const TPoint& a = polygon[i];
        const TPoint& b = polygon[j];
        const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
        // The gcd splits the edge into equal integer steps: from (0,0) to (4,6) gives gcd 2, step
        // (2,3) and points (0,0), (2,3), (4,6); the max with 1 keeps a zero-length edge from
        // dividing by zero.
        const int64_t steps = std::max<int64_t>(std::gcd(std::llabs(dx), std::llabs(dy)), 1);
        const int64_t sx = dx / steps, sy = dy / steps;
        for (int64_t k = 0; k <= steps; ++k) {
            const int64_t px = a.x + k * sx, py = a.y + k * sy;
            if (px >= left && px < left + width && py >= top && py < top + height)
                inside[size_t((py - top) * width + (px - left))] = 1;
        }
    }
    return inside;
}

} // namespace

bool TZBrush::GrabFromFrame(TProject& project, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            bool includeAlpha, bool cut, int frameCount, int firstFrame,
                            const TGrabOptions& options) {
    const int32_t fw = project.Width(), fh = project.Height();
    // Corners are clamped into the picture and ordered, so any two opposite corners, even
    // off-picture ones, give a rectangle of at least one pixel.
    x1 = std::clamp(x1, 0, fw - 1);
    x2 = std::clamp(x2, 0, fw - 1);
    y1 = std::clamp(y1, 0, fh - 1);
    y2 = std::clamp(y2, 0, fh - 1);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    firstFrame = std::max(firstFrame, 1);
    const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    // The size is checked before the existing alpha frames are dropped.
    if (!CheckSize(w, h)) return false;
    const bool withAlpha = includeAlpha && project.AlphaEnabled();
    alphaFrames_.clear();
    if (!SetBrushSize(w, h, frameCount)) return false;
    alphaBits_ = std::clamp(project.depths.alphaBits, 1, 8);
    // On a failed SetAlpha the brush is reset to 1 by 1 with one frame rather than left at the new
    // size.
    if (!SetAlpha(withAlpha, alphaBits_)) {
        SetBrushSize(1, 1, 1);
        return false;
    }
    kind_ = kBrushMultiColour;
    // Grabbed brushes start with the background colour as transparent.
    transparentColor_ = uint8_t(colours_.background);
    const TBooleanMap* mask = project.GetMask();
    // The stencil only applies when a mask exists and the stencil holds colours.
    const bool stencil = mask && project.Stencil().HasMembers();
    const int count = project.FrameCount();
    std::vector<int> sources;
    std::vector<uint8_t> allowed(static_cast<size_t>(w));
    for (int i = 0; i < FrameCount(); ++i) {
        // Source frames wrap around the project: with 5 frames, firstFrame 4 and three brush
        // frames, the sources are 4, 5, 1.
        const int n = int((int64_t(firstFrame) + i - 1) % count) + 1;
        sources.push_back(n);
        const TFrame* from = project.ColorFrame(n);
        TFrame& to = *frames_[size_t(i)];
        to.SetPalette(from->Palette(), true, false);
        TFrame* fromAlpha = withAlpha ? project.AlphaFrame(n) : nullptr;
        if (fromAlpha) alphaFrames_[size_t(i)]->SetPalette(fromAlpha->Palette(), true, true);
        for (int32_t y = 0; y < h; ++y) {
            std::memcpy(to.Row(y), from->Row(y1 + y) + x1, size_t(w));
            if (fromAlpha)
                std::memcpy(alphaFrames_[size_t(i)]->Row(y), fromAlpha->Row(y1 + y) + x1, size_t(w));
            if (!mask) continue;
            // allowed receives the mask's bits for the w pixels of this row.
            mask->ReadLine(x1, y1 + y, w, allowed.data());
            uint8_t* row = to.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                bool keep = allowed[size_t(x)] != 0;
                // Stencil colours drop out of every frame but the first.
                if (keep && stencil && i > 0 && project.Stencil().Contains(row[x])) keep = false;
                if (keep) continue;
                row[x] = transparentColor_;
                // A dropped pixel also gets the alpha frame's transparent index, so the two layers
                // agree.
                if (fromAlpha) alphaFrames_[size_t(i)]->Row(y)[x] = uint8_t(fromAlpha->TransparentIndex());
            }
        }
    }
    if (options.autoTransparency && !withAlpha) {
        const TFrame& first = *frames_.front();
        const uint8_t corner = first.GetPixel(0, 0);
        // The first frame's four corners must match and the frame must hold more than one colour
        // before the corner becomes transparent; the hint appears only when that changes the
        // transparent colour.
        if (first.GetPixel(w - 1, 0) == corner && first.GetPixel(0, h - 1) == corner &&
            first.GetPixel(w - 1, h - 1) == corner && !first.IsSingleColor()) {
            transparentColor_ = corner;
            if (corner != uint8_t(colours_.background))
                services().messages->Hint("autoTransparency",
                                          Text("STRING_CONST.hint.autoTransparencyPickup"), false);
        }
    }
    // The cut fills with transparentColor_, which may now be the corner colour; the mask limits it
    // and no selection is passed.
    if (cut) CutFrames(project, sources, MakeRect(x1, y1, w, h), nullptr, mask, transparentColor_, withAlpha);
    currentFrame_ = 1;
    NotifyTileAlignment();
    return true;
}

bool TZBrush::GrabRegion(TProject& project, const std::vector<TPoint>& polygon, const TRectangle& bounds,
                         bool cut, bool includeAlpha) {
    // The bounds are clipped to the picture first; a polygon needs at least three points.
    const TRectangle rect = Intersect(bounds, MakeRect(0, 0, project.Width(), project.Height()));
    if (!HasArea(rect) || polygon.size() < 3) return false;
    // Only the current frame is grabbed, and without cutting: the cut needs the polygon selection
    // computed below.
    if (!GrabFromFrame(project, rect.left, rect.top, rect.left + rect.width - 1, rect.top + rect.height - 1,
                       includeAlpha, false, 1, project.CurrentFrame()))
        return false;
    // A pixel is taken when any of its four corner points is inside or on the outline: the points
    // one column and one row beyond the rectangle's top left are scanned with it.
    const TRectangle points = MakeRect(rect.left - 1, rect.top - 1, rect.width + 1, rect.height + 1);
    const std::vector<uint8_t> in = InsidePoints(polygon, points);
    // Index x of the points window is picture column rect.left + x - 1, so at(x + 1, y + 1) is the
    // pixel's own top-left point.
    auto at = [&](int32_t x, int32_t y) { return in[size_t(y) * points.width + x] != 0; };
    std::vector<uint8_t> selected(size_t(rect.width) * rect.height);
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x)
            selected[size_t(y) * rect.width + x] = at(x + 1, y + 1) || at(x + 1, y) || at(x, y) || at(x, y + 1);
    // Only the first brush frame is masked, matching the single frame grabbed above.
    TFrame& frame = *frames_.front();
    TFrame* alpha = HasAlpha() ? alphaFrames_.front().get() : nullptr;
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x)
            if (!selected[size_t(y) * rect.width + x]) {
                frame.Row(y)[x] = transparentColor_;
                if (alpha) alpha->Row(y)[x] = uint8_t(alpha->TransparentIndex());
            }
    if (cut)
        CutFrames(project, {project.CurrentFrame()}, rect, &selected, project.GetMask(), colours_.background,
                  HasAlpha());
    return true;
}

bool TZBrush::MagicWandGrab(TProject& project, int32_t x, int32_t y, int boundaryColour, bool boundaryMode,
                            double tolerance, bool cut, TRectangle& grabbed) {
    const int32_t fw = project.Width(), fh = project.Height();
    // grabbed stays empty on every early return before the fill, except the refused-memory case,
    // which reports the seed pixel.
    grabbed = kEmptyRectangle;
    if (x < 0 || y < 0 || x >= fw || y >= fh) return false;
    const TFrame& frame = *project.ColorFrame(project.CurrentFrame());
    const TPaletteEntries& pal = frame.Palette();
    const uint8_t seed = frame.GetPixel(x, y);
    // Squared tolerance is compared with squared RGB distance, avoiding a square root.
    const double limit = tolerance * tolerance;
    auto member = [&](uint8_t p) {
        // Boundary mode takes every colour except the boundary colour; a positive tolerance
        // compares palette colours with the seed's; otherwise only the seed's index matches.
        if (boundaryMode) return p != uint8_t(boundaryColour);
        if (tolerance > 0) {
            const double dr = pal[p].red - pal[seed].red, dg = pal[p].green - pal[seed].green,
                         db = pal[p].blue - pal[seed].blue;
            return dr * dr + dg * dg + db * db <= limit;
        }
        return p == seed;
    };
    // Fails only when the seed itself is not a member, as in boundary mode on the boundary colour.
    if (!member(seed)) return false;
    // The region map needs one byte per picture pixel.
    if (!MayAllocate(uint64_t(fw) * uint64_t(fh))) {
        grabbed = MakeRect(x, y, 1, 1);
        return false;
    }
    std::vector<uint8_t> region(size_t(fw) * size_t(fh), 0);
    int32_t left = x, right = x, top = y, bottom = y;
    struct Span {
        int32_t y, x;
    };
    // Seeds are kept on a stack; each is grown into a maximal horizontal run of unfilled members.
    std::vector<Span> queue{{y, x}};
    while (!queue.empty()) {
        const Span s = queue.back();
        queue.pop_back();
        uint8_t* done = &region[size_t(s.y) * fw];
        // A seed pushed twice, or covered by a later run, is skipped.
        if (done[s.x]) continue;
        const uint8_t* row = frame.Row(s.y);
        int32_t a = s.x, b = s.x;
        while (a > 0 && !done[a - 1] && member(row[a - 1]))
            --a;
        while (b + 1 < fw && !done[b + 1] && member(row[b + 1]))
            ++b;
        std::memset(done + a, 1, size_t(b - a + 1));
        left = std::min(left, a);
        right = std::max(right, b);
        top = std::min(top, s.y);
        bottom = std::max(bottom, s.y);
        // Rows above and below are scanned across the run's columns.
        for (int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= fh) continue;
            const uint8_t* nrow = frame.Row(ny);
            const uint8_t* ndone = &region[size_t(ny) * fw];
            for (int32_t nx = a; nx <= b; ++nx)
                if (!ndone[nx] && member(nrow[nx]) && (nx == a || ndone[nx - 1] || !member(nrow[nx - 1])))
                    queue.push_back({ny, nx});
        }
    }
    const int32_t w = right - left + 1, h = bottom - top + 1;
    grabbed = MakeRect(left, top, w, h);
    // grabbed holds the full region bounds even when the size is refused.
    if (!CheckSize(w, h)) return false;
    // Alpha is taken along unless the alpha layer itself is being edited.
    const bool withAlpha = project.AlphaEnabled() && !project.EditingAlphaLayer();
    alphaFrames_.clear();
    if (!SetBrushSize(w, h, 1)) return false;
    if (withAlpha && !SetAlpha(true, project.depths.alphaBits)) return false;
    kind_ = kBrushMultiColour;
    transparentColor_ = uint8_t(colours_.background);
    TFrame& to = *frames_.front();
    to.SetPalette(pal, true, false);
    TFrame* fromAlpha = withAlpha ? project.AlphaFrame(project.CurrentFrame()) : nullptr;
    if (fromAlpha) alphaFrames_.front()->SetPalette(fromAlpha->Palette(), true, true);
    const TBooleanMap* mask = project.GetMask();
    std::vector<uint8_t> selected(size_t(w) * h);
    for (int32_t yy = 0; yy < h; ++yy)
        for (int32_t xx = 0; xx < w; ++xx) {
            const int32_t fx = left + xx, fy = top + yy;
            // The mask removes pixels from the filled region, and selected records the result so
            // the cut clears exactly what was taken.
            const bool in = region[size_t(fy) * fw + fx] && (!mask || mask->GetBit(fx, fy));
            selected[size_t(yy) * w + xx] = in;
            to.Row(yy)[xx] = in ? frame.GetPixel(fx, fy) : transparentColor_;
            if (fromAlpha)
                alphaFrames_.front()->Row(yy)[xx] =
                    in ? fromAlpha->GetPixel(fx, fy) : uint8_t(alphaFrames_.front()->TransparentIndex());
        }
    if (cut)
        CutFrames(project, {project.CurrentFrame()}, grabbed, &selected, nullptr, colours_.background,
                  withAlpha);
    currentFrame_ = 1;
    return true;
}

bool TZBrush::GrabFromTile(const TFrame& colour, const TFrame* alpha, const TRectangle& rect) {
    // rect is clipped to the tile, so out-of-range parts are ignored and an empty overlap fails.
    const TRectangle r = Intersect(rect, MakeRect(0, 0, colour.Width(), colour.Height()));
    if (!HasArea(r)) return false;
    if (!CheckSize(r.width, r.height)) return false;
    alphaFrames_.clear();
    if (!SetBrushSize(r.width, r.height, 1)) return false;
    // The alpha depth used is the brush's current alphaBits_.
    if (alpha && !SetAlpha(true, alphaBits_)) return false;
    kind_ = kBrushMultiColour;
    transparentColor_ = uint8_t(colours_.background);
    frames_.front()->SetPalette(colour.Palette(), true, false);
    if (alpha) alphaFrames_.front()->SetPalette(alpha->Palette(), true, true);
    for (int32_t y = 0; y < r.height; ++y) {
        std::memcpy(frames_.front()->Row(y), colour.Row(r.top + y) + r.left, size_t(r.width));
        // Alpha rows are copied only when the alpha frame has the colour frame's dimensions;
        // otherwise the brush's alpha rows are not filled from the tile.
        if (alpha && alpha->Width() == colour.Width() && alpha->Height() == colour.Height())
            std::memcpy(alphaFrames_.front()->Row(y), alpha->Row(r.top + y) + r.left, size_t(r.width));
    }
    return true;
}

} // namespace quillet
