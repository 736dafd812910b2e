/*
 * Implements the paint-mode helpers: which modes keep their own stroke map, clamping and stepping
 * of the process-wide settings, the 3 x 3 filter kernels, and the Mode menu list with its lookups.
 * The settings are a function-local static created on first use. The formula pointer is a plain
 * global that SetPaintFormula writes and PaintFormula reads back. The menu list is built once and
 * never changed, so pointers returned by PaintModeItem stay valid for the whole run.
 * PaintModeLabel turns an item's caption key into text through Text and may append the dither
 * caption.
 */
#include "drawing/paint_mode.h"

#include "base/texts.h"
#include "drawing/formula_host.h"

#include <algorithm>

namespace quillet {

// Only the eleven listed codes give true. Paint, Halftone, Erase, Background, Color Cycle,
// Rub-through, Single color, Shade, Replace, Smear, Blend and Selection all fall to default and
// give false.
bool IsOncePerStrokeMode(int mode) {
    switch (mode) {
    case kModeFormula:
    case kModeBrightness:
    case kModeTranslucent:
    case kModeTint:
    case kModeHue:
    case kModeSaturation:
    case kModeDifference:
    case kModeFilter:
    case kModeGray:
    case kModeInvert:
    case kModeMultiShade:
        return true;
    default:
        return false;
    }
}

// Both the slot index and the stored level are clamped here, so values read before Clamp() still
// give a valid index and a level in 0..256. For example, selectedSlot 12 reads slot 9, which holds
// 256 by default.
int TPaintModeSettings::DitherLevel() const {
    return std::clamp(ditherSlots[size_t(std::clamp(selectedSlot, 0, kDitherSlots - 1))], 0, 256);
}

// Saturation and hue accept negative values because they shift in both directions, while
// brightening and translucency only run from 0 to 100.
void TPaintModeSettings::Clamp() {
    brightenPercent = std::clamp(brightenPercent, 0, 100);
    translucentPercent = std::clamp(translucentPercent, 0, 100);
    saturationPercent = std::clamp(saturationPercent, -100, 100);
    huePercent = std::clamp(huePercent, -100, 100);
    for (int& level : ditherSlots)
        level = std::clamp(level, 0, 256);
    selectedSlot = std::clamp(selectedSlot, 0, kDitherSlots - 1);
}

namespace {
IPixelFormula* gPaintFormula = nullptr;
} // namespace

// Stores the pointer without taking ownership, so the formula must outlive its use. Passing null
// makes PaintFormula return null.
void SetPaintFormula(IPixelFormula* formula) {
    gPaintFormula = formula;
}

IPixelFormula* PaintFormula() {
    return gPaintFormula;
}

TPaintModeSettings& PaintModeSettings() {
    static TPaintModeSettings settings;
    return settings;
}

// The step is added first and the sum is then clamped, so a value at its bound stays there. For
// example, brightenPercent 100 with step +1 stays 100. Halftone moves the selected dither slot,
// not the slot's level. Any other mode returns false and leaves the settings untouched.
bool StepPaintModeValue(TPaintModeSettings& settings, int mode, int step) {
    switch (mode) {
    case kModeHalftone:
        settings.selectedSlot =
            std::clamp(settings.selectedSlot + step, 0, TPaintModeSettings::kDitherSlots - 1);
        return true;
    case kModeBrightness:
        settings.brightenPercent = std::clamp(settings.brightenPercent + step, 0, 100);
        return true;
    case kModeTranslucent:
        settings.translucentPercent = std::clamp(settings.translucentPercent + step, 0, 100);
        return true;
    case kModeHue:
        settings.huePercent = std::clamp(settings.huePercent + step, -100, 100);
        return true;
    case kModeSaturation:
        settings.saturationPercent = std::clamp(settings.saturationPercent + step, -100, 100);
        return true;
    default:
        return false;
    }
}

// The index is clamped, so -3 yields the high-pass kernel and 99 yields Emboss II. Soften divides
// by its weight sum (5, and 9 for Soften More), so flat areas keep their value. The light-edge
// weights sum to 0. The emboss rows reuse them with bias 128, which turns flat areas mid-grey.
const TFilterKernel& FilterKernel(int filter) {
    static const std::array<TFilterKernel, kFilterCount> kernels{{
        {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0},
        {{0, 1, 0, 1, 1, 1, 0, 1, 0}, 5, 0},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},
        {{1, 1, 1, 1, -2, -1, 1, -1, -1}, 1, 0},
        {{-1, -1, 1, -1, -2, 1, 1, 1, 1}, 1, 0},
        {{1, 1, 1, 1, -2, -1, 1, -1, -1}, 1, 128},
        {{-1, -1, 1, -1, -2, 1, 1, 1, 1}, 1, 128},
    }};
    return kernels[size_t(std::clamp(filter, 0, kFilterCount - 1))];
}

