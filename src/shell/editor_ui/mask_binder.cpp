/*
 * Connects the Mask menu items through one wrapper. Each item gets the current project and its
 * undo, runs, then the tools are told the frame changed, the views redraw and the form refreshes.
 * Nothing runs without a project, while busy, or when the project has no undo.
 */
#include "shell/editor_ui/mask_binder.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/framework.h"
#include "history/undo.h"
#include "model/project.h"
#include "model/rectangle.h"
#include "model/stencil_selection.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/editor_ui/editor_host.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"

#include <QMainWindow>

#include <functional>

namespace quillet {

namespace {

void ShowNoMemory(TSelectionResult result) {
    // Only NoMemory shows a message; every other result stays silent.
    if (result == TSelectionResult::NoMemory)
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.000D"));
}

} // namespace

TMaskMenuBinder::TMaskMenuBinder(TEditorWiring& wiring, IEditorHost& form) : w_(wiring), form_(form) {
    // Each runs on the current project after pending drawing ended; the views follow the mask.
    auto on = [this](const char* name, std::function<void(TProject&, TUndo&)> command) {
        w_.OnCommand(name, [this, command = std::move(command)] {
            TProject* project = w_.Current();
            if (!project || w_.Busy()) return;
            w_.Tools().EndPending();
            TUndo* undo = w_.UndoOf(*project);
            if (!undo) return;
            command(*project, *undo);
            w_.Tools().FrameChangedOutside();
            w_.RenderViews();
            form_.RefreshAll();
        });
    };
    on(cmd::Mask1, [this](TProject& p, TUndo&) {
        ShowNoMemory(ToggleMask(p, form_.Settings().presets.autoUpdateStencilOnSwitch));
    });
    on(cmd::miMaskSelectAll, [](TProject& p, TUndo&) { ShowNoMemory(SelectAll(p)); });
    on(cmd::miMaskInvert, [](TProject& p, TUndo& u) {
        // An undo record is made only when the result is MaskInverted.
        if (InvertSelection(p) == TSelectionResult::MaskInverted) u.RecordMaskInvert();
    });
    on(cmd::miMaskSelectNone, [](TProject& p, TUndo& u) {
        // Does nothing without a mask. The whole-image mask is snapshotted and recorded first. If
        // either step fails, a warning is shown but the selection is still cleared.
        if (!p.HasMask()) return;
        const TRectangle whole = MakeRect(0, 0, p.Width(), p.Height());
        if (!p.SnapshotMask(whole) || !u.RecordMask(whole))
            services().messages->Show(MessageKind::Warning, Text("STRING_CONST.history.warning.noMemoryForUndo"));
        SelectNone(p);
    });
}

} // namespace quillet
