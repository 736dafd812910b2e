// The edit entry points of tile-map projects: after pixels of a frame changed, the engine brings map
// and library in line (SyncArea) and records exactly one undo step.
//
// CommitTileMapEdit(project, frame, x1, y1, x2, y2, mode, duplicate):
// - callers: the drawing tools' host (IToolHost::CommitTileMap) after a stroke, with mode
//   kTileModeProcess and duplicate off; palette and frame commands after they changed pixels.
// - before: the frame holds the edited pixels; the maps and library still hold the state before the
//   edit. The engine takes the cells before from the frame's map itself (into the work tile map), so
//   the caller need not have saved them.
// - after: corners (inclusive pixels) grow to the area the caller must repaint and copy into its clean
//   copy (blocks reverted, and blocks of modified tiles redrawn in this frame). Other frames that show
//   a modified tile were redrawn too; the caller repaints them when it shows them.
// - undo: one record (map, library or both) or none when nothing changed. With sync mode off, the
//   pixels are recorded as a bitmap step against the project's working copy when it has one (the
//   tools' clean copy), otherwise against the work frames.
// Not a tile-map project: nothing happens.
#pragma once

#include <cstdint>

namespace quillet {

class TProject;

void CommitTileMapEdit(TProject& project, int frame, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int mode,
                       bool duplicate);
// The whole current frame.
void CommitWholeFrame(TProject& project, int mode);

} // namespace quillet
