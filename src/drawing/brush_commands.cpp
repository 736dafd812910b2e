/*
 * Carries out the Brush menu's commands on a TZBrush. Each fallible transformation runs inside
 * Report, so a failure shows the memory warning only when the size check has not already refused.
 * Remake chooses how a resize is done from the brush kind: shape brushes are rebuilt and image
 * brushes are resampled. Halve, Double and Increase/Decrease go through Remake, while rotation,
 * shear, bend, outline and shrink call the brush directly inside Report.
 */
#include "drawing/brush_commands.h"

#include "base/numeric.h"
#include "base/services.h"
#include "base/texts.h"

#include <algorithm>

namespace quillet {

namespace {

// Runs a transformation and shows the memory warning when it failed unless the size check already spoke.
template <class F> bool Report(F&& transformation) {
    // The first call clears any refusal left over from an earlier command, so the call after the
    // transformation sees only a refusal raised by this one.
    TakeBrushSizeRefusal();
    const bool ok = transformation();
    if (!ok && !TakeBrushSizeRefusal())
        services().messages->Show(MessageKind::Warning, Text("STRING_CONST.0016"), Text("STRING_CONST.000B"));
    return ok;
}

bool Remake(TZBrush& brush, int64_t width, int64_t height) {
    // The check is made on the 64-bit values, so a doubled 32767 (65534) is refused before the
    // narrowing casts below.
    if (!TZBrush::CheckSize(width, height)) return false;
    switch (brush.Kind()) {
    case kBrushRectangle:
        return brush.MakeRectangleBrush(int32_t(width), int32_t(height));
    case kBrushEllipse:
        return brush.MakeEllipseBrush(int32_t(width), int32_t(height));
    default:
        return brush.Resample(int32_t(width), int32_t(height));
    }
}

} // namespace

bool HalveBrush(TZBrush& brush, int axis) {
    const int32_t w = brush.Width(), h = brush.Height();
    const int32_t nw = axis & kAxisX ? w / 2 : w, nh = axis & kAxisY ? h / 2 : h;
    // For example, a width of 3 halves to 1, so the brush is left unchanged and true comes back
    // with no warning. For kAxisXY, either dimension reaching 1 stops both.
    if (((axis & kAxisX) && w / 2 <= 1) || ((axis & kAxisY) && h / 2 <= 1)) return true;
    return Report([&] { return Remake(brush, nw, nh); });
}

bool DoubleBrush(TZBrush& brush, int axis) {
    const int64_t w = brush.Width(), h = brush.Height();
    return Report([&] { return Remake(brush, axis & kAxisX ? 2 * w : w, axis & kAxisY ? 2 * h : h); });
}

TPoint SteppedBrushSize(int32_t width, int32_t height, int percent, bool increase) {
    const int64_t longer = height < width ? width : height;
    double f = increase ? 1 + percent / 100.0 : 1 - percent / 100.0;
    // When the step would not move the longer side by a whole pixel, the factor is forced to move
    // it by exactly one. For a longer side of 10 at 5%, trunc(10.5) is 10, so f becomes 11/10.
    if (std::abs(Trunc(f * double(longer)) - longer) < 1)
        f = increase ? double(longer + 1) / double(longer) : double(longer - 1) / double(longer);
    int64_t w, h;
    if (increase) {
        // Increase rounds to nearest, and decrease truncates. For example, width 7 with f 0.9
        // gives trunc(6.3) = 6.
        w = Trunc(width * f + 0.5);
        h = Trunc(height * f + 0.5);
    } else {
        w = Trunc(width * f);
        h = Trunc(height * f);
    }
    // The clamp to 1..2^30 keeps the int32 cast from wrapping, and Remake's CheckSize then refuses
    // anything over 32767.
    auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 1, int64_t(1) << 30)); };
    return {fit(w), fit(h)};
}

bool StepBrushSize(TZBrush& brush, int percent, bool increase) {
    const TPoint size = SteppedBrushSize(brush.Width(), brush.Height(), percent, increase);
    const uint8_t kind = brush.Kind();
    if (kind == kBrushEllipse) {
        // Ellipses keep odd sizes: the next odd size up, or down.
        // MakeEllipseBrush turns the even sizes passed here into the odd one above.
        const int32_t w = increase ? (size.x + 1) & ~1 : std::max(1, size.x - 1);
        const int32_t h = increase ? (size.y + 1) & ~1 : std::max(1, size.y - 1);
        return Report([&] { return brush.MakeEllipseBrush(w, h); });
    }
    return Report([&] {
        if (!Remake(brush, size.x, size.y)) return false;
        // This is reapplied after the resize so a brush that was single-colour comes out
        // single-colour again.
        if (kind == kBrushSingleColour) brush.MakeSingleColor();
        return true;
    });
}

bool RotateBrush(TZBrush& brush, bool antialias, double degrees) {
    return Report([&] { return brush.Rotate(antialias, degrees); });
}

bool RotateBrush90(TZBrush& brush, bool clockwise) {
    // Positive degrees turn counter-clockwise, so clockwise passes -90.
    return RotateBrush(brush, false, clockwise ? -90 : 90);
}

void RotateBrush180(TZBrush& brush) {
    // Flipping the rows and then reversing every row turns the brush by 180 degrees without
    // resampling, so no Report is involved.
    brush.Mirror(0);
    brush.Mirror(1);
}

bool ResampleBrush(TZBrush& brush, int32_t width, int32_t height) {
    return Report([&] { return brush.Resample(width, height); });
}
bool ShearBrush(TZBrush& brush, int direction, int32_t offset) {
    return Report([&] { return brush.Shear(direction, offset); });
}
bool BendBrush(TZBrush& brush, int direction, int32_t pivot, int32_t amplitude) {
    return Report([&] { return brush.Bend(direction, pivot, amplitude); });
}
bool OutlineBrush(TZBrush& brush, int colour, bool invert) {
    return Report([&] { return invert ? brush.OutlineInvert(colour) : brush.Outline(colour); });
}
bool ShrinkBrush(TZBrush& brush) {
    return Report([&] { return brush.Shrink(); });
}

void RemoveBrushAlpha(TZBrush& brush) {
    // A brush without alpha is left alone and no message is shown.
    if (!brush.HasAlpha()) return;
    brush.SetAlpha(false, brush.AlphaBits());
    services().messages->Show(MessageKind::Information, Text("STRING_CONST.brush.info.alphaRemoved"));
}

void SetBrushPlayback(TZBrush& brush, int mode) {
    // An out-of-range mode is clamped to the nearest playback mode.
    brush.playbackMode = std::clamp(mode, int(kPlayBackward), int(kPlayPingPong));
}

} // namespace quillet
