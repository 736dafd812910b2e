// The Brush and Mode menus in the running editor: the binder of brush_ui does the menu work; this file
// answers what it asks of the main window (the current project, the tools, the drawing colours, the

#include "model/palette.h"
#include "model/project.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/core/workspace.h"
#include "shell/settings_ui/settings.h"
#include <QMainWindow>
// brush slots) and connects the brush items that live in other menus (AnimBrush playback, Colors >
// Remap Brush, Brush to Gradient, Swap > Brush).
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "drawing/framework.h"
#include "drawing/tool_state.h"
#include "model/gradient.h"
#include "model/project.h"
#include "shell/brush_ui/brush_ui.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"

#include <QAction>
#include <QLabel>

#include <functional>
#include <memory>
#include <vector>

namespace quillet {

namespace {

// A stored brush: Brush > Restore brings back the restore slot; the base slot is where keyboard
// resizing starts from.
struct TBrushSlot {
    // Each slot owns its own copies of the brush frames and alpha frames. An empty frame list
    // means nothing is stored yet; Empty tests this and Restore checks it first.
    std::vector<std::unique_ptr<TFrame>> frames, alpha;
    uint8_t transparent = 0;
    uint8_t kind = kBrushMultiColour;

    bool Empty() const { return frames.empty(); }
    // Takes the transparent colour and the kind first, then lets the brush copy its frames into
    // this slot. The result is whatever CopyFrames reports.
    bool Store(const TZBrush& brush) {
        transparent = brush.TransparentColor();
        kind = brush.Kind();
        return brush.CopyFrames(frames, alpha);
    }
};

// Clears the target, then deep-copies each frame through TFrame::CopyFrom. It stops at the first
// copy that fails and returns false, so the target then holds only the frames copied before it.
bool CopyFrameList(const std::vector<std::unique_ptr<TFrame>>& from,
                   std::vector<std::unique_ptr<TFrame>>& to) {
    to.clear();
    for (const auto& frame : from) {
        auto copy = std::make_unique<TFrame>();
        if (!copy->CopyFrom(*frame)) return false;
        to.push_back(std::move(copy));
    }
    return true;
}

// Brush items that hand over to a drawing tool with a second stage of its own.
struct ToolCommand {
    // The command name is matched by RunBrushCommand; state is the tool state it switches to.
    const char* name;
    int state;
};
// RunBrushCommand searches this table in order and uses the first match. For example, cmd::Free1
// sets kToolRotateFree.
constexpr ToolCommand kToolCommands[] = {
    {cmd::Resize1, kToolBrushResize},     {cmd::Setposition1, kToolSetGrip},
    {cmd::Free1, kToolRotateFree},        {cmd::UpDown1, kToolBendHorizontal},
    {cmd::LeftRight1, kToolBendVertical}, {cmd::Horizontal1, kToolShearHorizontal},
    {cmd::Vertical1, kToolShearVertical},
};

} // namespace

// Answers the brush menu binder's questions from the editor wiring. It keeps two brush slots,
// restore_ and base_, which only this host fills.
class TWiringBrushHost final : public IBrushUiHost {
public:
    explicit TWiringBrushHost(TEditorWiring& wiring) : w_(wiring) {}

    TProject* CurrentProject() override { return w_.Current(); }

    // Runs before each brush change made here: in Restore and in the wiring's remap and swap
    // commands. It stops playback, ends pending tool work and erases the brush preview before the
    // brush is touched.
    void BeforeBrushCommand() override {
        w_.StopPlayback();
        w_.tools_->EndPending();
        w_.tools_->EraseBrushPreview();
    }

    // Builds the status text. For example, a 32x16 brush with 3 frames, on frame 2, single colour,
    // with alpha reads "32x16 [2/3] S A". The label is found by object name each time and is
    // skipped if absent.
    void BrushChanged() override {
        const TZBrush& brush = *w_.brush_;
        QString text = QStringLiteral("%1x%2").arg(brush.Width()).arg(brush.Height());
        if (brush.FrameCount() > 1)
            text += QStringLiteral(" [%1/%2]").arg(brush.CurrentFrame()).arg(brush.FrameCount());
        if (brush.Kind() == kBrushSingleColour) text += QStringLiteral(" S");
        if (brush.HasAlpha()) text += QStringLiteral(" A");
        if (auto* label = w_.form_.Window().findChild<QLabel*>(QStringLiteral("lblBrushData")))
            label->setText(text);
        if (w_.magnify_) w_.magnify_->View()->RenderAll();
    }

    // The base slot always takes the current brush; the restore slot only when asked. The remap
    // commands pass false, so Restore still brings back the older restore slot.
    void StoreBrushSlots(bool restoreSlot) override {
        base_.Store(*w_.brush_);
        if (restoreSlot) restore_.Store(*w_.brush_);
    }

    // Only freehand is switched, to dots; every other tool state stays as it is.
    void LargeBrush() override {
        if (w_.tools_->ToolState() == kToolFreehand) w_.tools_->SetToolState(kToolDots);
    }

