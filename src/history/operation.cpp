/*
 * Provides the shared base of undo steps and the history list that moves between them.
 * TOperationHistory keeps the operations with slot 0 as a placeholder, a position marking the last
 * applied one, and the position matching the saved file. MoveTo undoes or redoes one step at a
 * time. Records that delay their spill file wait on a deferred list with a byte limit and are
 * settled at idle time. A single spare byte block is reused between records. TSimpleOperation
 * undoes a frame command by applying its inverse, and TCombinedOperation runs its children in
 * order, rolling back on failure.
 */
#include "history/operation.h"

#include "base/services.h"
#include "base/tempdir.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace quillet {
namespace {

// Each operation constructor takes the next number, starting at 1. SpillFileName puts it in the
// file name, so files from different operations of one project differ.
std::atomic<uint32_t> gSequence{0};

} // namespace

void TUndoEffect::IncludeFrameArea(int frameNumber, const TRectangle& rect) {
    // The area covers only one frame. Including frame 3 and then frame 4 leaves just frame 4's
    // rectangle.
    if (frameNumber != areaFrame) area.Reset();
    area.Include(rect);
    areaFrame = frameNumber;
    frame = frameNumber;
}

void TUndoEffect::IncludeWholeImage(const IUndoSubject& subject, int frameNumber) {
    // areaFrame is not changed here, so a later IncludeFrameArea for another frame discards this
    // whole-image area.
    area.Include(MakeRect(0, 0, subject.Width(), subject.Height()));
    frame = frameNumber;
    wholeImageChanged = true;
}

TProcessedOperation::TProcessedOperation(TOperationHistory* history, std::string description)
    : description_(std::move(description)), history_(history), sequence_(++gSequence) {}

// The default reports the whole canvas of the current frame for operations that do not say more.
void TProcessedOperation::ReportEffect(TUndoEffect& effect) const {
    const IUndoSubject& subject = *history_->Project();
    effect.IncludeWholeImage(subject, subject.CurrentFrame());
    effect.tilesChanged = true;
}

std::string SpillFileName(const IUndoSubject& subject, uint32_t sequence, const char* suffix) {
    const std::string folder = PrivateTempDir();
    // With no private temporary folder, the empty name tells the caller that nothing can be
    // spilled.
    if (folder.empty()) return {};
    return folder + "/ql_undo_" + std::to_string(subject.ProjectId()) + "_" + std::to_string(sequence) +
           suffix;
}

void DeleteSpillFile(const std::string& fileName) {
    // An empty name means no file was made. A failed unlink is ignored.
    if (!fileName.empty()) ::unlink(fileName.c_str());
}

// ---------------------------------------------------------------------------------------------
// TOperationHistory

TOperationHistory::TOperationHistory(IUndoSubject* project) : project_(project) {
    // Slot 0 holds no operation. Get refuses index 0, and position 0 means everything is undone.
    // savedPosition_ -1 means no position matches the saved file.
    operations_.emplace_back(); // the state before the first operation
    savedPosition_ = project_ && project_->IsModified() ? -1 : 0;
}

TOperationHistory::~TOperationHistory() {
    // Operations are destroyed without settling: their files would go with them anyway.
    deferred_.clear();
    dropped_.clear();
    operations_.clear();
}

void TOperationHistory::Defer(TProcessedOperation* operation, size_t bytes) {
    // The operation is removed first so that it is never listed twice.
    Forget(operation);
    deferred_.push_back({operation, bytes});
    size_t held = 0;
    for (const Waiting& waiting : deferred_)
        held += waiting.bytes;
    // The oldest records are settled first until the total fits, and the newest always stays. For
    // example, with a limit of 100, waiting 60 plus a new 50 gives 110, so the 60 is settled and
    // 50 remains.
    while (held > deferredLimit_ && deferred_.size() > 1) {
        const Waiting oldest = deferred_.front();
        deferred_.erase(deferred_.begin());
        held -= oldest.bytes;
        oldest.operation->Settle();
    }
}

