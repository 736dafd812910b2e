// The menu items that have no handler yet, each with the reason it waits. The main window keeps every
// one of them disabled (ComputeEnabling), so no item is silently inert; the command-table guard test
// checks that every other item is connected and that none of these is. An item leaves this list in
// the change that connects it.
#pragma once

#include <string_view>

namespace quillet {

inline constexpr const char* kWaitingCommands[] = {
    // Projects: their settings window is not built yet; printing neither.
    "miProjectSettings", "P1",
    // The frame clipboard, frame operations, the spare frame and animation building.
    "CutFrametoClipboard1", "CopyFrametoClipboard1", "PasteFramefromClipboard1", "InsertFramefromClipboard2",
    "menuEmptyClipboard", "Clear1", "Resize2", "Copy1", "Add1", "Delete1", "SparePage1", "SparePage2",
    "FrameSparePage1", "DeleteSpareFrame1", "Left1", "Right1", "Up1", "Down1", "ScrollallFrames", "Fix1",
    "NumberofFrames1", "InsertFrames", "DeleteFrames", "RevertFrames1", "FlipFramesHorizontal",
    "FlipFramesVertical", "CreateAnimation1", "CreatefromUndoBuffer1", "CreatefromColorCycling1",
    "CreateSpriteboard1", "Effects",
    // Layers, the alpha layer switch and the light table.
    "miAlphaLayerEnabled", "AdjustLighttable1", "LighttableOn1", "MeltFrames1", "mianExportasImage",
    // The palette and gradient editors.
    "EditPalette1", "EditGrad1", "ResettoDefault1", "GetPalettefromBrush1", "CopyPalette1", "GradientDir1",
    "shortcutNextGradient", "shortcutPreviousGradient",
    // Tile maps and tile libraries.
    "TileMapSettings", "CheckforErrors1", "RepairErrors1", "Optimize1", "mitmTurnProjectIntoTileMaps",
    "mitmSettings", "mitmOptimize", "mitmRemoveEmptyTiles", "mitmImportTiles", "miTileMapDataExport3", "Import",
    "Export1", "Manipulation", "shortcutNextTile", "shortcutPreviousTile",
    // The stencil window.
    "MakeStencil1",
    // Brush files of one brush or animbrush, the AnimBrush grab settings and the transparent-colour
    // dialog of the Brush menu.
    "Load2", "Save1", "Open2", "Save2", "Settings1", "ChangetransparentColor1",
    // Editor items whose pieces exist but are not connected yet: playing in the canvas, the indicator
    // layer, the requester.
    "AnimateMagnifyWindow1", "miToggleIndicatorLayer", "ClearRequester",
    // Pixel rows and columns, filling with a drawing colour.
    "miInsertPixelColumn", "miInsertPixelRow", "miRemovePixelColumn", "miRemovePixelRow",
    "miFillWithForegroundColor", "miFillwithBackgroundColor",
};

inline bool IsWaitingCommand(std::string_view name) {
    for (const char* waiting : kWaitingCommands)
        if (name == waiting) return true;
    return false;
}

} // namespace quillet
