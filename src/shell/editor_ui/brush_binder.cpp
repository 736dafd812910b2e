// The brush host and the brush items of other menus; see brush_binder.h.
#include "shell/editor_ui/brush_binder.h"

#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "drawing/framework.h"
#include "drawing/paint_mode.h"
#include "drawing/tool_state.h"
#include "model/gradient.h"
#include "model/palette.h"
#include "model/project.h"
#include "shell/brush_ui/brush_ui.h"
#include "shell/brush_ui/formula_dialog.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>

#include <memory>
#include <vector>

namespace quillet {

namespace {

// A stored brush: Brush > Restore brings back the restore slot; the base slot is where keyboard
// resizing starts from.
struct TBrushSlot {
    std::vector<std::unique_ptr<TFrame>> frames, alpha;
    uint8_t transparent = 0;
    uint8_t kind = kBrushMultiColour;

    bool Empty() const { return frames.empty(); }
    bool Store(const TZBrush& brush) {
        transparent = brush.TransparentColor();
        kind = brush.Kind();
        return brush.CopyFrames(frames, alpha);
    }
};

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
    const char* name;
    int state;
};
constexpr ToolCommand kToolCommands[] = {
    {cmd::Resize1, kToolBrushResize},     {cmd::Setposition1, kToolSetGrip},
    {cmd::Free1, kToolRotateFree},        {cmd::UpDown1, kToolBendHorizontal},
    {cmd::LeftRight1, kToolBendVertical}, {cmd::Horizontal1, kToolShearHorizontal},
    {cmd::Vertical1, kToolShearVertical},
};

} // namespace

class TWiringBrushHost final : public IBrushUiHost {
public:
    explicit TWiringBrushHost(TEditorWiring& wiring) : w_(wiring) {}

    TProject* CurrentProject() override { return w_.Current(); }

    void BeforeBrushCommand() override {
        w_.StopPlayback();
        w_.Tools().EndPending();
        w_.Tools().EraseBrushPreview();
    }

    void BrushChanged() override {
        const TZBrush& brush = w_.Brush();
        QString text = QStringLiteral("%1x%2").arg(brush.Width()).arg(brush.Height());
        if (brush.FrameCount() > 1)
            text += QStringLiteral(" [%1/%2]").arg(brush.CurrentFrame()).arg(brush.FrameCount());
        if (brush.Kind() == kBrushSingleColour) text += QStringLiteral(" S");
        if (brush.HasAlpha()) text += QStringLiteral(" A");
        if (auto* label = w_.Host().Window().findChild<QLabel*>(QStringLiteral("lblBrushData")))
            label->setText(text);
        if (w_.Magnify()) w_.Magnify()->View()->RenderAll();
    }

    void StoreBrushSlots(bool restoreSlot) override {
        base_.Store(w_.Brush());
        if (restoreSlot) restore_.Store(w_.Brush());
    }

    TPalette* FormulaPalette() override { return &w_.Host().Palette(); }

    void FormulasChanged() override {
        TSettingsStoreFacade store(w_.Host().Store());
        SaveProgramFormulas(store);
    }

    void LargeBrush() override {
        if (w_.Tools().ToolState() == kToolFreehand) w_.Tools().SetToolState(kToolDots);
    }

    void PaintModeChanged(int mode, int filter, const std::string& label) override {
        (void)filter;
        w_.Tools().Settings().mode = mode;
        if (auto* l = w_.Host().Window().findChild<QLabel*>(QStringLiteral("lblPaintMode")))
            l->setText(QString::fromStdString(label));
        // Color Cycle starts every time at the gradient's first colour.
        if (mode == kModeColorCycle)
            if (TProject* project = w_.Current()) {
                const int colour = project->Gradient(project->CurrentGradient(kLayerSelected)).FirstIndex();
                ForegroundChanged(colour);
                w_.Brush().SetColors(colour, w_.Brush().TransparentColor(), false);
            }
    }

    bool AutoTransparency() override { return w_.Host().Settings().prefs.AutoTransparency; }

    void ImportBrushColours() override { w_.ImportColoursFromBrush(); }

    int CycleColour() override {
        TProject* project = w_.Current();
        if (!project) return -1;
        const TGradient& gradient = project->Gradient(project->CurrentGradient(kLayerSelected));
        return gradient.IndexAt(gradient.position);
    }

    void ForegroundChanged(int colour) override {
        w_.Host().Colours().InUse(false).foreground = colour;
        w_.Host().RefreshAll();
    }

    void RunBrushCommand(const std::string& name) override {
        if (name == cmd::Restore1) {
            Restore();
            return;
        }
        for (const ToolCommand& c : kToolCommands)
            if (name == c.name) {
                w_.Tools().SetToolState(c.state);
                return;
            }
    }

    const TBrushSlot& RestoreSlot() const { return restore_; }

    // The base slot into the brush (false: empty or out of memory; the brush is then unchanged).
    bool RecallBase() {
        if (base_.Empty()) return false;
        std::vector<std::unique_ptr<TFrame>> frames, alpha;
        if (!CopyFrameList(base_.frames, frames) || !CopyFrameList(base_.alpha, alpha)) return false;
        return w_.Brush().Assign(std::move(frames), std::move(alpha), base_.transparent, base_.kind);
    }

private:
    void Restore() {
        if (restore_.Empty()) return;
        std::vector<std::unique_ptr<TFrame>> frames, alpha;
        if (!CopyFrameList(restore_.frames, frames) || !CopyFrameList(restore_.alpha, alpha)) return;
        BeforeBrushCommand();
        if (w_.Brush().Assign(std::move(frames), std::move(alpha), restore_.transparent, restore_.kind))
            base_.Store(w_.Brush());
        BrushChanged();
    }

