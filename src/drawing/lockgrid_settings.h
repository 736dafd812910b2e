// The project keeps its lock grid in the model's plain record (cell steps, alignment, the two snap flags
// and its symmetry); the tools work on a TLockGrid. These functions carry the values between the two and
// give a project the drawing-library parts it owns (symmetry, pattern processor) on first use.
#pragma once

#include "drawing/lockgrid.h"

#include <cstdint>

namespace quillet {

class TPatternDrawProcessor;
class TProject;
class TSymmetry;
struct TLockGridSettings;

// The tools' grid for a project's record. Dot Lines is a tool preference the project does not store: it
// is kept from `tools`. Either snap flag switches the grid on (older records set them one by one). Cell
// sizes from outside are cut into the window's ranges. A record with both the grid and a symmetry on
// keeps the symmetry and leaves the grid off, as choosing a symmetry does.
TLockGrid LockGridFromSettings(const TLockGridSettings& settings, const TLockGrid& tools);

// The grid back into the record: steps, alignment, and both snap flags set to the grid's switch.
void StoreLockGrid(const TLockGrid& grid, TLockGridSettings& settings);

// A new project's record: steps from the preferences (cut into the window's ranges), grid off.
void InitLockGridSettings(TLockGridSettings& settings, int32_t stepX, int32_t stepY);

// The project's symmetry and pattern processor, made with their defaults when missing. Null only when
// the memory budget refuses the small allocation.
TSymmetry* EnsureSymmetry(TLockGridSettings& settings);
TPatternDrawProcessor* EnsurePatternProcessor(TProject& project);

// Pattern drawing on or off for the project's current frame size; the project's record follows, so the
// views and Width(true) see the cell.
bool SetPatternDrawing(TProject& project, bool on);

} // namespace quillet
