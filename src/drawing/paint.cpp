// Stamping the brush: the per-stroke preparation, the modes, the alpha pass, the smear engine and
// stamping onto several frames. Every read of the frame, the clean copy, the mask, the stroke map and
// the spare or background frames is clipped to what really exists, like the writes.
#include "drawing/brush.h"

#include "drawing/formula_host.h"

#include "base/numeric.h"
#include "base/services.h"
#include "history/undo.h"
#include "model/alpha_tables.h"
#include "model/boolean_map.h"
#include "model/dither.h"
#include "model/gradient.h"
#include "model/palette.h"
#include "model/project.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillet {

// The part of a stamp that is left after clipping. (x, y) and (bx, by) are the same pixel, once in
// frame coordinates and once in brush coordinates, so row r of the stamp reads brush row by + r
// and writes frame row y + r.
struct TZBrush::StampArea {
    int32_t x = 0, y = 0;   // frame position of the first stamped pixel
    int32_t bx = 0, by = 0; // brush position of the same pixel
    int32_t columns = 0, rows = 0;
};

namespace {

// A null frame counts as outside, so optional frames such as the fixed background, the spare frame
// or the clean copy need no separate null check.
bool Inside(const TFrame* frame, int32_t x, int32_t y) {
    return frame && x >= 0 && y >= 0 && x < frame->Width() && y < frame->Height();
}

// Copies every brush pixel that is not the transparent index. __restrict tells the compiler that
// dst and src do not overlap.
void PaintSpan(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t n, uint8_t transparent) {
    for (int32_t i = 0; i < n; ++i)
        dst[i] = src[i] != transparent ? src[i] : dst[i];
}

} // namespace

// Gathers what a stroke reads and writes for the project's current frame. When the alpha layer is
// being edited, frame is the alpha frame and alpha stays null, so the linked alpha pass only
// happens on the colour layer with alpha enabled. Clean copies are set only when a working copy
// exists. The gradients are taken from the layer being edited.
TPaintTarget PaintTargetFor(TProject& project, TBooleanMap* strokeMap, TPalette* palette, bool alphaLinked,
                            const TFrame* fixedBackground, const TFrame* fixedBackgroundAlpha) {
    TPaintTarget t;
    const int n = project.CurrentFrame();
    t.alphaLayer = project.EditingAlphaLayer();
    t.frame = t.alphaLayer ? project.AlphaFrame(n) : project.ColorFrame(n);
    t.alpha = !t.alphaLayer && project.AlphaEnabled() ? project.AlphaFrame(n) : nullptr;
    if (project.HasWorkingCopy()) {
        t.clean = project.WorkingCopy(t.alphaLayer ? kLayerAlpha : kLayerColour);
        t.cleanAlpha = t.alpha ? project.WorkingCopy(kLayerAlpha) : nullptr;
    }
    t.mask = project.GetMask();
    t.strokeMap = strokeMap;
    const int layer = t.alphaLayer ? kLayerAlpha : kLayerColour;
    // The spare frame is frame 0 of an animation that has one. Rub Through reads from it.
    if (TAnimation* animation = project.Animation(layer); animation && animation->HasSpareFrame())
        t.spare = animation->Frame(0);
    if (TAnimation* alpha = project.Animation(kLayerAlpha); t.alpha && alpha && alpha->HasSpareFrame())
        t.spareAlpha = alpha->Frame(0);
    t.fixedBackground = fixedBackground;
    t.fixedBackgroundAlpha = fixedBackgroundAlpha;
    t.palette = palette;
    t.alphaLinked = alphaLinked;
    t.transparency = project.TransparencyEnabled();
    t.transparentColor = project.transparentColor;
    t.gradient = &project.Gradient(project.CurrentGradient(layer));
    t.gradients = &project.GradientOf(layer, 0);
    t.gradientCount = TProject::kGradientCount;
    t.project = &project;
    return t;
}

// Builds the palette's mode lookup table once for the whole stroke. The right button uses the
// background colour and a negated percentage, so hue 20 becomes -20. Brightness instead chooses a
// darken table. PaintRow then maps each pixel through ModeTable.
void TZBrush::BeginStroke(int mode, bool right) {
    const TPaintModeSettings& settings = PaintModeSettings();
    // Masking keeps the colour indices inside the 0..255 range of a palette index.
    const int fg = colours_.foreground & 0xFF, bg = colours_.background & 0xFF;
    if (TPalette* pal = target_.palette) {
        const int colour = right ? bg : fg;
        const int sign = right ? -1 : 1;
        switch (mode) {
        case kModeGray:
            pal->BuildGrayTable();
            break;
        case kModeInvert:
            pal->BuildInvertTable();
            break;
        case kModeBrightness:
            if (right)
                pal->BuildDarkenTable(settings.brightenPercent);
            else
                pal->BuildBrightenTable(settings.brightenPercent);
            break;
        case kModeTranslucent:
            pal->BuildTranslucentTable(colour, settings.translucentPercent);
            break;
        case kModeTint:
            pal->BuildColorizeTable(colour);
            break;
        case kModeHue:
            pal->BuildHueShiftTable(sign * settings.huePercent);
            break;
        case kModeSaturation:
            pal->BuildSaturationTable(sign * settings.saturationPercent);
            break;
        case kModeDifference:
            pal->BuildDifferenceTable(colour);
            break;
        default:
            break;
        }
    }
    // The stroke map is cleared only when something will read it during this stroke: the
    // antialiasing record, or the once-per-stroke modes that skip pixels already changed.
    if (target_.strokeMap && (settings.antialias || IsOncePerStrokeMode(mode))) target_.strokeMap->Clear();
}

