// The brush container: 256 numbered slots where the user parks brushes, plus two internal slots the
// brush itself uses (256 restore, Brush > Restore; 257 base, where keyboard resizing starts from).
// There is one container for the whole program and one per project; the internal slots are only used
// in the program-wide one.
//
// A slot holds deep copies of a brush's frames and alpha frames with its kind, transparent colour and
// current frame. Storing copies first and replaces second, so a refused allocation leaves the slot's
// old brush in place; swapping with the brush trades ownership and copies nothing. Every change of a
// user slot sets the modified flag; the internal slots never do. Reading and writing ".brc" files is
// done a level up (brushes/brush_container_file.h), which also sets the file name and clears the flag.
#pragma once

#include "base/signal.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFrame;
class TProject;
class TZBrush;

struct TBrushSlot {
    std::vector<std::unique_ptr<TFrame>> frames; // empty: the slot is empty
    std::vector<std::unique_ptr<TFrame>> alpha;  // empty, or one per frame
    uint8_t kind = 3;
    uint8_t transparentColor = 0;
    int32_t currentFrame = 1; // 1-based

    bool Empty() const { return frames.empty(); }
    bool HasAlpha() const { return !alpha.empty(); }
    int FrameCount() const { return int(frames.size()); }
    int32_t Width() const;
    int32_t Height() const;
};

class TBrushContainer {
public:
    static constexpr int kUserSlots = 256;
    static constexpr int kRestoreSlot = 256;
    static constexpr int kBaseSlot = 257;
    static constexpr int kSlotCount = 258;

    TBrushContainer();
    ~TBrushContainer();
    TBrushContainer(const TBrushContainer&) = delete;
    TBrushContainer& operator=(const TBrushContainer&) = delete;

    static bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }
    static bool IsUserSlot(int slot) { return slot >= 0 && slot < kUserSlots; }

    // A deep copy of the brush into the slot. False when memory was refused: the slot keeps what it
    // held and the caller shows "Not enough Memory to complete this Operation, Container erased!".
    bool StoreBrush(int slot, const TZBrush& brush);
    // The brush becomes a copy of the slot's brush. True for an empty slot (nothing happens); false when
    // memory was refused, the brush then unchanged.
    bool TakeBrush(int slot, TZBrush& brush) const;
    // The brush and the slot trade contents; an empty slot takes the brush and leaves it as it was
    // (a copy is made then). False when memory was refused.
    bool SwapWithBrush(int slot, TZBrush& brush);
    void ClearSlot(int slot);
    // Every user slot.
    void ClearAll();
    // Frames of the given size for a reader to fill (zero pixels, black palettes). False (slot left
    // empty) when a size is outside 1..32767 or memory was refused.
    bool AllocateSlot(int slot, int32_t width, int32_t height, bool withAlpha, int frameCount);

    const TBrushSlot& Slot(int slot) const { return slots_[size_t(slot)]; }
    TBrushSlot& Slot(int slot) { return slots_[size_t(slot)]; }
    // True when no user slot holds a brush.
    bool IsEmpty() const;

    bool Modified() const { return modified_; }
    void SetModified(bool modified);
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name);

    // A slot changed (its number, or -1 for all of them or for the flag and the file name).
    TSignal<int> changed;

private:
    void Touched(int slot);

    std::array<TBrushSlot, kSlotCount> slots_;
    bool modified_ = false;
    std::string fileName_;
};

// The project's own container, attached on first use; the project then counts as modified while the
// container is.
TBrushContainer& BrushContainerOf(TProject& project);

// Deep copy of a frame list; false (target empty) when memory was refused.
bool CopyFrameList(const std::vector<std::unique_ptr<TFrame>>& from, std::vector<std::unique_ptr<TFrame>>& to);

} // namespace quillet
