// The Colors menu's items. Kept apart from the canvas code: the colour library and the view renderer
// each have a picture struct of the same name.
#include "base/services.h"
#include "base/texts.h"
#include "colour/commands.h"
#include "model/project.h"
#include "shell/editor_wiring.h"
#include "shell/mainwindow.h"

#include <QAction>

#include <functional>

namespace quillet {

namespace {

// Refusals are shown by the commands themselves; only a failed allocation comes back unshown.
void ShowColourError(const TColourResult& result) {
    if (!result.error.empty() && result.error == Text("STRING_CONST.0016"))
        services().messages->Show(MessageKind::Error, result.error);
}

} // namespace

void TEditorWiring::ConnectColourCommands() {
    // Every command ends pending drawing first and refreshes afterwards; it runs on the current
    // project with its history.
    auto on = [this](const char* name, std::function<void(TProject&, TUndo&)> command) {
        QAction* action = form_.Command(name);
        if (!action) return;
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
            TProject* project = Current();
            if (!project || Busy()) return;
            tools_->EndPending();
            TUndo* undo = UndoOf(*project);
            if (!undo) return;
            command(*project, *undo);
            ModelChanged();
        });
    };
    on("RemapColors1", [](TProject& p, TUndo& u) { ShowColourError(RemapColorsCurrentFrame(p, u, false)); });
    on("RemapColors2", [](TProject& p, TUndo& u) { ShowColourError(RemapColorsAllFrames(p, u, false)); });
    on("Frame2", [](TProject& p, TUndo& u) { ShowColourError(RemapColorsCurrentFrame(p, u, true)); });
    on("Animation1", [](TProject& p, TUndo& u) { ShowColourError(RemapColorsAllFrames(p, u, true)); });
    on("CountColorsused1", [](TProject& p, TUndo&) { CountColorsUsed(p); });
    on("Removeunused1", [](TProject& p, TUndo& u) { RemoveUnusedColorsCommand(p, u); });
    on("Remove1", [](TProject& p, TUndo& u) { RemoveDuplicateColorsCommand(p, u); });
    on("miCompactColors", [](TProject& p, TUndo& u) { CompactColorsCommand(p, u); });
    on("miRemoveZeroAlphaPixels", [this](TProject& p, TUndo& u) {
        RemoveZeroAlphaPixels(p, u, uint8_t(form_.Colours().Colour().background & 0xFF));
    });
    on("Picture", [this](TProject& p, TUndo& u) {
        const ColourPair& pair = form_.Colours().Colour();
        SwapColorsCommand(p, u, uint8_t(pair.foreground & 0xFF), uint8_t(pair.background & 0xFF));
    });
}

} // namespace quillet
