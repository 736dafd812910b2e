// The clean copy of the frame the tools draw on, and the previews drawn over that frame.
//
// Previews (the brush under the pointer, a shape being dragged, rubber bands and outlines) are drawn
// straight into the frame; every area they touch is tracked here and erased by copying the clean copy
// (the project's working copy) back over it, so only committed results ever reach the clean copy. The
// clean copy belongs to one project, frame, size and layer set and is taken anew when any of them
// changed. After a captured stroke's commit it lags the frame over what the stroke touched: those areas
// are deferred and brought up at an idle moment or before the next read, whichever comes first.
//
// The tracking painter draws the brush's stamps and spans through this: whatever it lays down is
// tracked, and filled shapes in Selection mode select their spans into the mask instead.
#pragma once

#include "drawing/shapes.h"
#include "drawing/shapes_brush.h"
#include "model/rectangle.h"

#include <cstdint>
#include <vector>

namespace quillet {

class IToolHost;
class TFrame;
class TProject;
class TTouchedArea;
class TZBrush;

// Copies rect (already inside both frames) from one frame to another of the same size.
void CopyFrameRect(const TFrame& from, TFrame& to, const TRectangle& rect);

class TCleanCopy {
public:
    // changed: the drag's changed area, which takes in every tracked area as well.
    explicit TCleanCopy(TTouchedArea& changed) : changed_(changed) {}

    // The project drawn on (null: none); the clean copy is taken anew for it.
    void SetProject(TProject* project);
    TProject* Project() const { return project_; }
    TRectangle FrameRect() const;

    // The frame changed behind the tools' back: the clean copy is taken anew before the next preview.
    void Drop() { valid_ = false; }
    // As Drop, and what was deferred is forgotten too.
    void DropAll();
    // Makes the clean copy that of the current frame (taking it anew when it is not); false with the
    // memory message shown when it cannot be taken. A copy taken anew ends the drag's capture.
    bool Ensure();
    // The frame over rect goes back to the clean copy (the mask too, for Selection-mode previews).
    void Restore(const TRectangle& rect, bool selectionMode);

    // ---- previews
    void Track(const TRectangle& rect);
    // Erases every tracked preview and has the views repaint it.
    void Erase(IToolHost& host, bool selectionMode);
    bool PreviewShown() const { return !previews_.empty(); }
    // A commit keeps what the previews drew.
    void KeepPreviews() { previews_.clear(); }

    // ---- the clean copy lagging behind a committed frame
    void Defer(const std::vector<TRectangle>& areas, int frame);
    bool HasDeferred() const { return !deferred_.empty(); }
    // Brings the clean copy up to the frame over what was deferred, if it is still that frame's.
    void Flush();

private:
    TTouchedArea& changed_;
    TProject* project_ = nullptr;
    // the clean copy belongs to this project, frame, size and layer
    bool valid_ = false;
    const TProject* takenFor_ = nullptr;
    int frame_ = 0;
    int32_t width_ = 0, height_ = 0;
    bool alpha_ = false;
    // areas of frame deferredFrame_ where the clean copy still has to be brought up to the frame
    std::vector<TRectangle> deferred_;
    int deferredFrame_ = 0;
    // every area a preview touched since the last erase
    std::vector<TRectangle> previews_;
};

// What the painters of one command found: whether anything was laid down, and the first failure of a
// stamp or span (the command shows its message when it ends).
struct TPaintNotes {
    bool painted = false;
    TDrawStatus status = TDrawStatus::Done;
    void Note(TDrawStatus found) {
        if (status == TDrawStatus::Done) status = found;
    }
};

// Forwards to the brush painter and tracks every area touched, so previews can be erased exactly and
// the commit knows its rectangle. Every stamp or span laid down sets notes.painted; failures go to
// notes.status, and stop the shape.
class TTrackingPainter final : public IShapePainter {
public:
    TTrackingPainter(TZBrush& brush, TCleanCopy& clean, TPaintNotes& notes, int mode, bool right, bool record);
    void Stamp(int32_t x, int32_t y) override;
    void AfterStamp() override { inner_.AfterStamp(); }
    void SetPaintColour(int colour) override { inner_.SetPaintColour(colour); }
    void EndShape() override { inner_.EndShape(); }
    void SetClip(const TRectangle& rect) override { inner_.SetClip(rect); }
    void ResetClip() override { inner_.ResetClip(); }
    int32_t BrushWidth() const override { return inner_.BrushWidth(); }
    int32_t BrushHeight() const override { return inner_.BrushHeight(); }
    void FillSpan(int32_t y, int32_t x1, int32_t x2) override;
    void WrapSpan(int32_t y, int32_t x1, int32_t x2, const TRectangle& shape) override;
    void TileSpan(int32_t y, int32_t x1, int32_t x2) override;
    TDrawStatus Status() const override { return notes_.status; }

private:
    bool SelectSpan(int32_t y, int32_t x1, int32_t x2);
    void TrackSpan(int32_t y, int32_t x1, int32_t x2);

    TCleanCopy& clean_;
    TPaintNotes& notes_;
    TBrushShapePainter inner_;
    bool selection_;
    bool right_;
};

} // namespace quillet