void TOperationHistory::Settle() {
    // Dropped operations go first: their destructors take them off the waiting list.
    dropped_.clear();
    // The list is emptied before the loop, so each entry is settled once, and the loop runs over
    // its own copy while deferred_ changes.
    const std::vector<Waiting> waiting = std::exchange(deferred_, {});
    for (const Waiting& entry : waiting)
        entry.operation->Settle();
}

void TOperationHistory::Forget(const TProcessedOperation* operation) {
    std::erase_if(deferred_, [&](const Waiting& waiting) { return waiting.operation == operation; });
}

TByteBlock TOperationHistory::TakeBlock(size_t bytes) {
    // The spare is reused whenever it is large enough, even when it is far larger than needed.
    if (spare_.capacity >= bytes && spare_.data) return std::exchange(spare_, {});
    // A refused allocation returns an empty block, which the caller must check.
    if (!MayAllocate(bytes)) return {};
    TByteBlock block;
    // The contents start uninitialised, so callers must write every byte they later read.
    block.data = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    block.capacity = bytes;
    return block;
}

void TOperationHistory::GiveBack(TByteBlock block) {
    // One spare is kept, the larger; a huge one is not worth holding on to between edits.
    constexpr size_t kLargestSpare = size_t(64) << 20;
    // A block that is not kept is freed when this function returns.
    if (block.capacity > spare_.capacity && block.capacity <= kLargestSpare) spare_ = std::move(block);
}

std::string TOperationHistory::UndoDirectory() const {
    return PrivateTempDir();
}

void TOperationHistory::Add(std::unique_ptr<TProcessedOperation> operation) {
    if (!operation) return;
    // The undone operations a deferred record replaces are dropped at idle time with their files:
    // deleting a file on the edit's path costs as much as the rest of the record.
    if (!deferred_.empty() && operation.get() == deferred_.back().operation)
        for (size_t k = size_t(position_) + 1; k < operations_.size(); ++k)
            dropped_.push_back(std::move(operations_[k]));
    // Cutting the list destroys every undone operation after the position, except those just moved
    // to dropped_.
    operations_.resize(size_t(position_) + 1);
    if (savedPosition_ > position_) savedPosition_ = -1; // the saved state was just thrown away
    operations_.push_back(std::move(operation));
    position_ = Count() - 1;
    if (onAdd_) onAdd_(*operations_.back());
    if (project_) project_->SetModified(true);
}

TProcessedOperation* TOperationHistory::Get(int index) const {
    // Index 0 is the placeholder, so valid indices run from 1 to Count() - 1.
    if (index < 1 || index >= Count()) return nullptr;
    return operations_[size_t(index)].get();
}

bool TOperationHistory::MoveTo(int target) {
    // A target that is out of range counts as success and changes nothing.
    if (target == position_ || target < 0 || target >= Count()) return true;
    std::vector<TProcessedOperation*> processed;
    bool ok = true;
    while (position_ != target) {
        if (target < position_) {
            TProcessedOperation* operation = operations_[size_t(position_)].get();
            // Undo applies to the operation at the position and redo to the one after it. For
            // example, going from 5 to 2 undoes 5, 4 and 3.
            if (!operation->Undo()) {
                ok = false;
                // position_ stays at the last step that succeeded, and the steps already taken are
                // still reported below.
                break;
            }
            processed.push_back(operation);
            --position_;
        } else {
            TProcessedOperation* operation = operations_[size_t(position_) + 1].get();
            if (!operation->Redo()) {
                ok = false;
                break;
            }
            processed.push_back(operation);
            ++position_;
        }
    }
    // With savedPosition_ at -1, the project is marked modified at every position.
    if (project_ && !processed.empty()) project_->SetModified(position_ != savedPosition_);
    if (onMove_ && !processed.empty()) onMove_(processed);
    return ok;
}

