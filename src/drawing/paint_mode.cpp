#include "drawing/paint_mode.h"

#include "base/texts.h"

#include <algorithm>

namespace quillet {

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

int TPaintModeSettings::DitherLevel() const {
    return std::clamp(ditherSlots[size_t(std::clamp(selectedSlot, 0, kDitherSlots - 1))], 0, 256);
}

void TPaintModeSettings::Clamp() {
    brightenPercent = std::clamp(brightenPercent, 0, 100);
    translucentPercent = std::clamp(translucentPercent, 0, 100);
    saturationPercent = std::clamp(saturationPercent, -100, 100);
    huePercent = std::clamp(huePercent, -100, 100);
    for (int& level : ditherSlots)
        level = std::clamp(level, 0, 256);
    selectedSlot = std::clamp(selectedSlot, 0, kDitherSlots - 1);
}

TPaintModeSettings& PaintModeSettings() {
    static TPaintModeSettings settings;
    return settings;
}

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

TPaintModeItem Item(int code, const char* name, bool enabled = true) {
    const std::string key = name;
    return {code, -1, "STRING_CONST.paintMode.caption." + key, "STRING_CONST.paintMode.hint." + key, enabled};
}

TPaintModeItem Filter(int filter, const char* name) {
    const std::string key = name;
    return {kModeFilter, filter, "STRING_CONST.paintMode.caption." + key,
            "STRING_CONST.paintMode.hint.filter", true};
}

} // namespace

const std::vector<TPaintModeItem>& PaintModeList() {
    // Formula joins once formulas can be evaluated; until then it is shown greyed.
    static const std::vector<TPaintModeItem> items{
        Item(kModePaint, "paint"),
        Item(kModeSingleColor, "singleColor"),
        Item(kModeReplace, "replace"),
        Item(kModeHalftone, "halftone"),
        Item(kModeErase, "erase"),
        Item(kModeBrightness, "brightness"),
        Item(kModeTranslucent, "translucent"),
        Item(kModeColorCycle, "colorCycle"),
        Item(kModeTint, "tint"),
        Item(kModeHue, "hue"),
        Item(kModeSaturation, "saturation"),
        Item(kModeDifference, "difference"),
        Item(kModeGray, "gray"),
        Item(kModeInvert, "invert"),
        Item(kModeShade, "shade"),
        Item(kModeMultiShade, "multiShade"),
        Item(kModeRubThrough, "rubThrough"),
        Item(kModeSmear, "smear"),
        Item(kModeBlend, "blend"),
        Item(kModeSelection, "selection"),
        Item(kModeFormula, "formula", false),
        Filter(kFilterHighPass, "highPass"),
        Filter(kFilterSoften, "soften"),
        Filter(kFilterSoftenMore, "softenMore"),
        Filter(kFilterLightEdgesSE, "lightEdgesSE"),
        Filter(kFilterLightEdgesNW, "lightEdgesNW"),
        Filter(kFilterEmbossI, "embossI"),
        Filter(kFilterEmbossII, "embossII"),
    };
    return items;
}

std::string PaintModeLabel(int mode, int filter, bool dither) {
    std::string label;
    for (const TPaintModeItem& item : PaintModeList())
        if (item.code == mode && (mode != kModeFilter || item.filter == filter)) {
            label = Text(item.captionKey);
            break;
        }
    if (dither) label += " / " + Text("STRING_CONST.paintMode.caption.dither");
    return label;
}

} // namespace quillet
