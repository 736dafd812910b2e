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

namespace quillet {

namespace {

// Records the cut of `rect` in every listed frame as one undo group, clearing the selected pixels (all
// when selection is null) to the given values. Each frame's area is recorded before it is cleared.
void CutFrames(TProject& project, const std::vector<int>& sourceFrames, const TRectangle& rect,
               const std::vector<uint8_t>* selection, const TBooleanMap* mask, int colourFill,
               bool alphaToo) {
    TUndo* undo = project.IsTileMap() ? nullptr : project.Undo();
    if (undo) undo->BeginMultiBitmap();
    const int layers = alphaToo ? kBothLayerBits : kColourLayerBit;
    for (int n : sourceFrames) {
        if (undo) undo->AddMultiBitmap(n, rect, layers, 1);
        TFrame* colour = project.ColorFrame(n);
        TFrame* alpha = alphaToo ? project.AlphaFrame(n) : nullptr;
        const uint8_t alphaFill = alpha ? uint8_t(alpha->TransparentIndex()) : 0;
        for (int32_t y = 0; y < rect.height; ++y)
            for (int32_t x = 0; x < rect.width; ++x) {
                const int32_t fx = rect.left + x, fy = rect.top + y;
                if (selection && !(*selection)[size_t(y) * rect.width + x]) continue;
                if (mask && !mask->GetBit(fx, fy)) continue;
                colour->SetPixel(fx, fy, uint8_t(colourFill));
                if (alpha) alpha->SetPixel(fx, fy, alphaFill);
            }
    }
    if (undo) undo->EndMultiBitmap();
    project.SetModified(true);
}

bool PointOnSegment(int64_t px, int64_t py, const TPoint& a, const TPoint& b) {
    const int64_t cross = (int64_t(b.x) - a.x) * (py - a.y) - (int64_t(b.y) - a.y) * (px - a.x);
    if (cross != 0) return false;
    return px >= std::min(a.x, b.x) && px <= std::max(a.x, b.x) && py >= std::min(a.y, b.y) &&
           py <= std::max(a.y, b.y);
}

// Inside or on the outline (even-odd rule for the inside).
bool InsidePolygon(const std::vector<TPoint>& polygon, int64_t px, int64_t py) {
    const size_t n = polygon.size();
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const TPoint& a = polygon[i];
        const TPoint& b = polygon[j];
        if (PointOnSegment(px, py, a, b)) return true;
        if ((a.y > py) != (b.y > py)) {
            const double x = a.x + double(py - a.y) * double(b.x - a.x) / double(b.y - a.y);
            if (double(px) < x) inside = !inside;
        }
    }
    return inside;
}

} // namespace

bool TZBrush::GrabFromFrame(TProject& project, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            bool includeAlpha, bool cut, int frameCount, int firstFrame,
                            const TGrabOptions& options) {
    const int32_t fw = project.Width(), fh = project.Height();
    x1 = std::clamp(x1, 0, fw - 1);
    x2 = std::clamp(x2, 0, fw - 1);
    y1 = std::clamp(y1, 0, fh - 1);
    y2 = std::clamp(y2, 0, fh - 1);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    firstFrame = std::max(firstFrame, 1);
    const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (!CheckSize(w, h)) return false;
    const bool withAlpha = includeAlpha && project.AlphaEnabled();
    alphaFrames_.clear();
    if (!SetBrushSize(w, h, frameCount)) return false;
    alphaBits_ = std::clamp(project.depths.alphaBits, 1, 8);
    if (!SetAlpha(withAlpha, alphaBits_)) {
        SetBrushSize(1, 1, 1);
        return false;
    }
    kind_ = kBrushMultiColour;
    transparentColor_ = uint8_t(colours_.background);
    const TBooleanMap* mask = project.GetMask();
    const bool stencil = mask && project.Stencil().HasMembers();
    const int count = project.FrameCount();
    std::vector<int> sources;
    std::vector<uint8_t> allowed(static_cast<size_t>(w));
    for (int i = 0; i < FrameCount(); ++i) {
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
            mask->ReadLine(x1, y1 + y, w, allowed.data());
            uint8_t* row = to.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                bool keep = allowed[size_t(x)] != 0;
                if (keep && stencil && i > 0 && project.Stencil().Contains(row[x])) keep = false;
                if (keep) continue;
                row[x] = transparentColor_;
                if (fromAlpha) alphaFrames_[size_t(i)]->Row(y)[x] = uint8_t(fromAlpha->TransparentIndex());
            }
        }
    }
    if (options.autoTransparency && !withAlpha) {
        const TFrame& first = *frames_.front();
        const uint8_t corner = first.GetPixel(0, 0);
        if (first.GetPixel(w - 1, 0) == corner && first.GetPixel(0, h - 1) == corner &&
            first.GetPixel(w - 1, h - 1) == corner && !first.IsSingleColor()) {
            transparentColor_ = corner;
            if (corner != uint8_t(colours_.background))
                services().messages->Hint("autoTransparency",
                                          Text("STRING_CONST.hint.autoTransparencyPickup"), false);
        }
    }
    if (cut) CutFrames(project, sources, MakeRect(x1, y1, w, h), nullptr, mask, transparentColor_, withAlpha);
    currentFrame_ = 1;
    NotifyTileAlignment();
    return true;
}

