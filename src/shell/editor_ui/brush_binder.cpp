// The brush host and the brush items of other menus; see brush_binder.h.
#include "shell/editor_ui/brush_binder.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "brushes/font_manager.h"
#include "drawing/brush_container.h"
#include "drawing/text_brush.h"
#include "model/bitmap_font.h"
#include "model/frame.h"
#include "model/project_manager.h"
#include "drawing/framework.h"
#include "drawing/paint_mode.h"
#include "drawing/tool_state.h"
#include "model/gradient.h"
#include "model/palette.h"
#include "model/project.h"
#include "shell/brush_ui/brush_forms.h"
#include "shell/brush_ui/text_dialog.h"
#include "shell/brush_ui/brush_ui.h"
#include "shell/brush_ui/formula_dialog.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/core/workspace.h"
#include "shell/ui_common/qt_text.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>

#include <memory>
#include <vector>

#ifndef QUILLET_DATA_DIR
// With no data folder given at build time this is empty, and CreateText then scans only the user
// data folder's fonts.
#define QUILLET_DATA_DIR ""
#endif

namespace quillet {

namespace {

// Brush items that hand over to a drawing tool with a second stage of its own.
struct ToolCommand {
    // Compared against the name passed to RunBrushCommand.
    const char* name;
    // Tool state handed to SetToolState when the name matches.
    int state;
};
// RunBrushCommand scans this table in order and stops at the first match; a name that is neither
// listed here nor Restore1 does nothing.
constexpr ToolCommand kToolCommands[] = {
    {cmd::Resize1, kToolBrushResize},     {cmd::Setposition1, kToolSetGrip},
    {cmd::Free1, kToolRotateFree},        {cmd::UpDown1, kToolBendHorizontal},
    {cmd::LeftRight1, kToolBendVertical}, {cmd::Horizontal1, kToolShearHorizontal},
    {cmd::Vertical1, kToolShearVertical},
};

} // namespace

// Implements IBrushUiHost by forwarding to the editor wiring, which it does not own; the brush
// menus and the Brush Container window both reach the editor through this one object.
class TWiringBrushHost final : public IBrushUiHost {
public:
    explicit TWiringBrushHost(TEditorWiring& wiring) : w_(wiring) {}

    TProject* CurrentProject() override { return w_.Current(); }

    // Every path that replaces the brush calls this first, so playback is stopped and any pending
    // tool step and the brush preview are cleared before the brush changes.
    void BeforeBrushCommand() override {
        w_.StopPlayback();
        w_.Tools().EndPending();
        w_.Tools().EraseBrushPreview();
    }

    void BrushChanged() override {
        const TZBrush& brush = w_.Brush();
        // The status text, traced: a 16x8 brush on frame 2 of 3, single colour, with alpha, reads
        // "16x8 [2/3] S A".
        QString text = QStringLiteral("%1x%2").arg(brush.Width()).arg(brush.Height());
        if (brush.FrameCount() > 1)
            text += QStringLiteral(" [%1/%2]").arg(brush.CurrentFrame()).arg(brush.FrameCount());
        if (brush.Kind() == kBrushSingleColour) text += QStringLiteral(" S");
        if (brush.HasAlpha()) text += QStringLiteral(" A");
        // The label is looked up by object name on every call; when the window has none, only the
        // text is skipped.
        if (auto* label = w_.Host().Window().findChild<QLabel*>(QStringLiteral("lblBrushData")))
            label->setText(text);
        if (w_.Magnify()) w_.Magnify()->View()->RenderAll();
    }

    void StoreBrushSlots(bool restoreSlot) override {
        TBrushContainer& program = w_.Brushes();
        // The base slot is always written; the restore slot only on request. The restore store
        // runs before the && test, so it is tried even when the base store failed, and either
        // failure shows the error.
        bool stored = program.StoreBrush(TBrushContainer::kBaseSlot, w_.Brush());
        if (restoreSlot) stored = program.StoreBrush(TBrushContainer::kRestoreSlot, w_.Brush()) && stored;
        if (!stored)
            services().messages->Show(MessageKind::Error, Text("STRING_CONST.brushContainer.error.noMemory"),
                                      Text("STRING_CONST.000B"));
    }

