/*
 * Holds the main window's small state objects and pure calculations, each working only on its
 * arguments or its own fields. ColourPairs keeps the colour and alpha pairs plus the white and
 * black indices ResetColours returns to. WheelAnchor and HideDisplayState remember just enough
 * between calls to decide the next one. ComputeEnabling, ComputeDefaultLayout and PullOnScreen
 * derive menu states and window rectangles from numbers the shell passes in.
 */
#include "shell/core/main_state.h"

#include "base/numeric.h"
#include "shell/core/commands.h"
#include "shell/core/waiting_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quillet {

void ColourPairs::Reset(int whiteIndex, int blackIndex) {
    // Kept so ResetColours can rebuild the pair later without being told the indices again.
    white_ = whiteIndex;
    black_ = blackIndex;
    colour_ = {white_, black_};
}

void ColourPairs::InitAlpha(int alphaBits) {
    // Only the first call acts, so later projects keep whatever the alpha pair holds by then.
    if (alphaInitialised_) return;
    alphaBits = std::clamp(alphaBits, 1, 8);
    // The foreground is the highest level for the clamped bit count: 8 bits give 255, 1 bit gives
    // 1.
    alpha_ = {(1 << alphaBits) - 1, 0};
    alphaInitialised_ = true;
}

void ColourPairs::Flip(bool editingAlpha) {
    ColourPair& p = InUse(editingAlpha);
    std::swap(p.foreground, p.background);
}

void ColourPairs::StepForeground(int steps) {
    // Widened to 64 bits before the modulo so large steps cannot overflow; 255 plus 1 gives 0.
    colour_.foreground = int(PositiveMod(int64_t(colour_.foreground) + steps, 256));
}

// Only the low 16 bits count, read as signed: 65416 becomes -120, one step back; division
// truncates, so a partial notch of 60 gives 0.
int WheelSteps(int delta) { return int(int16_t(uint16_t(delta))) / 120; }

int StepFrame(int current, int count, int steps) {
    if (count < 1) return current;
    // Summed in 64 bits, then clamped: current 5, count 6 and 3 steps give 6.
    return int(std::clamp<int64_t>(int64_t(current) + steps, 1, count));
}

bool WheelAnchor::NeedsUpdate(int x, int y) {
    // The first call after construction or Forget always reports a move; a shift of exactly 2
    // pixels does not.
    const bool moved = !known_ || std::abs(int64_t(x) - x_) > 2 || std::abs(int64_t(y) - y_) > 2;
    known_ = true;
    // Stored on every call, so the threshold compares with the previous event, not with where the
    // anchor was last found.
    x_ = x;
    y_ = y;
    return moved;
}

std::array<bool, kHideGroups> HideDisplayState::Toggle(const std::array<bool, kHideGroups>& visible,
                                                       const std::array<bool, kHideGroups>& hideWhich) {
    std::array<bool, kHideGroups> result = visible;
    if (!hidden_) {
        saved_ = visible;
        for (int i = 0; i < kHideGroups; ++i) {
            // Groups not selected keep the visibility passed in, both on entering and on leaving.
            hiddenByUs_[size_t(i)] = hideWhich[size_t(i)];
            if (hideWhich[size_t(i)]) result[size_t(i)] = false;
        }
    } else {
        // Only what this state hid comes back, and only if it was visible before.
        for (int i = 0; i < kHideGroups; ++i)
            if (hiddenByUs_[size_t(i)] && saved_[size_t(i)]) result[size_t(i)] = true;
    }
    hidden_ = !hidden_;
    return result;
}

