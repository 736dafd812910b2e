/*
 * Keeps numbered brush slots that each own deep copies of a brush's frames, and moves brushes
 * between a TZBrush and a slot. StoreBrush and TakeBrush build the full copy before replacing
 * anything, while SwapWithBrush trades contents in place. Every single-slot change goes through
 * Touched, which raises the modified flag only for user slots and emits changed with the slot
 * number. Whole-container changes emit -1 instead. BrushContainerOf creates a project's container
 * on first request and links the project's modified query to the container's flag.
 */
#include "drawing/brush_container.h"

#include "base/services.h"
#include "drawing/brush.h"
#include "model/frame.h"
#include "model/project.h"

#include <new>

namespace quillet {

// Size comes from the first frame; an empty slot reports 0 for both width and height.
int32_t TBrushSlot::Width() const {
    return frames.empty() ? 0 : frames.front()->Width();
}

int32_t TBrushSlot::Height() const {
    return frames.empty() ? 0 : frames.front()->Height();
}

bool CopyFrameList(const std::vector<std::unique_ptr<TFrame>>& from, std::vector<std::unique_ptr<TFrame>>& to) {
    to.clear();
    for (const auto& frame : from) {
        std::unique_ptr<TFrame> copy(new (std::nothrow) TFrame);
        // A refused allocation and a failed CopyFrom end the same way: the partial list is
        // cleared, so the target is either a full copy or empty.
        if (!copy || !copy->CopyFrom(*frame)) {
            to.clear();
            return false;
        }
        to.push_back(std::move(copy));
    }
    return true;
}

TBrushContainer::TBrushContainer() = default;
TBrushContainer::~TBrushContainer() = default;

void TBrushContainer::Touched(int slot) {
    // Slots 256 and 257 still emit changed but leave the modified flag alone.
    if (IsUserSlot(slot)) modified_ = true;
    changed.Emit(slot);
}

bool TBrushContainer::StoreBrush(int slot, const TZBrush& brush) {
    if (!ValidSlot(slot)) return false;
    TBrushSlot copy;
    // The copy is built in a local slot, so a refused copy returns before the stored brush is
    // replaced.
    if (!brush.CopyFrames(copy.frames, copy.alpha)) return false;
    copy.kind = brush.Kind();
    copy.transparentColor = brush.TransparentColor();
    const int current = brush.CurrentFrame();
    // An out-of-range current frame falls back to 1: with 5 frames, both 0 and 7 become 1.
    copy.currentFrame = current < 1 || current > copy.FrameCount() ? 1 : current;
    slots_[size_t(slot)] = std::move(copy);
    Touched(slot);
    return true;
}

bool TBrushContainer::TakeBrush(int slot, TZBrush& brush) const {
    // An invalid slot counts as success with nothing done, the same answer as an empty slot.
    if (!ValidSlot(slot)) return true;
    const TBrushSlot& from = slots_[size_t(slot)];
    if (from.Empty()) return true;
    std::vector<std::unique_ptr<TFrame>> frames, alpha;
    if (!CopyFrameList(from.frames, frames) || !CopyFrameList(from.alpha, alpha)) return false;
    // Both lists are copied before Assign, so a failed copy leaves the brush untouched.
    if (!brush.Assign(std::move(frames), std::move(alpha), from.transparentColor, from.kind)) return false;
    brush.SetCurrentFrame(from.currentFrame);
    return true;
}

bool TBrushContainer::SwapWithBrush(int slot, TZBrush& brush) {
    if (!ValidSlot(slot)) return false;
    TBrushSlot& held = slots_[size_t(slot)];
    // An empty slot gets a copy and the brush keeps its own contents.
    if (held.Empty()) return StoreBrush(slot, brush);
    if (!brush.Exchange(held.frames, held.alpha, held.transparentColor, held.kind, held.currentFrame))
        return false;
    // The current frame arrives by exchange and is clamped to 1 when it lies outside the new frame
    // count.
    if (held.currentFrame < 1 || held.currentFrame > held.FrameCount()) held.currentFrame = 1;
    Touched(slot);
    return true;
}

void TBrushContainer::ClearSlot(int slot) {
    if (!ValidSlot(slot)) return;
    slots_[size_t(slot)] = TBrushSlot();
    Touched(slot);
}

void TBrushContainer::ClearAll() {
    // Only the user slots are reset; the restore and base slots keep their brushes, yet the
    // modified flag is set unconditionally.
    for (int i = 0; i < kUserSlots; ++i)
        slots_[size_t(i)] = TBrushSlot();
    modified_ = true;
    changed.Emit(-1);
}

bool TBrushContainer::AllocateSlot(int slot, int32_t width, int32_t height, bool withAlpha, int frameCount) {
    if (!ValidSlot(slot)) return false;
    slots_[size_t(slot)] = TBrushSlot();
    // The slot is emptied and signalled before the size checks, so any false return leaves it
    // empty.
    Touched(slot);
    if (width < 1 || height < 1 || width > TZBrush::kMaxSize || height > TZBrush::kMaxSize || frameCount < 1 ||
        frameCount > 9999)
        return false;
    // Example: 100 by 50 with 3 frames and alpha asks for 100 × 50 × 3 × 2 = 30000 bytes; 64-bit
    // arithmetic keeps the largest sizes from wrapping.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(frameCount) * (withAlpha ? 2 : 1);
    if (!MayAllocate(bytes)) return false;
    TBrushSlot fresh;
    auto make = [&](std::vector<std::unique_ptr<TFrame>>& list) {
        for (int i = 0; i < frameCount; ++i) {
            std::unique_ptr<TFrame> frame(new (std::nothrow) TFrame);
            if (!frame || !frame->SetSize(width, height)) return false;
            list.push_back(std::move(frame));
        }
        return true;
    };
    // Alpha frames are built only when requested; the slot receives the frames only after every
    // one was sized.
    if (!make(fresh.frames) || (withAlpha && !make(fresh.alpha))) return false;
    slots_[size_t(slot)] = std::move(fresh);
    return true;
}

bool TBrushContainer::IsEmpty() const {
    for (int i = 0; i < kUserSlots; ++i)
        if (!slots_[size_t(i)].Empty()) return false;
    return true;
}

void TBrushContainer::SetModified(bool modified) {
    // An unchanged flag emits nothing.
    if (modified_ == modified) return;
    modified_ = modified;
    changed.Emit(-1);
}

void TBrushContainer::SetFileName(const std::string& name) {
    fileName_ = name;
    changed.Emit(-1);
}

TBrushContainer& BrushContainerOf(TProject& project) {
    if (!project.Brushes()) {
        auto* container = new TBrushContainer;
        project.SetBrushes(Attach(container));
        // The project's modified query now reads the container's flag through the captured
        // pointer.
        project.brushesModified = [container] { return container->Modified(); };
    }
    return *project.Brushes();
}

} // namespace quillet
