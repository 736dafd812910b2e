// Paint-mode codes, the settings the modes read, the filter kernels of the Mode menu and the list the
// shell builds that menu from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

// Mode codes. kModeBackground is internal: the right button turns Paint, Halftone, Color Cycle and
// Paint single color into it.
enum : int {
    kModePaint = 0,
    kModeHalftone = 1,
    kModeFormula = 2,
    kModeErase = 3,
    kModeBackground = 4,
    kModeBrightness = 5,
    kModeTranslucent = 6,
    kModeColorCycle = 7,
    kModeTint = 8,
    kModeHue = 9,
    kModeSaturation = 10,
    kModeDifference = 11,
    kModeFilter = 12,
    kModeGray = 13,
    kModeRubThrough = 14,
    kModeSingleColor = 15,
    kModeInvert = 16,
    kModeShade = 17,
    kModeMultiShade = 18,
    kModeReplace = 19,
    kModeSmear = 20,
    kModeBlend = 21,
    kModeSelection = 22,
    kModeCount = 23,
};

// True for the modes that change a pixel at most once per stroke (they keep the stroke map themselves).
bool IsOncePerStrokeMode(int mode);

// Process-wide settings of the paint modes, edited in the Paint Mode Settings window.
struct TPaintModeSettings {
    static constexpr int kDitherSlots = 10;
    int brightenPercent = 25;    // 0..100
    int translucentPercent = 63; // 0..100
    int saturationPercent = -10; // -100..100
    int huePercent = 10;         // -100..100
    bool dither = false;
    bool ditherInverse = false;
    std::array<int, kDitherSlots> ditherSlots{128, 32, 64, 96, 128, 160, 192, 224, 240, 256}; // 0..256 each
    int selectedSlot = 0;                                                                     // 0..9
    // The toolbox's anti-aliasing switch: strokes then keep the stroke map for the end-of-stroke pass.
    bool antialias = false;

    int DitherLevel() const;
    // Brings every value into its range (after reading settings from outside).
    void Clamp();
};

TPaintModeSettings& PaintModeSettings();

// Increase / Decrease Paint Mode Value: moves the value the mode is steered by one step (step +1 or -1)
// within its range. False for modes without such a value.
bool StepPaintModeValue(TPaintModeSettings& settings, int mode, int step);

// A 3 x 3 convolution with divisor and bias, rows y-1, y, y+1.
struct TFilterKernel {
    std::array<double, 9> weights{};
    double divisor = 1;
    double bias = 0;
};

enum : int {
    kFilterHighPass = 0,
    kFilterSoften,
    kFilterSoftenMore,
    kFilterLightEdgesSE,
    kFilterLightEdgesNW,
    kFilterEmbossI,
    kFilterEmbossII,
    kFilterCount,
};

const TFilterKernel& FilterKernel(int filter);

// One entry of the Mode menu. `code` is the mode the item selects; filter items select kModeFilter and
// name their kernel. Disabled items are listed but cannot be chosen yet.
struct TPaintModeItem {
    int code = kModePaint;
    int filter = -1;
    // The menu item's name, under which its shortcut key is stored: never renamed.
    std::string menuItem;
    std::string captionKey; // text-table key of the caption
    std::string hintKey;    // text-table key of the menu hint
    bool enabled = true;
};

// Every paint mode the Mode menu offers, in the menu's order; each (code, filter) pair once.
const std::vector<TPaintModeItem>& PaintModeList();

// The item selecting the mode (and for kModeFilter the filter); null when the menu has none.
const TPaintModeItem* PaintModeItem(int mode, int filter);

// The caption the main window shows for a mode (with " / Dither" appended while dithering is on).
std::string PaintModeLabel(int mode, int filter, bool dither);

} // namespace quillet
