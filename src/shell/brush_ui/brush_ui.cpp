/*
 * Connects the main window's Brush and Mode menu actions, found by object name, to brush
 * transformations, grabbing, grips, paint-mode selection, clipboard copy and paste, and the Paint
 * Mode Settings dialog. Bind creates a binder parented to the window and wires every name in its
 * tables. Names the window has no action for are skipped, and the ones that were connected are
 * listed in connected_. Most brush commands run through Transform, which calls the host's
 * BeforeBrushCommand before the change and BrushChanged after it. The selected mode lives in mode_
 * and filter_, while dither and mode values live in the shared PaintModeSettings; changes are
 * reported to the host and loaded into the dialog when it exists.
 */
#include "shell/brush_ui/brush_ui.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "shell/core/commands.h"
#include "drawing/paint_mode.h"
#include "model/project.h"
#include "shell/brush_ui/brush_clipboard.h"
#include "shell/brush_ui/formula_dialog.h"
#include "shell/brush_ui/paint_mode_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>

#include <iterator>

namespace quillet {

namespace {

// Returns null when no item matches the pair, and RefreshModeChecks then checks nothing.
const char* ModeActionName(int code, int filter) {
    const TPaintModeItem* item = PaintModeItem(code, filter);
    return item ? item->menuItem.c_str() : nullptr;
}

struct GripAction {
    const char* name;
    uint8_t grip;
};

// Bind turns these actions into one checkable group and checks the one matching the brush's grip.
constexpr GripAction kGripActions[] = {
    {cmd::TopLeft1, kGripTopLeft},      {cmd::pmTopRight, kGripTopRight},    {cmd::Center1, kGripCentre},
    {cmd::pmLowerLeft, kGripLowerLeft}, {cmd::LowerRight1, kGripLowerRight}, {cmd::CustomPosition1, kGripCustom},
};

// Commands whose work belongs to other windows and tools; the binder passes them to the host.
constexpr const char* kForwarded[] = {
    cmd::Restore1, cmd::Resize1, cmd::Setposition1, cmd::Free1, cmd::UpDown1, cmd::LeftRight1, cmd::Horizontal1,
    cmd::Vertical1,
};

// Commands the binder runs itself (besides modes, grips and forwarded ones).
constexpr const char* kOwn[] = {
    cmd::N90Degrees1,
    cmd::N90CW1,
    cmd::N1801,
    cmd::Horizontal2,
    cmd::Vertical2,
    cmd::X1,
    cmd::Y1,
    cmd::XandY1,
    cmd::X2,
    cmd::Y2,
    cmd::XandY2,
    cmd::Outline1,
    cmd::OutlineInvert1,
    cmd::brmiInline,
    cmd::brmiInlineInvert,
    cmd::Shrink1,
    cmd::MakesingleColor1,
    cmd::Minimize,
    cmd::GraballasBrush,
    cmd::mibrGrabAllFramesAsBrush,
    cmd::NextFrame1,
    cmd::PreviousFrame1,
    cmd::FirstFrame1,
    cmd::LastFrame1,
    cmd::miRemoveBrushAlpha,
    cmd::CopyBrushtoClipboard1,
    cmd::GetBrushfromClipboard1,
    cmd::miDither,
    cmd::Set1,
    cmd::shortcutIncreasePaintModeValue,
    cmd::shortcutDecreasePaintModeValue,
};

// A 64 x 64 brush (4096 pixels) crosses the limit, while 64 x 63 (4032) does not.
constexpr int64_t kLargeBrushPixels = 4095;

// Shown only after a failed grab that was not a brush-size refusal.
void MemoryWarning() {
    services().messages->Show(MessageKind::Warning, Text("STRING_CONST.0016"), Text("STRING_CONST.000B"));
}

} // namespace

TBrushMenuBinder::TBrushMenuBinder(QMainWindow& window, TZBrush& brush, IBrushUiHost& host)
    : QObject(&window), window_(window), brush_(brush), host_(host) {}

// Lists every handled name whether or not the window has the action, unlike Connected.
QStringList TBrushMenuBinder::CommandNames() {
    QStringList names;
    for (const TPaintModeItem& item : PaintModeList())
        names << QString::fromStdString(item.menuItem);
    for (const GripAction& g : kGripActions)
        names << g.name;
    for (const char* n : kForwarded)
        names << n;
    for (const char* n : kOwn)
        names << n;
    return names;
}

// A missing action is skipped silently and is not recorded in connected_.
template <class F> void TBrushMenuBinder::ConnectLambda(const char* name, F&& handler) {
    QAction* action = window_.findChild<QAction*>(QString::fromLatin1(name));
    if (!action) return;
    connect(action, &QAction::triggered, this, std::forward<F>(handler));
    connected_ << QString::fromLatin1(name);
}

// Only the commands that pass mayGrow (Double, Shrink, Outline) check the size. The product is
// 64-bit, so large dimensions cannot overflow it.
template <class F> void TBrushMenuBinder::Transform(F&& transformation, bool mayGrow) {
    host_.BeforeBrushCommand();
    transformation();
    if (mayGrow && int64_t(brush_.Width()) * brush_.Height() > kLargeBrushPixels) host_.LargeBrush();
    host_.BrushChanged();
}

TBrushMenuBinder* TBrushMenuBinder::Bind(QMainWindow& window, TZBrush& brush, IBrushUiHost& host) {
    auto* b = new TBrushMenuBinder(window, brush, host);
    // The foreground is read each time a command runs, not when it is bound.
    auto fg = [b] { return b->brush_.DrawingColours().foreground; };

    b->ConnectLambda(cmd::N90Degrees1, [b] {
        b->Transform([b] {
            // The base slot is stored only when the rotation reports success; false means the
            // restore slot is left alone.
            if (RotateBrush90(b->brush_, false)) b->host_.StoreBrushSlots(false);
        });
    });
    b->ConnectLambda(cmd::N90CW1, [b] {
        b->Transform([b] {
            if (RotateBrush90(b->brush_, true)) b->host_.StoreBrushSlots(false);
        });
    });
    b->ConnectLambda(cmd::N1801, [b] {
        b->Transform([b] {
            RotateBrush180(b->brush_);
            b->host_.StoreBrushSlots(false);
        });
    });
    b->ConnectLambda(cmd::Horizontal2, [b] { b->Transform([b] { b->brush_.Mirror(1); }); });
    b->ConnectLambda(cmd::Vertical2, [b] { b->Transform([b] { b->brush_.Mirror(0); }); });
    const std::pair<const char*, int> halves[] = {{cmd::X1, kAxisX}, {cmd::Y1, kAxisY}, {cmd::XandY1, kAxisXY}};
    // The axis is copied into an init-capture because a structured binding cannot be captured by
    // name before C++20.
    for (const auto& [name, axis] : halves)
        b->ConnectLambda(name,
                         [b, axis = axis] { b->Transform([b, axis] { HalveBrush(b->brush_, axis); }); });
    const std::pair<const char*, int> doubles[] = {{cmd::X2, kAxisX}, {cmd::Y2, kAxisY}, {cmd::XandY2, kAxisXY}};
    for (const auto& [name, axis] : doubles)
        b->ConnectLambda(
            name, [b, axis = axis] { b->Transform([b, axis] { DoubleBrush(b->brush_, axis); }, true); });
    b->ConnectLambda(cmd::Outline1, [b] { b->Outline(false); });
    b->ConnectLambda(cmd::OutlineInvert1, [b] { b->Outline(true); });
    b->ConnectLambda(cmd::brmiInline, [b, fg] { b->Transform([b, fg] { b->brush_.Inline(fg(), false); }); });
    b->ConnectLambda(cmd::brmiInlineInvert,
                     [b, fg] { b->Transform([b, fg] { b->brush_.Inline(fg(), true); }); });
    b->ConnectLambda(cmd::Shrink1, [b] { b->Transform([b] { ShrinkBrush(b->brush_); }, true); });
    b->ConnectLambda(cmd::MakesingleColor1, [b] { b->Transform([b] { b->brush_.MakeSingleColor(); }); });
    b->ConnectLambda(cmd::Minimize, [b] { b->Transform([b] { b->brush_.Minimize(); }); });
    b->ConnectLambda(cmd::GraballasBrush, [b] { b->Grab(false); });
    b->ConnectLambda(cmd::mibrGrabAllFramesAsBrush, [b] { b->Grab(true); });
    b->ConnectLambda(cmd::NextFrame1, [b] { b->Transform([b] { b->brush_.NextFrame(); }); });
    b->ConnectLambda(cmd::PreviousFrame1, [b] { b->Transform([b] { b->brush_.PreviousFrame(); }); });
    b->ConnectLambda(cmd::FirstFrame1, [b] { b->Transform([b] { b->brush_.SetCurrentFrame(1); }); });
    b->ConnectLambda(cmd::LastFrame1,
                     [b] { b->Transform([b] { b->brush_.SetCurrentFrame(b->brush_.FrameCount()); }); });
    b->ConnectLambda(cmd::miRemoveBrushAlpha, [b] { b->Transform([b] { RemoveBrushAlpha(b->brush_); }); });
    b->ConnectLambda(cmd::CopyBrushtoClipboard1, [b] { b->CopyBrush(); });
    b->ConnectLambda(cmd::GetBrushfromClipboard1, [b] { b->GetBrush(); });
    for (const char* name : kForwarded)
        b->ConnectLambda(name, [b, name] { b->host_.RunBrushCommand(name); });

    // A new QActionGroup is exclusive by default, so checking one grip unchecks the rest.
    b->gripGroup_ = new QActionGroup(b);
    for (const GripAction& g : kGripActions) {
        QAction* action = window.findChild<QAction*>(QString::fromLatin1(g.name));
        if (!action) continue;
        action->setCheckable(true);
        action->setChecked(g.grip == brush.grip);
        b->gripGroup_->addAction(action);
        b->ConnectLambda(g.name, [b, grip = g.grip] { b->SetGrip(grip); });
    }
    b->BindModes();
    return b;
}

// Mode actions form one exclusive group, with their enabled state and status tip taken from the
// mode list. Dither stays outside the group as an independent toggle. The final refresh checks the
// starting mode.
void TBrushMenuBinder::BindModes() {
    modeGroup_ = new QActionGroup(this);
    modeGroup_->setExclusive(true);
    for (const TPaintModeItem& item : PaintModeList()) {
        const char* name = item.menuItem.c_str();
        QAction* action = window_.findChild<QAction*>(QString::fromLatin1(name));
        if (!action) continue;
        action->setCheckable(true);
        action->setEnabled(item.enabled);
        action->setStatusTip(QString::fromStdString(Text(item.hintKey)));
        modeGroup_->addAction(action);
        ConnectLambda(name, [this, code = item.code, filter = item.filter] { SetMode(code, filter); });
    }
    if (QAction* dither = window_.findChild<QAction*>(cmd::miDither)) {
        dither->setCheckable(true);
        dither->setChecked(PaintModeSettings().dither);
        ConnectLambda(cmd::miDither, [this, dither] {
            // By the time triggered fires, the action already holds its new checked state.
            PaintModeSettings().dither = dither->isChecked();
            if (dialog_) dialog_->Load(PaintModeSettings());
            host_.PaintModeSettingsChanged();
            host_.PaintModeChanged(mode_, filter_,
                                   PaintModeLabel(mode_, filter_, PaintModeSettings().dither));
        });
    }
    ConnectLambda(cmd::Set1, [this] { ShowSettingsWindow(); });
    ConnectLambda(cmd::shortcutIncreasePaintModeValue, [this] { StepModeValue(+1); });
    ConnectLambda(cmd::shortcutDecreasePaintModeValue, [this] { StepModeValue(-1); });
    RefreshModeChecks();
}

// Out-of-range modes and the background mode are ignored, leaving the previous mode selected. The
// filter is kept only for the filter mode and clamped there, so filter 99 becomes kFilterCount -
// 1; every other mode gets -1.
void TBrushMenuBinder::SetMode(int mode, int filter) {
    if (mode < 0 || mode >= kModeCount || mode == kModeBackground) return;
    mode_ = mode;
    filter_ = mode == kModeFilter ? std::clamp(filter, 0, kFilterCount - 1) : -1;
    if (mode_ == kModeFilter) brush_.SetFilterKernel(FilterKernel(filter_));
    RefreshModeChecks();
    host_.PaintModeChanged(mode_, filter_, PaintModeLabel(mode_, filter_, PaintModeSettings().dither));
}

// Checking the action unchecks the previous one through the exclusive group.
void TBrushMenuBinder::RefreshModeChecks() {
    if (const char* name = ModeActionName(mode_, filter_))
        if (QAction* action = window_.findChild<QAction*>(QString::fromLatin1(name)))
            action->setChecked(true);
}

// Nothing is reported when StepPaintModeValue returns false.
void TBrushMenuBinder::StepModeValue(int step) {
    if (!StepPaintModeValue(PaintModeSettings(), mode_, step)) return;
    if (dialog_) dialog_->Load(PaintModeSettings());
    host_.PaintModeSettingsChanged();
    host_.PaintModeChanged(mode_, filter_, PaintModeLabel(mode_, filter_, PaintModeSettings().dither));
}

// The dialog is created once, parented to the window. Because dialog_ is a QPointer it becomes
// null if the dialog is destroyed, and the next call then builds a new one. OK replaces all
// settings with the dialog's values and syncs the Dither action. A mode change is reported only
// when dither flipped, because the label depends on it.
TPaintModeDialog* TBrushMenuBinder::SettingsWindow() {
    if (!dialog_) {
        dialog_ = new TPaintModeDialog(&window_);
        dialog_->SetFormulas(&ProgramFormulas(), host_.FormulaPalette());
        connect(dialog_, &TPaintModeDialog::formulasChanged, this, [this] { host_.FormulasChanged(); });
        connect(dialog_, &QDialog::accepted, this, [this] {
            const bool ditherWas = PaintModeSettings().dither;
            PaintModeSettings() = dialog_->Values();
            if (QAction* dither = window_.findChild<QAction*>(cmd::miDither))
                dither->setChecked(PaintModeSettings().dither);
            host_.PaintModeSettingsChanged();
            if (ditherWas != PaintModeSettings().dither)
                host_.PaintModeChanged(mode_, filter_,
                                       PaintModeLabel(mode_, filter_, PaintModeSettings().dither));
        });
    }
    return dialog_;
}

// The current settings are loaded on every show, so the dialog reflects changes made through the
// menu or shortcuts.
void TBrushMenuBinder::ShowSettingsWindow() {
    TPaintModeDialog* dialog = SettingsWindow();
    dialog->Load(PaintModeSettings());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Unlike Transform, this sets the grip directly, without calling BeforeBrushCommand first.
void TBrushMenuBinder::SetGrip(int grip) {
    brush_.grip = uint8_t(grip);
    host_.BrushChanged();
}

// The whole project area is grabbed: the current frame, or every frame starting at frame 1. Alpha
// is grabbed when the project has alpha enabled but not active. The result of the first
// TakeBrushSizeRefusal is discarded. After a failed grab, a true result suppresses the memory
// warning. BrushChanged runs whenever a project exists.
void TBrushMenuBinder::Grab(bool allFrames) {
    TProject* project = host_.CurrentProject();
    if (!project) return;
    host_.BeforeBrushCommand();
    TakeBrushSizeRefusal();
    TGrabOptions options;
    options.autoTransparency = host_.AutoTransparency();
    const bool alpha = project->AlphaEnabled() && !project->AlphaActive();
    const int frames = allFrames ? project->FrameCount() : 1;
    const int first = allFrames ? 1 : project->CurrentFrame();
    if (brush_.GrabFromFrame(*project, 0, 0, project->Width() - 1, project->Height() - 1, alpha, false,
                             frames, first, options))
        host_.StoreBrushSlots(true);
    else if (!TakeBrushSizeRefusal())
        MemoryWarning();
    host_.BrushChanged();
}

void TBrushMenuBinder::Outline(bool invert) {
    Transform(
        [this, invert] {
            if (!OutlineBrush(brush_, brush_.DrawingColours().foreground, invert)) return;
            // Color Cycle strokes paint the brush colour, so the new outline takes the cycle's colour.
            const int cycle = mode_ == kModeColorCycle ? host_.CycleColour() : -1;
            if (cycle < 0) return;
            brush_.SetColors(cycle, brush_.TransparentColor(), false);
            host_.ForegroundChanged(cycle);
        },
        true);
}

void TBrushMenuBinder::CopyBrush() {
    // Nothing goes on the clipboard when the block cannot be built.
    std::unique_ptr<QMimeData> data = MakeBrushMimeData(brush_);
    if (!data) {
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.000D"));
        return;
    }
    // Ownership of the data passes to the clipboard.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// With no clipboard data, the function returns before BeforeBrushCommand. The background drawing
// colour becomes the pasted brush's transparent colour. A successful paste stores both slots and
// then offers to import the colours.
void TBrushMenuBinder::GetBrush() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return;
    host_.BeforeBrushCommand();
    std::string error;
    switch (BrushFromMimeData(*data, brush_, uint8_t(brush_.DrawingColours().background), error)) {
    case TBrushPaste::Nothing:
        break;
    case TBrushPaste::Failed:
        services().messages->Show(MessageKind::Error, error);
        break;
    case TBrushPaste::Pasted:
        host_.StoreBrushSlots(true);
        if (services().messages->Hint("importBrushColors", Text("STRING_CONST.hint.importBrushColors"),
                                      true) == Answer::Yes)
            host_.ImportBrushColours();
        break;
    }
    host_.BrushChanged();
}

} // namespace quillet