    TPalette* FormulaPalette() override { return &w_.Host().Palette(); }

    // Writes every program formula to the settings store on each change.
    void FormulasChanged() override {
        TSettingsStoreFacade store(w_.Host().Store());
        SaveProgramFormulas(store);
    }

    void LargeBrush() override {
        // Only freehand is switched to dots; every other tool state stays.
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
                // The brush gets the gradient's first index and keeps its transparent colour, and
                // the foreground follows it.
                const int colour = project->Gradient(project->CurrentGradient(kLayerSelected)).FirstIndex();
                ForegroundChanged(colour);
                w_.Brush().SetColors(colour, w_.Brush().TransparentColor(), false);
            }
    }

    bool AutoTransparency() override { return w_.Host().Settings().prefs.AutoTransparency; }

    void ImportBrushColours() override { w_.ImportColoursFromBrush(); }

    int CycleColour() override {
        TProject* project = w_.Current();
        // -1 when no project is open; otherwise the gradient's colour at its current position.
        if (!project) return -1;
        const TGradient& gradient = project->Gradient(project->CurrentGradient(kLayerSelected));
        return gradient.IndexAt(gradient.position);
    }

    void ForegroundChanged(int colour) override {
        // Only the colour pair returned by InUse(false) gets the new foreground; the whole host is
        // then refreshed.
        w_.Host().Colours().InUse(false).foreground = colour;
        w_.Host().RefreshAll();
    }