// Intersects the stamp with the brush's clip rectangle and with the frame, in 64 bits so that x +
// width - 1 cannot overflow. For example, x -3, a width of 10, a frame 100 wide and a clip
// rectangle covering the frame give left 0, right 6, bx 3 and 7 columns. It returns false when
// there is no frame or nothing is left.
bool TZBrush::ClipStamp(int32_t x, int32_t y, StampArea& area) const {
    const TFrame* frame = target_.frame;
    if (!frame) return false;
    const int64_t left = std::max<int64_t>({x, clipLeft_, 0});
    const int64_t top = std::max<int64_t>({y, clipTop_, 0});
    const int64_t right = std::min<int64_t>({int64_t(x) + width_ - 1, clipRight_, frame->Width() - 1});
    const int64_t bottom = std::min<int64_t>({int64_t(y) + height_ - 1, clipBottom_, frame->Height() - 1});
    if (right < left || bottom < top) return false;
    area.x = int32_t(left);
    area.y = int32_t(top);
    area.bx = int32_t(left - x);
    area.by = int32_t(top - y);
    area.columns = int32_t(right - left + 1);
    area.rows = int32_t(bottom - top + 1);
    return true;
}

// Paints the brush once in the given mode. It sends the work to smear/blend, to the fast copy, or
// to PaintRow for each row. Done is also returned when nothing was drawn; NoMask is returned only
// when Selection could not create a mask. At the end it records this stamp, so the next call can
// tell whether the brush moved.
TDrawStatus TZBrush::Stamp(int32_t x, int32_t y, bool right, bool record, int mode) {
    // In the colour-laying modes the right button paints the background colour instead.
    if (right &&
        (mode == kModePaint || mode == kModeHalftone || mode == kModeColorCycle || mode == kModeSingleColor))
        mode = kModeBackground;
    // A Color Cycle stroke paints the brush colour; the tools advance that colour between stamps.
    if (mode == kModeColorCycle) mode = kModeSingleColor;
    if (mode < 0 || mode >= kModeCount || frames_.empty()) return TDrawStatus::Done;
    // Without a usable formula nothing is drawn; the formula set keeps the reason for the status line.
    if (mode == kModeFormula && (!PaintFormula() || !PaintFormula()->Prepare(right))) return TDrawStatus::Done;
    StampArea area;
    if (!ClipStamp(x, y, area)) return TDrawStatus::Done;
    // lastStampX is -1 on the first stamp of a stroke (StampOnFrames resets it). Stamping again on
    // the same spot gives moved false, which Shade and Smear use to avoid applying themselves
    // twice.
    const bool moved = lastStampX == -1 || x != lastStampX || y != lastStampY;

    // Selection draws into the mask, so a missing mask is created here before any row is touched.
    if (mode == kModeSelection && !target_.mask) {
        if (!target_.project) return TDrawStatus::Done;
        if (!target_.project->EnableMask(true)) return TDrawStatus::NoMask;
        target_.mask = target_.project->GetMask();
    }
    const TStampSource source = GetStampSource();
    // These scratch rows are sized to the full brush width, which is enough for any clipped row,
    // and they are reused between stamps.
    take_.resize(size_t(width_));
    row_.resize(size_t(width_));
    aux_.resize(size_t(width_) + 2);

    // Brushes larger than kSmearSize in either direction draw nothing in Smear or Blend. The first
    // stamp of a stroke first picks up the colours under the brush, then swaps; a stamp that
    // repeats the last position does not swap again.
    if (mode == kModeSmear || mode == kModeBlend) {
        if (width_ <= kSmearSize && height_ <= kSmearSize) {
            const bool linked = target_.alphaLinked;
            if (lastStampX == -1) Smear(x, y, record, true, linked);
            if (moved) Smear(x, y, record, false, linked);
            if (mode == kModeBlend) BlendPass(area, source);
        }
    } else if (PlainPaint(mode, record, source)) {
        // The common case without per-pixel bookkeeping: rows a stride apart, no per-row set-up.
        TFrame& frame = *target_.frame;
        uint8_t* dst = frame.Row(area.y) + area.x;
        const uint8_t* src = source.frame->Row(area.by) + area.bx;
        const int64_t dstStride = frame.Width(), srcStride = source.frame->Width();
        for (int32_t r = 0; r < area.rows; ++r, dst += dstStride, src += srcStride)
            PaintSpan(dst, src, area.columns, uint8_t(source.transparent));
    } else {
        for (int32_t r = 0; r < area.rows; ++r)
            PaintRow(mode, right, record, moved, area, r, source);
    }
    lastStampX = x;
    lastStampY = y;
    lastStampWidth = area.columns;
    lastStampRows = area.rows;
    return TDrawStatus::Done;
}