void TOperationHistory::Clear() {
    dropped_.clear();
    // Only the placeholder is kept.
    operations_.resize(1);
    position_ = 0;
    // Whatever the project holds now is the new origin; it matches the file only when unmodified.
    savedPosition_ = project_ && project_->IsModified() ? -1 : 0;
}

void TOperationHistory::MarkSaved() {
    savedPosition_ = position_;
}

// ---------------------------------------------------------------------------------------------
// TSimpleOperation

TSimpleOperation::TSimpleOperation(TOperationHistory* history, int kind, int first, int last,
                                   std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()), first_(first),
      last_(last), kind_(kind) {
    hasContent_ = true;
}

bool TSimpleOperation::Apply(int kind) {
    IUndoSubject& project = *project_;
    // Range commands skip the spare frame 0 and frames past the end. When first is greater than
    // last, the scroll loop does nothing.
    const int first = std::max(first_, 1);
    const int last = std::min(last_, project.FrameCount());
    switch (kind) {
    case ScrollLeft:
    case ScrollRight:
    case ScrollUp:
    case ScrollDown:
        for (int n = first; n <= last; ++n) {
            if (kind == ScrollLeft) project.ScrollLeft(n);
            if (kind == ScrollRight) project.ScrollRight(n);
            if (kind == ScrollUp) project.ScrollUp(n);
            if (kind == ScrollDown) project.ScrollDown(n);
        }
        return true;
    case ReverseFrames:
        project.ReverseFrames(first, last);
        return true;
    case MirrorFrames:
    case FlipFrames:
        project.MirrorFrames(first, last, kind == MirrorFrames);
        return true;
    case SwapFrames:
        // Frames first and last as recorded (either may be the spare frame, 0).
        if (first_ < 0 || last_ < 0 || first_ > project.FrameCount() || last_ > project.FrameCount())
            return false;
        project.SwapFrames(first_, last_);
        return true;
    default:
        return false;
    }
}

bool TSimpleOperation::Redo() {
    return Apply(kind_);
}

bool TSimpleOperation::Undo() {
    static constexpr int kInverse[] = {ScrollRight,   ScrollLeft,   ScrollDown, ScrollUp,
                                       ReverseFrames, MirrorFrames, FlipFrames, SwapFrames};
    if (kind_ < 0 || kind_ > SwapFrames) return false;
    return Apply(kInverse[kind_]);
}

// ---------------------------------------------------------------------------------------------
// TCombinedOperation

TCombinedOperation::TCombinedOperation(TOperationHistory* history, std::string description)
    : TProcessedOperation(history, std::move(description)) {}

void TCombinedOperation::AddOperation(std::unique_ptr<TProcessedOperation> operation) {
    if (!operation) return;
    // Any child makes the group count as a change. A null child is ignored.
    hasContent_ = true;
    operations_.push_back(std::move(operation));
}

bool TCombinedOperation::SaveRedoState() {
    for (auto& operation : operations_)
        if (!operation->SaveRedoState()) return false;
    return true;
}

bool TCombinedOperation::Undo() {
    if (!SaveRedoState()) return false;
    // Children are undone in reverse order, so each sees the state it was recorded against.
    for (size_t i = operations_.size(); i-- > 0;) {
        if (!operations_[i]->Undo()) {
            // Put back what was already undone, so the group stays wholly applied.
            for (size_t j = i + 1; j < operations_.size(); ++j)
                operations_[j]->Redo();
            return false;
        }
    }
    return true;
}

bool TCombinedOperation::Redo() {
    for (size_t i = 0; i < operations_.size(); ++i) {
        if (!operations_[i]->Redo()) {
            // Children that were already redone are undone again, newest first, so a failed redo
            // leaves the group fully undone.
            for (size_t j = i; j-- > 0;)
                operations_[j]->Undo();
            return false;
        }
    }
    return true;
}

void TCombinedOperation::ReportEffect(TUndoEffect& effect) const {
    // Effects are merged in child order. IncludeFrameArea keeps only the last frame's area when
    // children name different frames.
    for (const auto& operation : operations_)
        operation->ReportEffect(effect);
}

} // namespace quillet