std::map<std::string, bool> ComputeEnabling(const EnablingInput& in) {
    std::map<std::string, bool> e;
    const bool project = in.hasProject;
    // Later assignments override earlier ones, so the block order matters: project dependence
    // first, then playback, then the waiting commands, then a running modal dialog.
    for (const char* name :
         {cmd::miProjectSettings, cmd::miSaveProject, cmd::miSaveProjectas, cmd::miSaveModifiedProjects,
          cmd::miCloseProject, cmd::miSaveImage, cmd::SaveImage1, cmd::SaveAnimation3, cmd::SaveAnimation2,
          cmd::P1, cmd::MergeAnimation1, cmd::SaveAnimationassingleImages1, cmd::miImportImage,
          cmd::miAppendImage})
        e[name] = project;
    for (const char* name :
         {cmd::menuEdit, cmd::Brush1, cmd::Mode1, cmd::Frame1, cmd::Animation3, cmd::Palette1, cmd::Options1,
          cmd::menuProcessing, cmd::menuMask, cmd::miLayers, cmd::miTileMapping, cmd::Shortcuts1, "InfoPanel",
          "ControlPanel", "Toolbox", "BrushContainer", "PaletteEditor"})
        e[name] = project;
    e[cmd::PluginsMenu] = project && in.externalTools > 0;
    e[cmd::File1] = true;
    e["Tabs"] = true;
    // Playing needs at least two frames.
    e["AnimationControls"] = project && in.frameCount >= 2;
    for (const char* name :
         {cmd::Play1, cmd::PlayBackward1, cmd::PingPong1, cmd::LoopForward1, cmd::LoopBackward1})
        e[name] = project && in.frameCount >= 2;
    // While something plays, the commands that would change the project wait; File (Exit), Options
    // (views), Animation (Stop) and the play buttons stay.
    if (!in.idle)
        for (const char* name : {cmd::menuEdit, cmd::Brush1, cmd::Mode1, cmd::Frame1, cmd::Palette1,
                                 cmd::menuProcessing, cmd::menuMask, cmd::miLayers, cmd::miTileMapping,
                                 cmd::PluginsMenu, "Toolbox", "BrushContainer", "PaletteEditor"})
            e[name] = false;
    // The waiting commands are disabled in every state.
    for (const char* name : kWaitingCommands)
        e[name] = false;
    if (in.modalRunning)
        for (const char* name : {cmd::File1, cmd::menuEdit, cmd::Brush1, cmd::Mode1, cmd::Frame1,
                                 cmd::Animation3, cmd::Palette1, cmd::PluginsMenu, cmd::miTileMapping,
                                 cmd::menuMask, "Toolbox", "Tabs", "ControlPanel", "AnimationControls"})
            e[name] = false;
    return e;
}

DefaultLayout ComputeDefaultLayout(int w, int h, int infoHeight, int controlHeight, int statusHeight,
                                   int toolboxWidth, int toolboxHeight) {
    DefaultLayout d;
    const int usable = std::max(0, h - (infoHeight + controlHeight + statusHeight) - 4);
    const int column = std::max(0, (w - 4) / 5);
    const int columnLeft = w - column - 2;
    // The animation and brush windows share what is left above the palette's 250 pixels: w 1004, h
    // 800 and panel heights 50, 40 and 20 give usable 686, a column of 200 at left 802 and stacked
    // 218, so the palette ends at 686.
    const int stacked = std::max(0, (usable - 250) / 2);
    d.toolbox = {2, infoHeight + 2, toolboxWidth, toolboxHeight};
    d.animation = {columnLeft, 0, column, stacked};
    d.brushes = {columnLeft, stacked, column, stacked};
    d.palette = {columnLeft, 2 * stacked, column, 250};
    const int magnifyLeft = toolboxWidth;
    // The width fills the gap between the toolbox's left margin plus its width and the right
    // column with its 2-pixel margin.
    d.magnify = {magnifyLeft, 0, std::max(0, w - column - 2 - d.toolbox.left - toolboxWidth), usable};
    return d;
}

WindowRect PullOnScreen(WindowRect r, int desktopWidth, int desktopHeight, int mainCentreX, int mainCentreY) {
    // Each axis is checked on its own: on a 1080-pixel desktop a top of 1020 is re-centred, while
    // a top of 1016 stays.
    if (r.top < 0 || r.top > desktopHeight - 64) r.top = mainCentreY - r.height / 2;
    if (r.left < 0 || r.left > desktopWidth - 64) r.left = mainCentreX - r.width / 2;
    return r;
}

} // namespace quillet