// This is true exactly when the Paint case of PaintRow would do nothing more than PaintSpan. That
// means Paint mode with a brush without alpha, and no dither, no selection mask, no antialias
// record and no linked alpha pass, all of which PaintRow would otherwise apply.
bool TZBrush::PlainPaint(int mode, bool record, const TStampSource& source) const {
    const TPaintModeSettings& settings = PaintModeSettings();
    // The stroke map's record of changed pixels only serves the antialiasing pass at the commit.
    const bool mapChanges = record && target_.strokeMap && settings.antialias;
    const bool alphaPass = target_.alpha && !target_.alphaLayer && target_.alphaLinked;
    return mode == kModePaint && !source.alpha && !settings.dither && !target_.mask && !mapChanges &&
           !alphaPass;
}

// Builds take[], the pixels of this row that the mode may change. It starts from the brush shape,
// then dither and then the mask remove pixels. The chosen mode writes through take[]. Modes that
// change a pixel only once per stroke also consult the stroke map row in stroke[] and write it
// back afterwards.
void TZBrush::PaintRow(int mode, bool right, bool record, bool moved, const StampArea& area, int32_t r,
                       const TStampSource& source) {
    TFrame& frame = *target_.frame;
    const TPaintModeSettings& settings = PaintModeSettings();
    const int32_t n = area.columns, cy = area.y + r, cx = area.x;
    const uint8_t* src = source.frame->Row(area.by + r) + area.bx;
    const uint8_t* srcAlpha = source.alpha ? source.alpha->Row(area.by + r) + area.bx : nullptr;
    uint8_t* dst = frame.Row(cy) + cx;
    uint8_t* take = take_.data();
    uint8_t* mask = aux_.data();
    const uint8_t T = uint8_t(source.transparent), AT = uint8_t(source.alphaTransparent);
    const int fg = colours_.foreground & 0xFF, bg = colours_.background & 0xFF;

    const bool mapChanges = record && target_.strokeMap && settings.antialias;
    // The shape of this row, then dither, then the selection mask.
    if (mode == kModeReplace) {
        // Replace covers the whole brush rectangle, transparent brush pixels included.
        std::memset(take, 1, size_t(n));
    } else if (srcAlpha) {
        for (int32_t i = 0; i < n; ++i)
            take[i] = srcAlpha[i] != AT;
    } else {
        for (int32_t i = 0; i < n; ++i)
            take[i] = src[i] != T;
    }
    const int level = settings.DitherLevel();
    if (settings.dither && mode != kModeHalftone && mode != kModeReplace) {
        // A pixel is kept where "level > threshold" equals keepAbove. The left button without
        // Inverse keeps pixels whose threshold is below the level; the right button or Inverse
        // flips this, and both together flip it back.
        const bool keepAbove = right == settings.ditherInverse;
        for (int32_t i = 0; i < n; ++i) {
            const int k = DitherLevel16(int64_t(cx) + i, cy);
            if ((level > k) != keepAbove) take[i] = 0;
        }
    }
    // Selection changes only mask bits: the left button sets them, the right button clears them.
    // It returns before any frame pixel, stroke map or alpha is touched.
    if (mode == kModeSelection) {
        TBooleanMap& bits = *target_.mask;
        for (int32_t i = 0; i < n; ++i)
            if (take[i]) {
                if (right)
                    bits.ClearBit(cx + i, cy);
                else
                    bits.SetBit(cx + i, cy);
            }
        return;
    }
    if (target_.mask) {
        target_.mask->ReadLine(cx, cy, n, mask);
        for (int32_t i = 0; i < n; ++i)
            take[i] = take[i] && mask[i];
    }

    TBooleanMap* strokeMap = target_.strokeMap;
    uint8_t* stroke = row_.data();
    // MultiShade uses the stroke-map bookkeeping too, so one stroke steps a pixel at most once.
    const bool oncePerStroke = IsOncePerStrokeMode(mode) || mode == kModeMultiShade;
    if (oncePerStroke) {
        // Without a stroke map, stroke[] is all zero, so each stamp applies the mode again.
        if (strokeMap)
            strokeMap->ReadLine(cx, cy, n, stroke);
        else
            std::memset(stroke, 0, size_t(n));
    }
    TPalette* pal = target_.palette;
    const auto* table = pal ? pal->ModeTable().data() : nullptr;
    // Applies f to every shape pixel not yet changed in this stroke and marks it.
    auto once = [&](auto&& f) {
        for (int32_t i = 0; i < n; ++i)
            if (take[i] && !stroke[i]) {
                dst[i] = uint8_t(f(i));
                stroke[i] = 1;
            }
    };
    // When wrote is false, nothing was written, so the antialias record does not mark the row's
    // pixels.
    bool wrote = true;
    switch (mode) {
    case kModePaint:
        for (int32_t i = 0; i < n; ++i)
            dst[i] = take[i] ? src[i] : dst[i];
        break;
    case kModeHalftone:
        // Halftone ignores the brush's colours: where the shape covers, the dither threshold picks
        // the foreground or the background colour, swapped by Inverse.
        for (int32_t i = 0; i < n; ++i)
            if (take[i]) {
                const bool above = level > DitherLevel16(int64_t(cx) + i, cy);
                dst[i] = uint8_t(above != settings.ditherInverse ? fg : bg);
            }
        break;
    case kModeErase: {
        // With the left button, the fill is the transparent colour when transparency is on, the
        // frame's transparent index on the alpha layer, nothing on a colour layer with linked
        // alpha (AlphaPass lowers the alpha instead), and otherwise paintColor_. The right button
        // writes the background colour in every case but the last, where it writes paintColor_
        // when the image has no alpha frame.
        int fill = paintColor_;
        if (target_.transparency) {
            fill = right ? bg : target_.transparentColor;
        } else if (target_.alphaLayer) {
            fill = right ? bg : frame.TransparentIndex();
        } else if (target_.alpha) {
            if (!right && target_.alphaLinked)
                wrote = false; // only the alpha pass erases
            else
                fill = bg;
        } else {
            fill = right ? bg : paintColor_;
        }
        if (wrote)
            for (int32_t i = 0; i < n; ++i)
                dst[i] = take[i] ? uint8_t(fill) : dst[i];
        break;
    }
    case kModeBackground:
        // Restores the fixed background frame where it exists and falls back to the background
        // colour outside it. Alpha is copied from the fixed alpha, which is why the alpha pass is
        // skipped below.
        if (const TFrame* fixed = target_.fixedBackground) {
            const TFrame* fixedAlpha = target_.alpha ? target_.fixedBackgroundAlpha : nullptr;
            for (int32_t i = 0; i < n; ++i) {
                if (!take[i]) continue;
                dst[i] = Inside(fixed, cx + i, cy) ? fixed->Row(cy)[cx + i] : uint8_t(bg);
                if (fixedAlpha && Inside(fixedAlpha, cx + i, cy) && Inside(target_.alpha, cx + i, cy))
                    target_.alpha->Row(cy)[cx + i] = fixedAlpha->Row(cy)[cx + i];
            }
        } else {
            for (int32_t i = 0; i < n; ++i)
                dst[i] = take[i] ? uint8_t(bg) : dst[i];
        }
        break;
    case kModeBrightness:
    case kModeHue:
    case kModeSaturation:
    case kModeGray:
    case kModeInvert:
        // The table was built for this mode in BeginStroke and maps the pixel's current index to
        // its new one.
        if (table) once([&](int32_t i) { return table[dst[i]]; });
        break;
    case kModeTranslucent:
        if (!pal) break;
        // A multicolour brush mixes each channel, with the translucent percentage as the picture's
        // weight: 25% with picture red 200 and brush red 40 gives 50 + 30 = 80. The result is then
        // matched to the nearest palette colour.
        if (kind_ == kBrushMultiColour && (!right || HasAlpha())) {
            const double t = settings.translucentPercent / 100.0;
            const TPaletteEntries& e = pal->GetEntries();
            once([&](int32_t i) {
                const auto& p = e[dst[i]];
                const auto& b = e[src[i]];
                auto mix = [t](int pv, int bv) {
                    return std::min<int64_t>(255, Round(pv * t + bv * (1 - t)));
                };
                return pal->NearestColor(int(mix(p.red, b.red)), int(mix(p.green, b.green)),
                                         int(mix(p.blue, b.blue)));
            });
        } else if (table) {
            once([&](int32_t i) { return table[dst[i]]; });
        }
        break;
    case kModeTint:
        if (!pal) break;
        if (kind_ == kBrushMultiColour && (!right || HasAlpha())) {
            // Keeps the picture's brightness and takes hue and saturation from the brush pixel.
            once([&](int32_t i) {
                int hb, sb, vb, hp, sp, vp, red, green, blue;
                pal->GetHSB(src[i], hb, sb, vb);
                pal->GetHSB(dst[i], hp, sp, vp);
                pal->ToRGB(hb, sb, vp, red, green, blue);
                return pal->NearestColor(red, green, blue);
            });
        } else if (table) {
            once([&](int32_t i) { return table[dst[i]]; });
        }
        break;
    case kModeDifference:
        if (!pal) break;
        // Uses the absolute difference of each channel, so red 200 against 50 gives 150 before the
        // nearest palette colour is chosen.
        if (kind_ == kBrushMultiColour) {
            const TPaletteEntries& e = pal->GetEntries();
            once([&](int32_t i) {
                const auto& p = e[dst[i]];
                const auto& b = e[src[i]];
                return pal->NearestColor(std::abs(b.red - p.red), std::abs(b.green - p.green),
                                         std::abs(b.blue - p.blue));
            });
        } else if (table) {
            once([&](int32_t i) { return table[dst[i]]; });
        }
        break;
    case kModeFilter: {
        // Convolves 3 by 3 over the clean copy, the frame as it was before the stroke, so
        // neighbours already filtered in this stroke are not filtered again. With weights of 1, a
        // divisor of 9 and a bias of 0 this is a box blur: nine reds of 90 stay 90. A divisor of 0
        // counts as 1.
        const TFrame* clean = target_.clean;
        const int32_t fw = frame.Width(), fh = frame.Height();
        // Borders are never filtered, and the neighbourhood must exist in the clean copy.
        if (!clean || cy <= 0 || cy >= fh - 1 || cy + 1 >= clean->Height()) break;
        const TPaletteEntries& e = frame.Palette();
        const double divisor = filter_.divisor == 0 ? 1.0 : filter_.divisor;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t px = cx + i;
            // Pixels already marked in stroke[] are skipped, and newly filtered ones are marked.
            if (!take[i] || stroke[i] || px <= 0 || px >= fw - 1 || px + 1 >= clean->Width()) continue;
            int64_t sums[3] = {0, 0, 0};
            for (int k = 0; k < 9; ++k) {
                // k / 3 picks the row and k % 3 the column: k 0 is top-left, 4 is the pixel itself
                // and 8 is bottom-right.
                const auto& c = e[clean->Row(cy - 1 + k / 3)[px - 1 + k % 3]];
                sums[0] += Round(filter_.weights[size_t(k)] * c.red);
                sums[1] += Round(filter_.weights[size_t(k)] * c.green);
                sums[2] += Round(filter_.weights[size_t(k)] * c.blue);
            }
            int out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = ClampByte(Round(double(sums[c]) / divisor + filter_.bias));
            dst[i] = uint8_t(NearestEntry(e, out[0], out[1], out[2]));
            stroke[i] = 1;
        }
        break;
    }
    case kModeRubThrough: {
        // Rub Through copies the spare frame's pixel, and its alpha when alpha is linked. Without
        // a spare frame nothing is written.
        const TFrame* spare = target_.spare;
        if (!spare) {
            wrote = false;
            break;
        }
        const TFrame* spareAlpha = target_.alpha && target_.alphaLinked ? target_.spareAlpha : nullptr;
        for (int32_t i = 0; i < n; ++i) {
            if (!take[i] || !Inside(spare, cx + i, cy)) continue;
            dst[i] = spare->Row(cy)[cx + i];
            if (spareAlpha && Inside(spareAlpha, cx + i, cy) && Inside(target_.alpha, cx + i, cy))
                target_.alpha->Row(cy)[cx + i] = spareAlpha->Row(cy)[cx + i];
        }
        break;
    }
    case kModeSingleColor:
        // Color Cycle arrives here too, with paintColor_ set to the current cycle colour.
        for (int32_t i = 0; i < n; ++i)
            dst[i] = take[i] ? paintColor_ : dst[i];
        break;
    case kModeShade: {
        // Moves a pixel one index along the gradient, only inside its range: with a gradient from
        // 10 to 20, the left button turns 15 into 16 and leaves 20 alone, and the right button
        // reverses the direction. A brush held still does nothing.
        const TGradient* g = target_.gradient;
        if (!moved || !g) {
            wrote = false;
            break;
        }
        int d = g->end >= g->start ? 1 : -1;
        if (right) d = -d;
        const int lo = std::min(g->start, g->end), hi = std::max(g->start, g->end);
        for (int32_t i = 0; i < n; ++i) {
            if (!take[i]) continue;
            const int p = dst[i];
            if (d > 0 && lo <= p && p < hi) dst[i] = uint8_t(p + 1);
            if (d < 0 && lo < p && p <= hi) dst[i] = uint8_t(p - 1);
        }
        break;
    }
    case kModeMultiShade: {
        // Each pixel is marked even when no gradient contains it, so a stroke looks at a pixel
        // only once.
        const TGradient* gradients = target_.gradients;
        if (!gradients) break;
        for (int32_t i = 0; i < n; ++i) {
            if (!take[i] || stroke[i]) continue;
            const int p = dst[i];
            for (int k = 0; k < target_.gradientCount; ++k) {
                const TGradient& g = gradients[k];
                const int lo = std::min(g.start, g.end), hi = std::max(g.start, g.end);
                if (p < lo || p > hi) continue;
                // The first containing gradient decides; a disabled one leaves the pixel alone.
                if (!HasAlpha() && !g.enabled) break;
                int d = g.end >= g.start ? 1 : -1;
                if (right) d = -d;
                if (d > 0 && p < hi) dst[i] = uint8_t(p + 1);
                if (d < 0 && p > lo) dst[i] = uint8_t(p - 1);
                break;
            }
            stroke[i] = 1;
        }
        break;
    }
    // The left button copies the brush, transparent index included; the right button fills with
    // the background colour.
    case kModeReplace:
        for (int32_t i = 0; i < n; ++i)
            dst[i] = take[i] ? (right ? uint8_t(bg) : src[i]) : dst[i];
        break;
    case kModeFormula:
        FormulaSpan(right, area, r, src, dst, take, stroke);
        break;
    default:
        // An unknown mode skips the stroke map and the alpha pass.
        return;
    }

    // Once-per-stroke modes store their marks back. Other modes add the pixels they wrote to the
    // antialias record.
    if (oncePerStroke) {
        if (strokeMap) strokeMap->WriteLine(cx, cy, n, stroke);
    } else if (mapChanges && wrote) {
        strokeMap->SetBits(cx, cy, n, take);
    }

    // Rub Through and the fixed-background restore have already copied alpha, so the generic alpha
    // pass would overwrite it.
    const bool restoresBackground = mode == kModeBackground && target_.fixedBackground;
    if (target_.alpha && !target_.alphaLayer && target_.alphaLinked && mode != kModeRubThrough &&
        !restoresBackground)
        AlphaPass(mode, right, area, r, source);
}