namespace {

// Builds both text keys from the name; for example "hue" gives
// "STRING_CONST.paintMode.caption.hue". The filter index is set to -1 because the item is not a
// filter.
TPaintModeItem Item(const char* menuItem, int code, const char* name, bool enabled = true) {
    const std::string key = name;
    return {
        code,   -1, menuItem, "STRING_CONST.paintMode.caption." + key, "STRING_CONST.paintMode.hint." + key,
        enabled};
}

// Every filter item selects kModeFilter with its own kernel index and caption, but all of them
// share the single filter hint key.
TPaintModeItem Filter(const char* menuItem, int filter, const char* name) {
    const std::string key = name;
    return {kModeFilter,
            filter,
            menuItem,
            "STRING_CONST.paintMode.caption." + key,
            "STRING_CONST.paintMode.hint.filter",
            true};
}

} // namespace

const std::vector<TPaintModeItem>& PaintModeList() {
    // The menu item names keep their historical spelling: stored shortcut keys are filed under them.
    static const std::vector<TPaintModeItem> items{
        Item("Paint", kModePaint, "paint"),
        Item("miPaintModeErase", kModeErase, "erase"),
        Item("miPaintModeSelection", kModeSelection, "selection"),
        Item("mipmHalftone", kModeHalftone, "halftone"),
        Item("Brighten", kModeBrightness, "brightness"),
        Item("Colorize", kModeTint, "tint"),
        Item("ShiftHue", kModeHue, "hue"),
        Item("IncDecSaturation", kModeSaturation, "saturation"),
        Item("Invert", kModeInvert, "invert"),
        Item("Difference", kModeDifference, "difference"),
        Item("Translucent", kModeTranslucent, "translucent"),
        Item("Colorcycle", kModeColorCycle, "colorCycle"),
        Item("Gray1", kModeGray, "gray"),
        Item("Rubthrough", kModeRubThrough, "rubThrough"),
        Item("Shade", kModeShade, "shade"),
        Item("mipmMultiShade", kModeMultiShade, "multiShade"),
        Item("Paintsinglecolor", kModeSingleColor, "singleColor"),
        Item("Replace", kModeReplace, "replace"),
        Item("Smear", kModeSmear, "smear"),
        Item("Blend", kModeBlend, "blend"),
        Item("mipmFormula", kModeFormula, "formula"),
        Filter("HighPass1", kFilterHighPass, "highPass"),
        Filter("LowPass1", kFilterSoften, "soften"),
        Filter("Blur1", kFilterSoftenMore, "softenMore"),
        Filter("LightEdgesSE", kFilterLightEdgesSE, "lightEdgesSE"),
        Filter("LightEdgesNW1", kFilterLightEdgesNW, "lightEdgesNW"),
        Filter("Emboss11", kFilterEmbossI, "embossI"),
        Filter("Emboss21", kFilterEmbossII, "embossII"),
    };
    return items;
}

// Scans the list linearly in menu order. The filter is compared only for kModeFilter, so for any
// other mode the filter argument is ignored and the first item with that code is returned.
const TPaintModeItem* PaintModeItem(int mode, int filter) {
    for (const TPaintModeItem& item : PaintModeList())
        if (item.code == mode && (mode != kModeFilter || item.filter == filter)) return &item;
    return nullptr;
}

// A mode with no menu item gives an empty caption. With dithering on, the label then begins with "
// / ".
std::string PaintModeLabel(int mode, int filter, bool dither) {
    std::string label;
    if (const TPaintModeItem* item = PaintModeItem(mode, filter)) label = Text(item->captionKey);
    if (dither) label += " / " + Text("STRING_CONST.paintMode.caption.dither");
    return label;
}

} // namespace quillet