    void PaintModeChanged(int mode, int filter, const std::string& label) override {
        (void)filter;
        w_.tools_->Settings().mode = mode;
        if (auto* l = w_.form_.Window().findChild<QLabel*>(QStringLiteral("lblPaintMode")))
            l->setText(QString::fromStdString(label));
        // Color Cycle starts every time at the gradient's first colour.
        if (mode == kModeColorCycle)
            if (TProject* project = w_.Current()) {
                // The first index of the selected layer's current gradient becomes both the
                // foreground and the brush colour. The brush keeps its transparent colour.
                const int colour = project->Gradient(project->CurrentGradient(kLayerSelected)).FirstIndex();
                ForegroundChanged(colour);
                w_.brush_->SetColors(colour, w_.brush_->TransparentColor(), false);
            }
    }

    bool AutoTransparency() override { return w_.form_.Settings().prefs.AutoTransparency; }

    void ImportBrushColours() override { w_.ImportColoursFromBrush(); }

    // Returns -1 without a project. Otherwise it returns the colour at the current gradient's
    // position.
    int CycleColour() override {
        TProject* project = w_.Current();
        if (!project) return -1;
        const TGradient& gradient = project->Gradient(project->CurrentGradient(kLayerSelected));
        return gradient.IndexAt(gradient.position);
    }

    void ForegroundChanged(int colour) override {
        // Writes the foreground of the pair given by InUse(false), then refreshes the whole form.
        w_.form_.Colours().InUse(false).foreground = colour;
        w_.form_.RefreshAll();
    }

    // Restore is handled first, then the tool table. Unknown names do nothing.
    void RunBrushCommand(const std::string& name) override {
        if (name == cmd::Restore1) {
            Restore();
            return;
        }
        for (const ToolCommand& c : kToolCommands)
            if (name == c.name) {
                w_.tools_->SetToolState(c.state);
                return;
            }
    }

    const TBrushSlot& RestoreSlot() const { return restore_; }

private:
    // Returns before touching the brush if the slot is empty or a copy fails. Copies are handed to
    // Assign, so restore_ keeps its frames for later restores. base_ follows only a successful
    // Assign, while BrushChanged runs either way.
    void Restore() {
        if (restore_.Empty()) return;
        std::vector<std::unique_ptr<TFrame>> frames, alpha;
        if (!CopyFrameList(restore_.frames, frames) || !CopyFrameList(restore_.alpha, alpha)) return;
        BeforeBrushCommand();
        if (w_.brush_->Assign(std::move(frames), std::move(alpha), restore_.transparent, restore_.kind))
            base_.Store(*w_.brush_);
        BrushChanged();
    }

    TEditorWiring& w_;
    TBrushSlot restore_, base_;
};

// With a project and a colour frame, the form palette first takes that frame's palette. The remap
// runs even without a project. Only the base slot is stored afterwards.
void TEditorWiring::RemapBrushToPalette() {
    if (TProject* project = Current())
        if (TFrame* frame = project->ColorFrame(project->CurrentFrame()))
            form_.Palette().SetEntries(frame->Palette());
    brushHost_->BeforeBrushCommand();
    brush_->RemapToPalette(); // the brush draws with the shared palette
    brushHost_->StoreBrushSlots(false);
    brushHost_->BrushChanged();
}

void TEditorWiring::ConnectBrushCommands() {
    // The host must exist before Bind receives it. The BrushChanged call afterwards fills the
    // status label for the starting brush.
    brushHost_ = std::make_shared<TWiringBrushHost>(*this);
    brushMenus_ = TBrushMenuBinder::Bind(form_.Window(), *brush_, *brushHost_);
    brushHost_->BrushChanged();

    // Connects only commands the form has; missing actions are skipped silently.
    auto on = [this](const char* name, std::function<void()> handler) {
        if (QAction* action = form_.Command(name))
            connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    };
    const std::pair<const char*, int> playback[] = {
        {cmd::PlayABforward, kPlayForward},
        {cmd::PlayABbackward, kPlayBackward},
        {cmd::PlayABPingpong, kPlayPingPong},
        {cmd::ABstop, kPlayStop},
    };
    for (const auto& [name, mode] : playback)
        on(name, [this, mode = mode] { SetBrushPlayback(*brush_, mode); });

    on(cmd::RemapColors4, [this] { RemapBrushToPalette(); });
    // Without a project this does nothing. Like the palette remap, it stores only the base slot.
    on(cmd::RemapBrushtoGradient, [this] {
        TProject* project = Current();
        if (!project) return;
        brushHost_->BeforeBrushCommand();
        brush_->RemapToGradient(project->Gradient(project->CurrentGradient(kLayerSelected)));
        brushHost_->StoreBrushSlots(false);
        brushHost_->BrushChanged();
    });
    on(cmd::Brush, [this] {
        brushHost_->BeforeBrushCommand();
        const ColourPair& pair = form_.Colours().Colour();
        // Only the low 8 bits of each colour are used, e.g. 0x1A3 becomes 0xA3. Unlike the remaps,
        // no slot is stored afterwards.
        brush_->SwapColors(uint8_t(pair.foreground & 0xFF), uint8_t(pair.background & 0xFF));
        brushHost_->BrushChanged();
    });
}

} // namespace quillet