// Evaluates the paint formula once per stroke for each shape pixel. a is the picture's index and b
// the brush's. When formulaFrameAsBrush_ is set, the brush size and coordinates equal the frame's,
// so bx and by follow x and y.
void TZBrush::FormulaSpan(bool right, const StampArea& area, int32_t r, const uint8_t* src, uint8_t* dst,
                          const uint8_t* take, uint8_t* stroke) {
    IPixelFormula* formula = PaintFormula();
    TPalette* pal = target_.palette;
    if (!formula || !pal) return;
    const TFrame& frame = *target_.frame;
    TFormulaArgs args;
    args.wi = frame.Width();
    args.he = frame.Height();
    args.bwi = formulaFrameAsBrush_ ? args.wi : width_;
    args.bhe = formulaFrameAsBrush_ ? args.he : height_;
    // gs and ge are set only when the target has a gradient; otherwise they keep TFormulaArgs'
    // defaults.
    if (const TGradient* g = target_.gradient) {
        args.gs = g->start;
        args.ge = g->end;
    }
    args.fg = colours_.foreground & 0xFF;
    args.bg = colours_.background & 0xFF;
    args.y = area.y + r;
    args.by = formulaFrameAsBrush_ ? args.y : area.by + r;
    (void)right; // Prepare already chose the button's expressions
    for (int32_t i = 0; i < area.columns; ++i) {
        if (!take[i] || stroke[i]) continue;
        args.a = dst[i];
        args.b = src[i];
        args.x = area.x + i;
        args.bx = formulaFrameAsBrush_ ? args.x : area.bx + i;
        uint8_t index = dst[i];
        // A failed pixel keeps its colour; it is still marked so that the stroke does not retry it.
        if (formula->Evaluate(args, *pal, index)) dst[i] = index;
        stroke[i] = 1;
    }
}

