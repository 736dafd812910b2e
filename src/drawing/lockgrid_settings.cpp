/*
 * Carries lock-grid values between the project's stored record and the tools' TLockGrid, and
 * creates the project's symmetry and pattern processor on demand. InitLockGridSettings reuses the
 * same clamp-and-store path that StoreLockGrid uses, so a new record passes the same range checks.
 * Each Ensure function checks the memory budget with MayAllocate, then uses a non-throwing new,
 * then hands the object to its owner through Attach. A later call finds that object and returns
 * it, so the object is made only once.
 */
#include "drawing/lockgrid_settings.h"

#include "base/numeric.h"
#include "base/services.h"
#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "model/project.h"

#include <new>

namespace quillet {

TLockGrid LockGridFromSettings(const TLockGridSettings& settings, const TLockGrid& tools) {
    TLockGrid grid;
    grid.cellWidth = settings.snapXStep;
    grid.cellHeight = settings.snapYStep;
    grid.alignLeft = settings.alignLeft;
    grid.alignTop = settings.alignTop;
    grid.enabled = settings.snapX || settings.snapY;
    grid.dotLines = tools.dotLines;
    grid.symmetryOn = settings.symmetry && settings.symmetry->GetKind() != TSymmetry::kOff;
    // Snapped stamps and their symmetric copies would disagree; the symmetry wins as when it is chosen.
    if (grid.symmetryOn) grid.enabled = false;
    // Clamp runs after the copy, so a stored step of 2000 comes back as 1024.
    grid.Clamp();
    return grid;
}

void StoreLockGrid(const TLockGrid& grid, TLockGridSettings& settings) {
    settings.snapXStep = grid.cellWidth;
    settings.snapYStep = grid.cellHeight;
    settings.alignLeft = grid.alignLeft;
    settings.alignTop = grid.alignTop;
    // Both flags get the same value, so a record with only snapY set comes back from a round trip
    // with both flags set.
    settings.snapX = settings.snapY = grid.enabled;
}

void InitLockGridSettings(TLockGridSettings& settings, int32_t stepX, int32_t stepY) {
    TLockGrid grid;
    grid.cellWidth = stepX;
    grid.cellHeight = stepY;
    // enabled keeps its default of false, so both snap flags are stored off.
    grid.Clamp();
    StoreLockGrid(grid, settings);
}

TSymmetry* EnsureSymmetry(TLockGridSettings& settings) {
    if (!settings.symmetry) {
        if (!MayAllocate(sizeof(TSymmetry))) return nullptr;
        TSymmetry* symmetry = new (std::nothrow) TSymmetry();
        if (!symmetry) return nullptr;
        settings.symmetry = Attach(symmetry);
    }
    return settings.symmetry.get();
}

TPatternDrawProcessor* EnsurePatternProcessor(TProject& project) {
    if (!project.PatternProcessor()) {
        if (!MayAllocate(sizeof(TPatternDrawProcessor))) return nullptr;
        TPatternDrawProcessor* processor = new (std::nothrow) TPatternDrawProcessor();
        if (!processor) return nullptr;
        project.SetPatternProcessor(Attach(processor));
    }
    return project.PatternProcessor();
}

bool SetPatternDrawing(TProject& project, bool on) {
    TPatternDrawProcessor* processor = EnsurePatternProcessor(project);
    // When allocation fails, the pattern state is left as it was and the caller learns this from
    // the false result.
    if (!processor) return false;
    processor->Clamp();
    processor->SetEnabled(on, project.Width(), project.Height(), &project.patternRepeat);
    return true;
}

} // namespace quillet