    TEditorWiring& w_;
    TBrushSlot restore_, base_;
};

void TBrushHostBinder::RemapBrushToPalette() {
    if (TProject* project = w_.Current())
        if (TFrame* frame = project->ColorFrame(project->CurrentFrame()))
            form_.Palette().SetEntries(frame->Palette());
    host_->BeforeBrushCommand();
    w_.Brush().RemapToPalette(); // the brush draws with the shared palette
    host_->StoreBrushSlots(false);
    host_->BrushChanged();
}

void TBrushHostBinder::BrushGrabbed() {
    host_->StoreBrushSlots(true);
    host_->BrushChanged();
}

void TBrushHostBinder::BrushChanged() { host_->BrushChanged(); }

bool TBrushHostBinder::StepBrushSize(bool increase, int percent) {
    TZBrush& brush = w_.Brush();
    host_->BeforeBrushCommand();
    const uint8_t kind = brush.Kind();
    bool ok = false;
    if ((kind == kBrushSingleColour || kind == kBrushMultiColour) && !increase && brush.Width() <= 1 &&
        brush.Height() <= 1) {
        ok = false; // nothing below one pixel
    } else if (kind == kBrushSingleColour || kind == kBrushMultiColour) {
        const TPoint size = SteppedBrushSize(brush.Width(), brush.Height(), percent, increase);
        ok = host_->RecallBase() && ResampleBrush(brush, size.x, size.y);
        if (ok && kind == kBrushSingleColour && brush.Kind() != kBrushSingleColour) brush.MakeSingleColor();
    } else {
        ok = quillet::StepBrushSize(brush, percent, increase);
    }
    host_->BrushChanged();
    return ok;
}

TBrushHostBinder::~TBrushHostBinder() = default;

TBrushHostBinder::TBrushHostBinder(TEditorWiring& wiring, IEditorHost& form)
    : w_(wiring), form_(form), host_(std::make_unique<TWiringBrushHost>(wiring)) {
    menus_ = TBrushMenuBinder::Bind(form_.Window(), w_.Brush(), *host_);
    host_->BrushChanged();

    auto on = [this](const char* name, std::function<void()> handler) { w_.OnCommand(name, std::move(handler)); };
    const std::pair<const char*, int> playback[] = {
        {cmd::PlayABforward, kPlayForward},
        {cmd::PlayABbackward, kPlayBackward},
        {cmd::PlayABPingpong, kPlayPingPong},
        {cmd::ABstop, kPlayStop},
    };
    for (const auto& [name, mode] : playback)
        on(name, [this, mode = mode] { SetBrushPlayback(w_.Brush(), mode); });

    on(cmd::RemapColors4, [this] { RemapBrushToPalette(); });
    // Drawing a mask is the Selection paint mode; chosen again it goes back to Paint. Its check mark
    // follows whatever mode the Mode menu chose since.
    if (QAction* byDrawing = form_.Command(cmd::miMaskCreateByDrawing)) {
        byDrawing->setCheckable(true);
        connect(byDrawing, &QAction::triggered, this, [this, byDrawing] {
            menus_->SetMode(menus_->Mode() == kModeSelection ? kModePaint : kModeSelection);
            byDrawing->setChecked(menus_->Mode() == kModeSelection);
        });
        if (QAction* mask = form_.Command(cmd::menuMask); mask && mask->menu())
            connect(mask->menu(), &QMenu::aboutToShow, this,
                    [this, byDrawing] { byDrawing->setChecked(menus_->Mode() == kModeSelection); });
    }
    on(cmd::IncreaseBrushSize1, [this] { StepBrushSize(true, form_.Settings().app.BrushScale); });
    on(cmd::DecreaseBrushSize1, [this] { StepBrushSize(false, form_.Settings().app.BrushScale); });
    // The fixed brushes are made like a menu grab: they become the restore and base brushes.
    const std::pair<const char*, bool> fixed[] = {{cmd::SinglePixel1, false}, {cmd::Circlebrush1, true}};
    for (const auto& [name, circle] : fixed)
        on(name, [this, circle = circle] {
            host_->BeforeBrushCommand();
            const bool made = circle ? w_.Brush().MakeEllipseBrush(3, 3) : w_.Brush().MakeRectangleBrush(1, 1);
            if (made) BrushGrabbed();
        });
    on(cmd::RemapBrushtoGradient, [this] {
        TProject* project = w_.Current();
        if (!project) return;
        host_->BeforeBrushCommand();
        w_.Brush().RemapToGradient(project->Gradient(project->CurrentGradient(kLayerSelected)));
        host_->StoreBrushSlots(false);
        host_->BrushChanged();
    });
    on(cmd::Brush, [this] {
        host_->BeforeBrushCommand();
        const ColourPair& pair = form_.Colours().Colour();
        w_.Brush().SwapColors(uint8_t(pair.foreground & 0xFF), uint8_t(pair.background & 0xFF));
        host_->BrushChanged();
    });
}

} // namespace quillet