// Updates the linked alpha row in level space. It reads levels through AlphaLevels and writes back
// through LevelToIndex. The row is cut to the alpha frame's own size.
void TZBrush::AlphaPass(int mode, bool right, const StampArea& area, int32_t r, const TStampSource& source) {
    TFrame& alpha = *target_.alpha;
    const int32_t cy = area.y + r, cx = area.x;
    if (cy >= alpha.Height()) return;
    const int32_t n = std::min(area.columns, alpha.Width() - cx);
    if (n <= 0) return;
    const TAlphaTables& tables = AlphaTables();
    const auto& levels = alpha.AlphaLevels();
    const auto& toIndex = alpha.LevelToIndex();
    const TFrame* clean = target_.cleanAlpha;
    TFrame* brushAlpha = HasAlpha() ? alphaFrames_[size_t(currentFrame_ - 1)].get() : nullptr;
    const uint8_t* src = source.frame->Row(area.by + r) + area.bx;
    const uint8_t* srcAlpha = brushAlpha ? brushAlpha->Row(area.by + r) + area.bx : nullptr;
    const auto* brushLevels = brushAlpha ? brushAlpha->AlphaLevels().data() : nullptr;
    const int opacity = std::clamp(colours_.opacity, 0, 255);
    uint8_t* dst = alpha.Row(cy) + cx;
    const uint8_t* take = take_.data();

    // Replace sets the alpha to the brush's level, or to 0 or 255 by the brush pixel's
    // transparency, with no blending.
    if (mode == kModeReplace) {
        for (int32_t i = 0; i < n; ++i) {
            if (!take[i]) continue; // outside the mask
            const int b = srcAlpha ? brushLevels[srcAlpha[i]] : (src[i] == source.transparent ? 0 : 255);
            dst[i] = toIndex[size_t(b)];
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!take[i]) continue;
        // Without its own alpha, a brush counts as fully opaque (level 255).
        const int b = srcAlpha ? brushLevels[srcAlpha[i]] : 255;
        if (mode == kModeErase && right) {
            dst[i] = toIndex[0];
            continue;
        }
        if (b == 0) continue;
        const int a = levels[dst[i]];
        // The pre-stroke level from the clean copy sets a cap: painting never goes above
        // unite[opacity][before] and erasing never goes below erase[opacity][before]. Many stamps
        // in one stroke therefore reach no further than one stamp at this opacity from the
        // starting level.
        const int before = Inside(clean, cx + i, cy) ? levels[clean->Row(cy)[cx + i]] : a;
        // Opacity 255 uses the brush level as it is; otherwise the product table scales it.
        const int scaled = opacity == 255 ? b : tables.product[b][opacity];
        if (mode == kModeErase) {
            const int cap = tables.erase[opacity][before];
            if (a >= cap) dst[i] = toIndex[size_t(std::max<int>(tables.erase[scaled][a], cap))];
        } else {
            const int cap = tables.unite[opacity][before];
            if (a <= cap) dst[i] = toIndex[size_t(std::min<int>(tables.unite[scaled][a], cap))];
        }
    }
}