    void RunBrushCommand(const std::string& name) override {
        // Restore1 is handled here, not in the table, because it swaps the brush itself instead of
        // choosing a tool.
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

    // The base slot into the brush (false: empty or out of memory; the brush is then unchanged).
    bool RecallBase() {
        const TBrushContainer& program = w_.Brushes();
        if (program.Slot(TBrushContainer::kBaseSlot).Empty()) return false;
        return program.TakeBrush(TBrushContainer::kBaseSlot, w_.Brush());
    }

private:
    void Restore() {
        const TBrushContainer& program = w_.Brushes();
        // An empty restore slot returns at once, without stopping playback or refreshing.
        if (program.Slot(TBrushContainer::kRestoreSlot).Empty()) return;
        BeforeBrushCommand();
        // After a successful restore, the base slot is rewritten from it so later size steps start
        // from the restored brush. BrushChanged runs on failure too.
        if (!program.TakeBrush(TBrushContainer::kRestoreSlot, w_.Brush()))
            services().messages->Show(MessageKind::Error, Text("STRING_CONST.0016"), Text("STRING_CONST.000B"));
        else
            StoreBrushSlots(false);
        BrushChanged();
    }

    TEditorWiring& w_;
};

// What the Brush Container window needs from the editor.
class TWiringFormsHost final : public IBrushFormsHost {
public:
    // Forwards the window's before-command and changed calls to the brush host, so both windows
    // run the same steps.
    TWiringFormsHost(TEditorWiring& wiring, TWiringBrushHost& brushHost) : w_(wiring), brushHost_(brushHost) {}
    TBrushContainer& ProgramContainer() override { return w_.Brushes(); }
    TProject* CurrentProject() override { return w_.Current(); }
    void BeforeBrushCommand() override { brushHost_.BeforeBrushCommand(); }
    void BrushChanged() override { brushHost_.BrushChanged(); }
    void BrushPickedUp() override {
        // With the SingleDot preference set, a picked-up brush switches the tool to dots.
        if (w_.Host().Settings().prefs.SingleDot) w_.Tools().SetToolState(kToolDots);
    }
    std::string AskBrushContainerFile(bool save, QWidget* parent) override {
        // When askFile is set it answers instead of the base class dialog, and `parent` goes
        // unused.
        if (askFile) return askFile(save);
        return IBrushFormsHost::AskBrushContainerFile(save, parent);
    }
    std::function<std::string(bool)> askFile;

private:
    TEditorWiring& w_;
    TWiringBrushHost& brushHost_;
};

void TBrushHostBinder::RemapBrushToPalette() {
    // The current frame's palette is copied into the editor palette first; with no project or
    // colour frame, the brush is remapped to whatever palette the editor holds.
    if (TProject* project = w_.Current())
        if (TFrame* frame = project->ColorFrame(project->CurrentFrame()))
            form_.Palette().SetEntries(frame->Palette());
    host_->BeforeBrushCommand();
    w_.Brush().RemapToPalette(); // the brush draws with the shared palette
    // Only the base slot follows the remap; the restore slot keeps the brush as grabbed.
    host_->StoreBrushSlots(false);
    host_->BrushChanged();
}

TBrushHostBinder::~TBrushHostBinder() {
    // Both links are cut first, so neither signal calls into this binder while it is torn down.
    programLink_.Disconnect();
    closingLink_.Disconnect();
    // The window lives in the main window's dock but calls this binder's host: it goes first.
    delete forms_.data();
}

TBrushForms* TBrushHostBinder::Forms() const {
    return forms_.data();
}

void TBrushHostBinder::ProjectChanged() {
    // Does nothing while the Brush Container window does not exist.
    if (forms_) forms_->Choose();
}

void TBrushHostBinder::SetTextDialog(std::function<bool(TTextRequest&, const QStringList&)> ask) {
    // An unset function makes CreateText fall back to TTextDlg.
    askText_ = std::move(ask);
}

void TBrushHostBinder::CreateText() {
    // Fonts of open bitmap-font projects first (built again each time, so edits show), then the
    // fonts folders' fonts (scanned until one was found).
    if (!fonts_) fonts_ = std::make_unique<TFontManager>(form_.Formats());
    // Loaded() stays false while no font has been found, so a scan that finds nothing is repeated
    // on the next call.
    if (!fonts_->Loaded()) {
        const std::string data = QUILLET_DATA_DIR;
        std::vector<std::string> folders;
        if (!data.empty()) folders.push_back(data + "/fonts");
        if (const std::string user = UserDataFolder(); !user.empty()) folders.push_back(user + "/fonts");
        fonts_->LoadFonts(folders);
    }
    std::vector<const TBitmapFont*> offered;
    QStringList names;
    for (TProject* project : form_.Workspace().Projects()) {
        // Only bitmap-font projects are offered; one without a font object gets a new one attached
        // here.
        if (project->projectType != kProjectBitmapFont) continue;
        if (!project->BitmapFont()) project->SetBitmapFont(Attach(new TBitmapFont));
        const TFrame* colour = project->ColorFrame(project->CurrentFrame());
        const TFrame* alpha = project->AlphaEnabled() ? project->AlphaFrame(project->CurrentFrame()) : nullptr;
        // A project with no colour frame, or whose font fails to build, is skipped. This keeps
        // `offered` and `names` aligned index for index.
        if (!colour || !project->BitmapFont()->Build(*colour, alpha)) continue;
        offered.push_back(project->BitmapFont());
        names << Q(project->DisplayName());
    }
    // Folder fonts follow the project fonts, so the request's fontIndex counts across both lists.
    for (const auto& font : fonts_->Fonts()) {
        offered.push_back(font.get());
        names << Q(font->name);
    }
    TTextRequest request;
    if (askText_) {
        // A cancelled request returns before anything touches the brush.
        if (!askText_(request, names)) return;
    } else {
        TTextDlg dialog(offered, names, &form_.Window());
        if (dialog.exec() != QDialog::Accepted) return;
        request = dialog.Request();
    }
    host_->BeforeBrushCommand();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto& messages = *services().messages;
    // The bitmap path is taken only for an index inside `offered`; a bitmap request with any other
    // index falls through to the system text path.
    if (request.bitmapFont && request.fontIndex >= 0 && request.fontIndex < int(offered.size())) {
        // The offered font is modified in place, so its space width and line gap stay set for the
        // next call.
        auto& font = const_cast<TBitmapFont&>(*offered[size_t(request.fontIndex)]);
        font.spaceWidth = request.spaceWidth;
        font.lineGap = request.lineGap;
        const std::string error = MakeBitmapFontBrush(w_.Brush(), EightBitLines(request.lines), font, request.alignment);
        QApplication::restoreOverrideCursor();
        if (!error.empty()) {
            messages.Show(MessageKind::Error, error, Text("STRING_CONST.000B"));
        } else if (request.remapColours) {
            w_.Brush().RemapToPalette();
        } else {
            messages.Hint("importBrushColorsWhenCreatingBitmapFontBrush",
                          Text("STRING_CONST.hint.importBrushColorsWhenCreatingBitmapFontBrush"), false);
        }
    } else {
        // Only the low byte of the foreground is used as the colour index; for example, 0x1234
        // gives 0x34.
        const int result = MakeSystemTextBrush(w_.Brush(), request.lines, request.font, request.alignment,
                                               form_.Colours().Colour().foreground & 0xFF, &form_.Palette());
        QApplication::restoreOverrideCursor();
        // Only on success does the tool switch to dots and the text brush become both the base and
        // restore brush.
        if (result == kTextDone) {
            w_.Tools().SetToolState(kToolDots);
            host_->StoreBrushSlots(true);
        } else {
            messages.Show(MessageKind::Error, TextBrushMessage(result), Text("STRING_CONST.000B"));
        }
    }
    // Runs on every path past the dialog, so the status shows the brush even after an error.
    host_->BrushChanged();
}

void TBrushHostBinder::SetFileDialogs(std::function<std::string(bool)> ask) {
    formsHost_->askFile = std::move(ask);
}
void TBrushHostBinder::BrushGrabbed() {
    // A grab fills both slots, so Restore returns to it and size steps start from it.
    host_->StoreBrushSlots(true);
    host_->BrushChanged();
}

void TBrushHostBinder::BrushChanged() { host_->BrushChanged(); }

bool TBrushHostBinder::StepBrushSize(bool increase, int percent) {
    TZBrush& brush = w_.Brush();
    host_->BeforeBrushCommand();
    const uint8_t kind = brush.Kind();
    bool ok = false;
    // A single- or multi-colour brush of 1x1 or less is not shrunk; false is returned, but
    // BrushChanged still runs.
    if ((kind == kBrushSingleColour || kind == kBrushMultiColour) && !increase && brush.Width() <= 1 &&
        brush.Height() <= 1) {
        ok = false; // nothing below one pixel
    } else if (kind == kBrushSingleColour || kind == kBrushMultiColour) {
        // The target size comes from the current size and `percent`, while the pixels come from
        // the base slot below.
        const TPoint size = SteppedBrushSize(brush.Width(), brush.Height(), percent, increase);
        // A brush that came by no grab (a default or a made brush) is its own starting point.
        if (w_.Brushes().Slot(TBrushContainer::kBaseSlot).Empty()) host_->StoreBrushSlots(false);
        // Resampling always starts from the base brush, so repeated steps scale the stored
        // original and not the previous result.
        ok = host_->RecallBase() && ResampleBrush(brush, size.x, size.y);
        // A single-colour brush that the resample turned into another kind is made single-colour
        // again.
        if (ok && kind == kBrushSingleColour && brush.Kind() != kBrushSingleColour) brush.MakeSingleColor();
    } else {
        // Other brush kinds use the library's own step.
        ok = quillet::StepBrushSize(brush, percent, increase);
    }
    host_->BrushChanged();
    return ok;
}


TBrushHostBinder::TBrushHostBinder(TEditorWiring& wiring, IEditorHost& form)
    : w_(wiring), form_(form), host_(std::make_unique<TWiringBrushHost>(wiring)) {
    menus_ = TBrushMenuBinder::Bind(form_.Window(), w_.Brush(), *host_);
    // Fills the status label before any brush change arrives.
    host_->BrushChanged();

    formsHost_ = std::make_unique<TWiringFormsHost>(w_, *host_);
    forms_ = new TBrushForms(w_.Brush(), *formsHost_);
    // In a dock, the window replaces and deletes the dock's previous widget; otherwise it floats
    // as a tool window of the main window.
    if (QDockWidget* dock = form_.ToolWindow("BrushForms")) {
        QWidget* old = dock->widget();
        dock->setWidget(forms_);
        delete old;
    } else {
        forms_->setParent(&form_.Window(), Qt::Tool);
    }
    // The workspace asks about unsaved brushes at exit and writes the file name into the session.
    auto follow = [this] {
        // Copies the container's modified flag and file name into the workspace state, which the
        // exit query and the session read.
        BrushContainerState& state = form_.Workspace().Brushes();
        state.modified = w_.Brushes().Modified();
        state.fileName = w_.Brushes().FileName();
    };
    // Run once now so the workspace state is right before the first change signal; the signal's
    // int argument is ignored.
    follow();
    programLink_ = w_.Brushes().changed.Connect([follow](int) { follow(); });
    // Before a project is destroyed, the forms window drops its reference to that project's
    // brushes.
    closingLink_ = form_.Workspace().projectClosing.Connect([this](TProject& project) {
        if (forms_) forms_->Forget(project.Brushes());
    });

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
    on(cmd::Text1, [this] { CreateText(); });
    // Drawing a mask is the Selection paint mode; chosen again it goes back to Paint. Its check mark
    // follows whatever mode the Mode menu chose since.
    if (QAction* byDrawing = form_.Command(cmd::miMaskCreateByDrawing)) {
        byDrawing->setCheckable(true);
        connect(byDrawing, &QAction::triggered, this, [this, byDrawing] {
            // Toggles between Selection and Paint; from any other mode, it goes to Selection.
            menus_->SetMode(menus_->Mode() == kModeSelection ? kModePaint : kModeSelection);
            byDrawing->setChecked(menus_->Mode() == kModeSelection);
        });
        // The check mark is synced each time the Mask menu opens, because the Mode menu can change
        // the mode in between.
        if (QAction* mask = form_.Command(cmd::menuMask); mask && mask->menu())
            connect(mask->menu(), &QMenu::aboutToShow, this,
                    [this, byDrawing] { byDrawing->setChecked(menus_->Mode() == kModeSelection); });
    }
    // The percent step comes from the application settings each time the command runs.
    on(cmd::IncreaseBrushSize1, [this] { StepBrushSize(true, form_.Settings().app.BrushScale); });
    on(cmd::DecreaseBrushSize1, [this] { StepBrushSize(false, form_.Settings().app.BrushScale); });
    // The fixed brushes are made like a menu grab: they become the restore and base brushes.
    const std::pair<const char*, bool> fixed[] = {{cmd::SinglePixel1, false}, {cmd::Circlebrush1, true}};
    for (const auto& [name, circle] : fixed)
        on(name, [this, circle = circle] {
            host_->BeforeBrushCommand();
            // Single pixel is a 1x1 rectangle; the circle is a 3x3 ellipse. Slots and status
            // change only when the brush was made.
            const bool made = circle ? w_.Brush().MakeEllipseBrush(3, 3) : w_.Brush().MakeRectangleBrush(1, 1);
            if (made) BrushGrabbed();
        });
    on(cmd::RemapBrushtoGradient, [this] {
        TProject* project = w_.Current();
        // With no project, the command returns before stopping playback or touching the brush.
        if (!project) return;
        host_->BeforeBrushCommand();
        w_.Brush().RemapToGradient(project->Gradient(project->CurrentGradient(kLayerSelected)));
        // As with the palette remap, only the base slot follows; the restore slot keeps the grab.
        host_->StoreBrushSlots(false);
        host_->BrushChanged();
    });
    on(cmd::Brush, [this] {
        host_->BeforeBrushCommand();
        const ColourPair& pair = form_.Colours().Colour();
        // The low bytes of the foreground and background are the two colours swapped. No slot is
        // rewritten here, so Restore and size steps return to the unswapped brush.
        w_.Brush().SwapColors(uint8_t(pair.foreground & 0xFF), uint8_t(pair.background & 0xFF));
        host_->BrushChanged();
    });
}

} // namespace quillet
