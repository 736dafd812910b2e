// The undo history: the base of every recorded operation, the list with its position, and the two
// structural operations (simple frame commands and groups of operations).
//
// An operation captures the state before a change when it is recorded. The state after it is captured
// lazily by SaveRedoState, which Undo calls first; Redo of an operation that was never undone therefore
// does nothing. Bulky data goes to the operation's spill file in the process's private temporary
// folder and the file is deleted with the operation.
//
// New kinds (the whole-project resize, tile maps and tile libraries) derive from TProcessedOperation,
// implement the three slots and describe what they touched in ReportEffect; nothing else in the history
// needs to know them.
#pragma once

#include "history/undo_subject.h"
#include "model/rectangle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TOperationHistory;

// What a run of undone or redone operations touched, gathered for the views.
struct TUndoEffect {
    TGreedyRectangle area;
    // Frame of the accumulated area; -1 = none or not frame-specific.
    int frame = -1;
    // Frame of the last bitmap-like operation, to restart the area when the frame changes.
    int areaFrame = -1;
    bool maskChanged = false;
    bool wholeImageChanged = false;
    bool sizeChanged = false;
    // The tile palette window should refresh (anything but pixel rectangles and masks).
    bool tilesChanged = false;

    // Helpers for ReportEffect implementations.
    void IncludeFrameArea(int frameNumber, const TRectangle& rect);
    void IncludeWholeImage(const IUndoSubject& subject, int frameNumber);
};

class TProcessedOperation {
public:
    explicit TProcessedOperation(TOperationHistory* history, std::string description = {});
    virtual ~TProcessedOperation() = default;
    TProcessedOperation(const TProcessedOperation&) = delete;
    TProcessedOperation& operator=(const TProcessedOperation&) = delete;

    // Restores the state before the operation. An operation whose after-state cannot be saved restores
    // nothing and returns false, so that a later Redo never silently does nothing.
    virtual bool Undo() = 0;
    // Captures what Redo needs (the project's current state) unless it was captured already.
    virtual bool SaveRedoState() = 0;
    virtual bool Redo() = 0;
    // Default: the whole image of the current frame changed.
    virtual void ReportEffect(TUndoEffect& effect) const;
    // Moves state an operation keeps in memory (see TOperationHistory::Defer) to its spill file.
    virtual void Settle() {}

    const std::string& Description() const { return description_; }
    TOperationHistory* History() const { return history_; }
    bool HasContent() const { return hasContent_; }
    // Process-wide number given at construction; it makes spill file names unique.
    uint32_t SequenceNumber() const { return sequence_; }

protected:
    std::string description_;
    TOperationHistory* history_;
    bool hasContent_ = false;
    uint32_t sequence_;
};

// The spill file of an operation: "<private temp folder>/ql_undo_<project id>_<sequence><suffix>".
// Empty when the private folder cannot be made.
std::string SpillFileName(const IUndoSubject& subject, uint32_t sequence, const char* suffix = ".$$$");
// Removes a spill file (missing files are fine).
void DeleteSpillFile(const std::string& fileName);

// A reusable block of bytes (no zero-filling on reuse).
struct TByteBlock {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
};

class TOperationHistory {
public:
    using AddHandler = std::function<void(TProcessedOperation&)>;
    using MoveHandler = std::function<void(const std::vector<TProcessedOperation*>&)>;

    // The project counts as saved at position 0 unless it is already modified (an import, say).
    explicit TOperationHistory(IUndoSubject* project);
    ~TOperationHistory();
    TOperationHistory(const TOperationHistory&) = delete;
    TOperationHistory& operator=(const TOperationHistory&) = delete;

    IUndoSubject* Project() const { return project_; }
    // Where the spill files go: the process's private temporary folder.
    std::string UndoDirectory() const;

    // Destroys every operation after the position, appends the operation and moves to it; the project
    // becomes modified. A null operation is ignored.
    void Add(std::unique_ptr<TProcessedOperation> operation);
    // List length including the empty leading entry.
    int Count() const { return static_cast<int>(operations_.size()); }
    int Position() const { return position_; }
    // Null for the leading entry and beyond the end.
    TProcessedOperation* Get(int index) const;

    // Undoes or redoes towards target one operation at a time. At the first operation that fails the
    // walk stops there: the position is where the last successful step left it, the result is false.
    // The move handler hears of the operations really processed (none: no call). A target outside
    // 0 .. Count()-1 or equal to the position does nothing and returns true.
    bool MoveTo(int target);
    void Clear();

    // Call after the project was written: the current position becomes the saved state. The modified
    // flag follows whether the position equals the saved one after every move.
    void MarkSaved();
    // -1 when no reachable position matches the saved file.
    int SavedPosition() const { return savedPosition_; }

    // An operation may keep its state in memory instead of compressing it while the user waits
    // (the end of a stroke); it is written to its spill file by Settle, which the editor's idle
    // processing calls. Quick strokes in a row all wait for it, up to a limit of bytes held this way;
    // beyond it the oldest are settled at once.
    void Defer(TProcessedOperation* operation, size_t bytes);
    void Settle();
    void SetDeferredLimit(size_t bytes) { deferredLimit_ = bytes; }
    // Called by a deferring operation's destructor.
    void Forget(const TProcessedOperation* operation);
    // A block of at least `bytes` for deferred state, reusing the last one given back; an empty
    // block when the memory budget refuses.
    TByteBlock TakeBlock(size_t bytes);
    void GiveBack(TByteBlock block);

    void SetOnAdd(AddHandler handler) { onAdd_ = std::move(handler); }
    void SetOnMove(MoveHandler handler) { onMove_ = std::move(handler); }

private:
    IUndoSubject* project_;
    std::vector<std::unique_ptr<TProcessedOperation>> operations_;
    int position_ = 0;
    int savedPosition_ = 0;
    AddHandler onAdd_;
    MoveHandler onMove_;
    struct Waiting {
        TProcessedOperation* operation;
        size_t bytes;
    };
    std::vector<Waiting> deferred_;
    size_t deferredLimit_ = size_t(64) << 20;
    std::vector<std::unique_ptr<TProcessedOperation>> dropped_;
    TByteBlock spare_;
};

// Frame commands that undo themselves by their own inverse.
class TSimpleOperation final : public TProcessedOperation {
public:
    enum Kind : uint8_t {
        ScrollLeft = 0,
        ScrollRight = 1,
        ScrollUp = 2,
        ScrollDown = 3,
        ReverseFrames = 4,
        MirrorFrames = 5,
        FlipFrames = 6,
        SwapFrames = 7,
    };

    TSimpleOperation(TOperationHistory* history, int kind, int first, int last, std::string description = {});
    bool Undo() override;
    bool SaveRedoState() override { return true; }
    bool Redo() override;

    int Kind() const { return kind_; }

private:
    bool Apply(int kind);

    IUndoSubject* project_;
    int first_;
    int last_;
    int kind_;
};

// A group undone last-to-first and redone first-to-last, stopping at the first failure.
class TCombinedOperation : public TProcessedOperation {
public:
    explicit TCombinedOperation(TOperationHistory* history, std::string description = {});
    void AddOperation(std::unique_ptr<TProcessedOperation> operation);
    int OperationCount() const { return static_cast<int>(operations_.size()); }

    bool Undo() override;
    bool SaveRedoState() override;
    bool Redo() override;
    void ReportEffect(TUndoEffect& effect) const override;

private:
    std::vector<std::unique_ptr<TProcessedOperation>> operations_;
};

} // namespace quillet