// With pickUp, copies the frame pixels under the brush shape into the smear buffers, indexed by
// brush coordinates. Later calls swap the buffer with the frame, which lays down the colours
// carried along and picks up those under the brush, so colour is dragged along the stroke. Masked
// pixels are skipped. When recording, the stroke map marks the swapped pixels.
void TZBrush::Smear(int32_t x, int32_t y, bool record, bool pickUp, bool alphaLinked) {
    if (width_ > kSmearSize || height_ > kSmearSize || frames_.empty()) return;
    StampArea area;
    if (!ClipStamp(x, y, area)) return;
    const TStampSource source = GetStampSource();
    TFrame& frame = *target_.frame;
    TFrame* alpha = alphaLinked && !target_.alphaLayer ? target_.alpha : nullptr;
    std::vector<uint8_t> mask(static_cast<size_t>(area.columns)), stroke(static_cast<size_t>(area.columns));
    for (int32_t r = 0; r < area.rows; ++r) {
        const int32_t cy = area.y + r, by = area.by + r;
        const uint8_t* src = source.frame->Row(by) + area.bx;
        const uint8_t* srcAlpha = source.alpha ? source.alpha->Row(by) + area.bx : nullptr;
        uint8_t* dst = frame.Row(cy) + area.x;
        uint8_t* dstAlpha = alpha && cy < alpha->Height() ? alpha->Row(cy) + area.x : nullptr;
        if (!pickUp && target_.mask) target_.mask->ReadLine(area.x, cy, area.columns, mask.data());
        if (record && !pickUp && target_.strokeMap)
            target_.strokeMap->ReadLine(area.x, cy, area.columns, stroke.data());
        for (int32_t i = 0; i < area.columns; ++i) {
            const bool shape =
                srcAlpha ? srcAlpha[i] != source.alphaTransparent : src[i] != source.transparent;
            if (!shape) continue;
            // The buffer is kSmearSize wide, so brush row 2, column 5 is cell 2 * kSmearSize + 5.
            // Stamp only calls this for brushes that fit.
            const size_t cell = size_t(by) * kSmearSize + size_t(area.bx + i);
            // The alpha frame may be narrower than the colour frame, so each column is checked
            // against its own width.
            const bool alphaHere = dstAlpha && area.x + i < alpha->Width();
            if (pickUp) {
                smearColour_[cell] = dst[i];
                if (alphaHere) smearAlpha_[cell] = dstAlpha[i];
                continue;
            }
            if (target_.mask && !mask[size_t(i)]) continue;
            std::swap(smearColour_[cell], dst[i]);
            if (alphaHere) std::swap(smearAlpha_[cell], dstAlpha[i]);
            stroke[size_t(i)] = 1;
        }
        if (record && !pickUp && target_.strokeMap)
            target_.strokeMap->WriteLine(area.x, cy, area.columns, stroke.data());
    }
}

