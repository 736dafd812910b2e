// The selection mask of a project: switching it on and off, the snapshot taken while it is edited,
// the previous mask (kept in a file by the project host), and the rotating backups of the project file.
#include "model/project.h"

#include "base/services.h"
#include "base/texts.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <unistd.h>

namespace quillet {

namespace {

// An empty path does nothing; removal errors are swallowed, so a file that is already gone is not
// an error.
void RemoveFile(const std::string& path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

// Turning off always succeeds and keeps the old mask as the previous mask through DropMask.
// Turning on leaves an existing mask of the project's size untouched; otherwise it creates or
// resizes one and clears it. False means allocation failed, and then neither mask nor snapshot
// remains.
bool TProject::EnableMask(bool on) {
    if (!on) {
        DropMask();
        return true;
    }
    if (mask_ && mask_->Width() == Width() && mask_->Height() == Height()) return true;
    // nothrow new returns null on failure, which is handled together with a failing SetSize below.
    if (!mask_) mask_.reset(new (std::nothrow) TBooleanMap);
    if (!mask_ || !mask_->SetSize(Width(), Height())) {
        mask_.reset();
        maskSnapshot_.reset();
        return false;
    }
    mask_->Clear();
    // The old snapshot no longer matches a resized or cleared mask.
    maskSnapshot_.reset();
    return true;
}

void TProject::DropMask() {
    // Saved before the reset, since SavePreviousMask needs the live mask.
    if (mask_) SavePreviousMask();
    mask_.reset();
    maskSnapshot_.reset();
}

// The first call, or the first after a size change, copies the whole mask whatever rect is; later
// calls copy only the part of rect inside the mask into the snapshot. False only when there is no
// mask or the copy cannot be allocated.
bool TProject::SnapshotMask(const TRectangle& rect) {
    if (!mask_) return false;
    if (!maskSnapshot_ || maskSnapshot_->Width() != mask_->Width() ||
        maskSnapshot_->Height() != mask_->Height()) {
        std::unique_ptr<TBooleanMap> copy(new (std::nothrow) TBooleanMap);
        if (!copy || !copy->SetSize(mask_->Width(), mask_->Height())) return false;
        copy->Paste(0, 0, *mask_, MakeRect(0, 0, mask_->Width(), mask_->Height()));
        maskSnapshot_ = std::move(copy);
        return true;
    }
    const TRectangle area = Intersect(rect, MakeRect(0, 0, mask_->Width(), mask_->Height()));
    if (HasArea(area)) maskSnapshot_->Paste(area.left, area.top, *mask_, area);
    return true;
}

// Copies the clipped rect back from the snapshot into the mask; does nothing unless both maps
// exist.
void TProject::RestoreMaskArea(const TRectangle& rect) {
    if (!mask_ || !maskSnapshot_) return;
    const TRectangle area = Intersect(rect, MakeRect(0, 0, maskSnapshot_->Width(), maskSnapshot_->Height()));
    if (HasArea(area)) mask_->Paste(area.left, area.top, *maskSnapshot_, area);
}

// The host writes the file (the model does not know how files are stored); without one nothing is kept.
bool TProject::SavePreviousMask() {
    if (!mask_) return false;
    // The earlier file is deleted first, so a project has at most one previous-mask file; an empty
    // name from the host means nothing was kept.
    DeletePreviousMaskFile();
    previousMaskFile_ = ProjectHost().WritePreviousMask(projectId_, *mask_);
    return !previousMaskFile_.empty();
}

bool TProject::RestorePreviousMask() {
    if (previousMaskFile_.empty() || !mask_) return false;
    // NoMemory keeps the file for a later attempt; OtherSize and Failed fall through, delete the
    // file and forget its name.
    switch (ProjectHost().ReadPreviousMask(previousMaskFile_, *mask_)) {
    case TPreviousMaskRead::Restored: return true;
    case TPreviousMaskRead::NoMemory: return false;
    case TPreviousMaskRead::OtherSize:
    case TPreviousMaskRead::Failed: break;
    }
    DeletePreviousMaskFile();
    return false;
}

void TProject::DeletePreviousMaskFile() {
    RemoveFile(previousMaskFile_);
    previousMaskFile_.clear();
}

// ---------------------------------------------------------------------------------------------
// Rotating backups

std::string TProject::BackupName(const std::string& projectFile, int k) {
    // k 0 is the project file itself, which is the rotation's source for slot 1; for "a.qlp" and k
    // 2 the result is "a-backup#2.qlp".
    if (k <= 0) return projectFile;
    const std::filesystem::path path(projectFile);
    std::filesystem::path stem = path;
    stem.replace_extension();
    return stem.string() + "-backup#" + std::to_string(k) + kProjectExtension;
}

std::string TProject::RotateAutoBackups() {
    // Runs only for a saved project that has a file name and at least one backup slot.
    if (!saved || autoBackupFiles <= 0 || fileName_.empty()) return {};
    const int64_t now = services().clock->TickMs();
    // After the first backup, the next one waits autoBackupTime minutes: with 10 that is 600000
    // ms.
    if (autoBackupDone && now - lastAutoBackupTick < int64_t(autoBackupTime) * 60000) return {};
    // Walks from the oldest slot down, so each file moves one slot older before its own source is
    // overwritten: with 3 slots, #2→#3, #1→#2, project file→#1. Missing sources are skipped.
    for (int k = autoBackupFiles; k >= 1; --k) {
        const std::string source = BackupName(fileName_, k - 1), target = BackupName(fileName_, k);
        std::error_code error;
        if (!std::filesystem::exists(source, error)) continue;
        // Copy beside the target and rename over it, so a failed copy never leaves half a backup.
        const std::string temporary = target + ".tmp" + std::to_string(getpid());
        if (!std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing,
                                        error)) {
            RemoveFile(temporary);
            // Stops at the first failure and returns its text; the tick and done flag are not
            // updated, so the next call tries again at once.
            return Text("STRING_CONST.project.error.backupFailed", {target, error.message()});
        }
        std::filesystem::rename(temporary, target, error);
        if (error) {
            RemoveFile(temporary);
            return Text("STRING_CONST.project.error.backupFailed", {target, error.message()});
        }
    }
    lastAutoBackupTick = now;
    autoBackupDone = true;
    return {};
}

} // namespace quillet
