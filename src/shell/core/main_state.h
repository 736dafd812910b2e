// Small pieces of main-window state kept apart from the widgets so tests drive them directly:
// the drawing colour pairs, mouse-wheel actions, "Hide/Display Windows" and menu enabling.
#pragma once

#include <array>
#include <map>
#include <string>

namespace quillet {

// Foreground and background values: palette indices (colour pair) or alpha levels (alpha pair).
struct ColourPair {
    int foreground = 0;
    int background = 0;
};

class ColourPairs {
public:
    // The colour pair starts as the indices nearest to white and to black.
    void Reset(int whiteIndex, int blackIndex);
    // Called when the first project with an alpha layer is created.
    void InitAlpha(int alphaBits);
    bool alphaInitialised() const { return alphaInitialised_; }
    // The pair in use: the alpha pair while the alpha layer is edited.
    ColourPair& InUse(bool editingAlpha) { return editingAlpha ? alpha_ : colour_; }
    const ColourPair& Colour() const { return colour_; }
    const ColourPair& Alpha() const { return alpha_; }
    void Flip(bool editingAlpha);
    // "Select next/previous Color" and the wheel: moves the foreground index, wrapping at 0 and 255.
    void StepForeground(int steps);
    void ResetColours() { colour_ = {white_, black_}; }

private:
    ColourPair colour_{255, 0};
    ColourPair alpha_{255, 0};
    int white_ = 255;
    int black_ = 0;
    bool alphaInitialised_ = false;
};

enum class WheelOption { Zoom = 0, SwitchColor = 1, BrushSize = 2, SwitchFrame = 3, SwitchAnimBrushFrame = 4 };

// Wheel steps of a delta (120 per notch), from the signed 16-bit delta as the wheel reports it.
int WheelSteps(int delta);
// The frame after moving `steps` from `current` in 1..count (clamped, as the scroll bar does).
int StepFrame(int current, int count, int steps);

// Where wheel zooming anchors: the canvas point is found again only when the pointer moved more than
// 2 screen pixels since the last wheel event, so a run of notches zooms around one point.
class WheelAnchor {
public:
    // True when the anchor must be found again for the pointer now at (x, y) (screen pixels).
    bool NeedsUpdate(int x, int y);
    void Forget() { known_ = false; }

private:
    bool known_ = false;
    int x_ = 0, y_ = 0;
};

// The six window groups "Hide/Display Windows" toggles, in this order.
enum HideGroup { kHideAnimation, kHideToolbox, kHidePalette, kHideBrushes, kHideInfo, kHideControl, kHideGroups };

class HideDisplayState {
public:
    // Enters or leaves the hidden state. `visible` is the current visibility of each group, `hideWhich`
    // the preferences that select the groups to hide; returns the visibilities to apply.
    std::array<bool, kHideGroups> Toggle(const std::array<bool, kHideGroups>& visible,
                                         const std::array<bool, kHideGroups>& hideWhich);
    bool hidden() const { return hidden_; }

private:
    bool hidden_ = false;
    std::array<bool, kHideGroups> saved_{};
    std::array<bool, kHideGroups> hiddenByUs_{};
};

struct EnablingInput {
    bool hasProject = false;
    bool modalRunning = false;
    int externalTools = 0;
    int frameCount = 0;
    bool idle = true;
};

// Enabled state by item or menu name for the project-dependent parts of the menu bar and the windows
// ("Toolbox", "BrushContainer", "PaletteEditor", "InfoPanel", "ControlPanel", "Tabs", "AnimationControls").
std::map<std::string, bool> ComputeEnabling(const EnablingInput& in);

struct WindowRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

// First-run places, relative to the main window's client area of width w and height h.
struct DefaultLayout {
    WindowRect toolbox, animation, brushes, palette, magnify;
};
DefaultLayout ComputeDefaultLayout(int w, int h, int infoHeight, int controlHeight, int statusHeight,
                                   int toolboxWidth, int toolboxHeight);

// A window whose top (left) is above (left of) the desktop or within 64 pixels of its far edge is
// centred on the main window along that axis.
WindowRect PullOnScreen(WindowRect r, int desktopWidth, int desktopHeight, int mainCentreX, int mainCentreY);

} // namespace quillet