// Replaces each shape pixel with the palette entry nearest the mean of itself and its four
// neighbours: reds of 100, 100, 100, 50 and 150 give 100. Reads come from the frame being written,
// so pixels blended earlier in the same pass feed into later ones. Alpha is averaged the same way
// only when its size matches the frame.
void TZBrush::BlendPass(const StampArea& area, const TStampSource& source) {
    TFrame& frame = *target_.frame;
    const int32_t fw = frame.Width(), fh = frame.Height();
    const TPaletteEntries& e = frame.Palette();
    TFrame* alpha = target_.alphaLinked && !target_.alphaLayer ? target_.alpha : nullptr;
    if (alpha && (alpha->Width() != fw || alpha->Height() != fh)) alpha = nullptr;
    for (int32_t r = 0; r < area.rows; ++r) {
        const int32_t cy = area.y + r;
        // Border rows and columns are skipped because they lack a neighbour on one side.
        if (cy <= 0 || cy >= fh - 1) continue;
        const uint8_t* src = source.frame->Row(area.by + r) + area.bx;
        const uint8_t* srcAlpha = source.alpha ? source.alpha->Row(area.by + r) + area.bx : nullptr;
        for (int32_t i = 0; i < area.columns; ++i) {
            const int32_t cx = area.x + i;
            if (cx <= 0 || cx >= fw - 1) continue;
            const bool shape =
                srcAlpha ? srcAlpha[i] != source.alphaTransparent : src[i] != source.transparent;
            if (!shape || (target_.mask && !target_.mask->GetBit(cx, cy))) continue;
            const uint8_t around[5] = {frame.Row(cy)[cx], frame.Row(cy)[cx - 1], frame.Row(cy)[cx + 1],
                                       frame.Row(cy - 1)[cx], frame.Row(cy + 1)[cx]};
            int sr = 0, sg = 0, sb = 0;
            for (uint8_t p : around) {
                sr += e[p].red;
                sg += e[p].green;
                sb += e[p].blue;
            }
            frame.Row(cy)[cx] = uint8_t(NearestEntry(e, sr / 5, sg / 5, sb / 5));
            if (alpha) {
                const auto& levels = alpha->AlphaLevels();
                const int sum = levels[alpha->Row(cy)[cx]] + levels[alpha->Row(cy)[cx - 1]] +
                                levels[alpha->Row(cy)[cx + 1]] + levels[alpha->Row(cy - 1)[cx]] +
                                levels[alpha->Row(cy + 1)[cx]];
                alpha->Row(cy)[cx] = alpha->LevelToIndex()[size_t(sum / 5)];
            }
        }
    }
}

