// The Colors menu's items. Kept apart from the canvas code: the colour library and the view renderer
// each have a picture struct of the same name.
#include "shell/editor_ui/colour_binder.h"

#include "base/services.h"
#include "base/texts.h"
#include "colour/commands.h"
#include "drawing/brush.h"
#include "drawing/framework.h"
#include "model/palette.h"
#include "model/project.h"
#include "shell/colours_ui/colour_dialogs.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"

#include <QMainWindow>

#include <algorithm>
#include <functional>

namespace quillet {

namespace {

// Refusals are shown by the commands themselves; only a failed allocation comes back unshown.
void ShowColourError(const TColourResult& result) {
    // Shows the error only when it equals the one text constant compared here; every other error,
    // and an empty one, passes without a message.
    if (!result.error.empty() && result.error == Text("STRING_CONST.0016"))
        services().messages->Show(MessageKind::Error, result.error);
}

// Parameters a dialog let through but the command refuses (a scripted caller, a project that changed).
bool ShowRefusal(const std::string& error) {
    // Returns whether a refusal was shown, so the caller can return before running the command; an
    // empty string means the check passed.
    if (error.empty()) return false;
    services().messages->Show(MessageKind::Error, error);
    return true;
}

} // namespace

// Every Colors item is connected at construction, so the window's actions must exist by then; an
// item the window lacks is skipped by OnCommand.
TColourMenuBinder::TColourMenuBinder(TEditorWiring& wiring, IEditorHost& form) : w_(wiring), form_(form) {
    ConnectCommands();
}

IColourDialogs& TColourMenuBinder::Dialogs() {
    // Returns the scripted dialogs from SetDialogs when they are set, else the modal ones; the
    // binder never deletes the scripted object.
    return dialogs_ ? *dialogs_ : ModalColourDialogs();
}

bool TColourMenuBinder::AskQuantizeSettings() {
    TPresets& presets = form_.Settings().presets;
    TQuantizeSettings settings;
    settings.errorDiffusion = presets.ErrorDiffusion != 0;
    // Stored counts outside 2..256 are clamped before the dialog sees them: a stored 1 shows as 2,
    // and 300 as 256.
    settings.colours = std::clamp(presets.ReduceNumColors, 2, 256);
    settings.optimizedPalette = presets.OptimizedPalette != 0;
    // On Cancel the presets and the store stay untouched.
    if (!Dialogs().AskQuantize(&form_.Window(), settings)) return false;
    // NearestColor and ErrorDiffusion are written as opposite flags, as are OptimizedPalette and
    // CustomPalette, so exactly one flag of each pair is 1.
    presets.NearestColor = settings.errorDiffusion ? 0 : 1;
    presets.ErrorDiffusion = settings.errorDiffusion ? 1 : 0;
    presets.ReduceNumColors = std::clamp(settings.colours, 2, 256);
    presets.OptimizedPalette = settings.optimizedPalette ? 1 : 0;
    presets.CustomPalette = settings.optimizedPalette ? 0 : 1;
    // Into the store at once, so a crash before exit does not lose what the user confirmed.
    TSettingsStore& store = form_.Store();
    const QString section = QStringLiteral("Presets");
    store.WriteInt(section, QStringLiteral("NearestColor"), presets.NearestColor);
    store.WriteInt(section, QStringLiteral("ErrorDiffusion"), presets.ErrorDiffusion);
    store.WriteInt(section, QStringLiteral("ReduceNumColors"), presets.ReduceNumColors);
    store.WriteInt(section, QStringLiteral("OptimizedPalette"), presets.OptimizedPalette);
    store.WriteInt(section, QStringLiteral("CustomPalette"), presets.CustomPalette);
    return true;
}

// Repeats the guards of ConnectProjectCommand (project, playback, pending drawing, history),
// because this method is also called directly through TEditorWiring.
void TColourMenuBinder::ImportColoursFromBrush() {
    TProject* project = w_.Current();
    if (!project || w_.Busy()) return;
    w_.Tools().EndPending();
    TUndo* undo = w_.UndoOf(*project);
    if (!undo) return;
    const TFrame* frame = w_.Brush().GetFrame();
    const TFrame* alphaFrame = w_.Brush().GetAlphaFrame();
    // Without a colour frame there is nothing to import; the alpha frame is optional and goes to
    // the command as null when it is absent.
    if (!frame) return;
    TBrushColours colour{frame->Pixels(), frame->PixelCount(), frame->Palette()};
    TBrushColours alpha;
    if (alphaFrame) alpha = {alphaFrame->Pixels(), alphaFrame->PixelCount(), alphaFrame->Palette()};
    // The count itself is quick; the gauge shows the command is under way while the question waits.
    services().progress->SetPercent(50);
    const TImportColorsOutcome outcome =
        ImportColorsFromBrush(*project, *undo, colour, alphaFrame ? &alpha : nullptr);
    services().progress->SetPercent(0);
    w_.ModelChanged(); // the shared palette now holds the imported colours
    // When the outcome asks for it, the brush is remapped to the changed shared palette.
    if (outcome.remapBrush) w_.RemapBrushToPalette();
}

void TColourMenuBinder::ConnectDialogCommands() {
    // Each item runs through ConnectProjectCommand, which supplies the current project and its
    // history and calls ModelChanged afterwards.
    auto on = [this](const char* name, std::function<void(TProject&, TUndo&)> command) {
        w_.ConnectProjectCommand(name, std::move(command));
    };
    on(cmd::Reducecolors1, [this](TProject& p, TUndo& u) {
        TReduceColorsParams params;
        // A cancelled dialog returns before the check and the command; the wrapper still calls
        // ModelChanged.
        if (!Dialogs().AskReduceColors(&form_.Window(), p.FrameCount(), p.CurrentFrame(), params)) return;
        if (ShowRefusal(CheckReduceColors(p, params))) return;
        ShowColourError(ReduceColors(p, u, params));
    });
    on(cmd::OnePalette1, [this](TProject& p, TUndo& u) {
        TSinglePaletteParams params;
        if (!Dialogs().AskSinglePalette(&form_.Window(), p.FrameCount(), p.IsTileMap(), params)) return;
        if (ShowRefusal(CheckSinglePalette(p, params))) return;
        ShowColourError(SinglePalette(p, u, params));
    });
    on(cmd::miChangeColorChannelBits, [this](TProject& p, TUndo& u) {
        // The editor holds the starting depths. While the dialog is open, each depth shown is
        // proofed into the project and the views redraw, so Cancel must Restore the original; only
        // Apply receives the history.
        TChannelBitsEditor editor(p);
        TChannelDepths depths = editor.Initial();
        const bool confirmed = Dialogs().AskChannelDepths(
            &form_.Window(), p.AlphaEnabled(),
            [this, &editor](const TChannelDepths& shown) {
                editor.Proof(shown);
                w_.ModelChanged();
            },
            depths);
        if (confirmed)
            editor.Apply(u, depths);
        else
            editor.Restore();
    });
    // Connected with OnCommand rather than ConnectProjectCommand, because ImportColoursFromBrush
    // does its own checks and its own refresh.
    w_.OnCommand(cmd::ImportColorsfromBrush1, [this] { ImportColoursFromBrush(); });
}

void TColourMenuBinder::ConnectCommands() {
    auto on = [this](const char* name, std::function<void(TProject&, TUndo&)> command) {
        w_.ConnectProjectCommand(name, std::move(command));
    };
    // The bool picks the variant: false for RemapColors1 and RemapColors2, true for Frame2 and
    // Animation1, each with a current-frame and an all-frames form.
    on(cmd::RemapColors1,
       [](TProject& p, TUndo& u) { ShowColourError(RemapColorsCurrentFrame(p, u, false)); });
    on(cmd::RemapColors2, [](TProject& p, TUndo& u) { ShowColourError(RemapColorsAllFrames(p, u, false)); });
    on(cmd::Frame2, [](TProject& p, TUndo& u) { ShowColourError(RemapColorsCurrentFrame(p, u, true)); });
    on(cmd::Animation1, [](TProject& p, TUndo& u) { ShowColourError(RemapColorsAllFrames(p, u, true)); });
    on(cmd::CountColorsused1, [](TProject& p, TUndo&) { CountColorsUsed(p); });
    on(cmd::Removeunused1, [](TProject& p, TUndo& u) { RemoveUnusedColorsCommand(p, u); });
    on(cmd::Remove1, [](TProject& p, TUndo& u) { RemoveDuplicateColorsCommand(p, u); });
    on(cmd::miCompactColors, [](TProject& p, TUndo& u) { CompactColorsCommand(p, u); });
    on(cmd::miRemoveZeroAlphaPixels, [this](TProject& p, TUndo& u) {
        // Only the low byte of the background is passed: a background of 0x1A3, for example, gives
        // index 0xA3.
        RemoveZeroAlphaPixels(p, u, uint8_t(form_.Colours().Colour().background & 0xFF));
    });
    on(cmd::Picture, [this](TProject& p, TUndo& u) {
        const ColourPair& pair = form_.Colours().Colour();
        // Both colours are cut to their low byte as palette indices before the swap.
        SwapColorsCommand(p, u, uint8_t(pair.foreground & 0xFF), uint8_t(pair.background & 0xFF));
    });
    ConnectDialogCommands();
}

} // namespace quillet