bool TZBrush::GrabRegion(TProject& project, const std::vector<TPoint>& polygon, const TRectangle& bounds,
                         bool cut, bool includeAlpha) {
    const TRectangle rect = Intersect(bounds, MakeRect(0, 0, project.Width(), project.Height()));
    if (!HasArea(rect) || polygon.size() < 3) return false;
    if (!GrabFromFrame(project, rect.left, rect.top, rect.left + rect.width - 1, rect.top + rect.height - 1,
                       includeAlpha, false, 1, project.CurrentFrame()))
        return false;
    std::vector<uint8_t> selected(size_t(rect.width) * rect.height);
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x) {
            const int64_t px = rect.left + x, py = rect.top + y;
            selected[size_t(y) * rect.width + x] =
                InsidePolygon(polygon, px, py) || InsidePolygon(polygon, px, py - 1) ||
                InsidePolygon(polygon, px - 1, py - 1) || InsidePolygon(polygon, px - 1, py);
        }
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
    if (x < 0 || y < 0 || x >= fw || y >= fh) return false;
    const TFrame& frame = *project.ColorFrame(project.CurrentFrame());
    const TPaletteEntries& pal = frame.Palette();
    const uint8_t seed = frame.GetPixel(x, y);
    const double limit = tolerance * tolerance;
    auto member = [&](uint8_t p) {
        if (boundaryMode) return p != uint8_t(boundaryColour);
        if (tolerance > 0) {
            const double dr = pal[p].red - pal[seed].red, dg = pal[p].green - pal[seed].green,
                         db = pal[p].blue - pal[seed].blue;
            return dr * dr + dg * dg + db * db <= limit;
        }
        return p == seed;
    };
    if (!member(seed)) return false;
    if (!MayAllocate(uint64_t(fw) * uint64_t(fh))) return false;
    std::vector<uint8_t> region(size_t(fw) * size_t(fh), 0);
    int32_t left = x, right = x, top = y, bottom = y;
    struct Span {
        int32_t y, x;
    };
    std::vector<Span> queue{{y, x}};
    while (!queue.empty()) {
        const Span s = queue.back();
        queue.pop_back();
        uint8_t* done = &region[size_t(s.y) * fw];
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
    if (!CheckSize(w, h)) return false;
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
            const bool in = region[size_t(fy) * fw + fx] && (!mask || mask->GetBit(fx, fy));
            selected[size_t(yy) * w + xx] = in;
            to.Row(yy)[xx] = in ? frame.GetPixel(fx, fy) : transparentColor_;
            if (fromAlpha)
                alphaFrames_.front()->Row(yy)[xx] =
                    in ? fromAlpha->GetPixel(fx, fy) : uint8_t(alphaFrames_.front()->TransparentIndex());
        }
    grabbed = MakeRect(left, top, w, h);
    if (cut)
        CutFrames(project, {project.CurrentFrame()}, grabbed, &selected, nullptr, colours_.background,
                  withAlpha);
    currentFrame_ = 1;
    return true;
}

bool TZBrush::GrabFromTile(const TFrame& colour, const TFrame* alpha, const TRectangle& rect) {
    const TRectangle r = Intersect(rect, MakeRect(0, 0, colour.Width(), colour.Height()));
    if (!HasArea(r)) return false;
    if (!CheckSize(r.width, r.height)) return false;
    alphaFrames_.clear();
    if (!SetBrushSize(r.width, r.height, 1)) return false;
    if (alpha && !SetAlpha(true, alphaBits_)) return false;
    kind_ = kBrushMultiColour;
    transparentColor_ = uint8_t(colours_.background);
    frames_.front()->SetPalette(colour.Palette(), true, false);
    if (alpha) alphaFrames_.front()->SetPalette(alpha->Palette(), true, true);
    for (int32_t y = 0; y < r.height; ++y) {
        std::memcpy(frames_.front()->Row(y), colour.Row(r.top + y) + r.left, size_t(r.width));
        if (alpha && alpha->Width() == colour.Width() && alpha->Height() == colour.Height())
            std::memcpy(alphaFrames_.front()->Row(y), alpha->Row(r.top + y) + r.left, size_t(r.width));
    }
    return true;
}

} // namespace quillet