// Stamps the same position on FrameCount() frames in turn, starting at the current frame and
// wrapping after the last: with 5 frames, starting at 4 gives 4, 5, 1 and so on. All the frames
// form one undo step. It stops at the first failure, then restores the current frame, the working
// copy, the target and the brush's frame.
TDrawStatus TZBrush::StampOnFrames(TProject& project, int32_t x, int32_t y, bool right, bool record,
                                   int mode) {
    const int count = FrameCount();
    const int startFrame = project.CurrentFrame();
    const int startBrush = currentFrame_;
    const TPaintTarget saved = target_;
    TUndo* undo = project.Undo();
    if (undo) undo->BeginMultiBitmap();
    const bool alphaLayers = project.AlphaEnabled();
    // The undo area is the stamp rectangle cut to the picture, so a stamp hanging off an edge
    // records only real pixels.
    const TRectangle rect =
        Intersect(MakeRect(x, y, width_, height_), MakeRect(0, 0, project.Width(), project.Height()));
    TDrawStatus status = TDrawStatus::Done;
    int frame = startFrame;
    int done = 0;
    for (int k = 0; k < count && status == TDrawStatus::Done; ++k) {
        project.SetCurrentFrame(frame);
        if (!project.TakeWorkingCopy(true)) {
            status = TDrawStatus::NoMemory;
            break;
        }
        // The area is recorded before it is painted.
        if (undo && HasArea(rect))
            undo->AddMultiBitmap(frame, rect, alphaLayers ? kBothLayerBits : kColourLayerBit, 1);
        // The target is rebuilt for each frame because the frame, clean copy and spare frames
        // differ, while the stroke-level settings are carried over from the saved target.
        target_ = PaintTargetFor(project, saved.strokeMap, saved.palette, saved.alphaLinked,
                                 saved.fixedBackground, saved.fixedBackgroundAlpha);
        // A mask is used only if the stroke began with one, and it is fetched again for each
        // frame.
        target_.mask = saved.mask ? project.GetMask() : nullptr;
        BeginStroke(mode, right);
        // Each frame is stamped as the first stamp of a stroke, so Smear picks up and Shade counts
        // as moved.
        lastStampX = -1;
        status = Stamp(x, y, right, record, mode);
        if (status != TDrawStatus::Done) break;
        ++done;
        AdvancePlayback();
        services().progress->SetPercent(int((k + 1) * 100 / count));
        // Frame numbers start at 1, so frame % FrameCount() + 1 goes from the last frame back to
        // 1.
        frame = frame % project.FrameCount() + 1;
    }
    services().progress->SetPercent(0);
    // A failure on the first frame changed nothing: no step is left.
    if (undo && done == 0)
        undo->CancelMultiBitmap();
    else if (undo)
        undo->EndMultiBitmap();
    project.SetCurrentFrame(startFrame);
    // A working copy is taken again only when the stroke had a clean copy before.
    project.TakeWorkingCopy(saved.clean != nullptr);
    target_ = PaintTargetFor(project, saved.strokeMap, saved.palette, saved.alphaLinked,
                             saved.fixedBackground, saved.fixedBackgroundAlpha);
    // The brush's own animation frame is put back to what it was before the loop.
    currentFrame_ = startBrush;
    // The project is marked modified only when at least one frame was painted.
    if (done > 0) project.SetModified(true);
    return status;
}

} // namespace quillet
