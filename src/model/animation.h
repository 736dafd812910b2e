// The ordered frames of one layer of a project, all of one size, plus an optional spare frame kept
// outside the sequence (slot 0). Frame numbers are 1-based everywhere.
#pragma once

#include "model/frame.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TBooleanMap;
class TPalette;

// What an animation needs from the project that owns it. The project implements this.
class IAnimationOwner {
public:
    virtual ~IAnimationOwner() = default;
    // The selection mask, or null when the project has none.
    virtual const TBooleanMap* Mask() const = 0;
    // True while the project keeps a working copy of its current frame (clearing is then skipped).
    virtual bool HoldsWorkingCopy() const = 0;
    // The editor's background colour index, used to fill a resized spare frame.
    virtual int BackgroundIndex() const = 0;
    // The process-wide palette whose invert table draws inverted lines; null to use the frame's own.
    virtual TPalette* CurrentPalette() const = 0;
};

class TAnimation {
public:
    static constexpr int kMaxFrames = 9999;
    // Adding frames stops when less than this much memory is left for the rest of the editor.
    static constexpr uint64_t kMemoryReserve = 0x180000;

    // One frame of the given size (16 x 16 when the size is not usable). Check Count() for success.
    explicit TAnimation(IAnimationOwner* owner = nullptr, int32_t width = 16, int32_t height = 16);
    TAnimation(const TAnimation&) = delete;
    TAnimation& operator=(const TAnimation&) = delete;

    IAnimationOwner* Owner() const { return owner_; }
    void SetOwner(IAnimationOwner* owner) { owner_ = owner; }
    int Count() const { return count_; }
    int32_t Width() const;
    int32_t Height() const;
    // Frame n (1..Count()), or the spare frame for n = 0; null when the slot is empty or out of range.
    TFrame* Frame(int n);
    const TFrame* Frame(int n) const;

    std::unique_ptr<TAnimation> Clone() const;
    bool EnsureSpareFrame();
    void FreeSpareFrame();
    bool HasSpareFrame() const { return slots_[0] != nullptr; }

    // count is cut to 9999. Growing stops early when memory runs out (a warning with report); the
    // result is then false, and the frames made so far stay.
    bool SetFrameCount(int count, bool copyPrevious, bool report);
    // The frames get the new size and are cleared; the spare frame keeps its picture, cut or padded.
    bool SetSize(int32_t width, int32_t height);
    // A new frame at n (1..Count()+1) holding a copy of frame n-1 (the spare frame for n = 1 when there
    // is one, otherwise zero pixels with the palette of the frame it is inserted before).
    bool InsertFrame(int n);
    void DeleteFrame(int n);
    void CopyFrameArea(int source, int target, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SwapFrames(int a, int b);
    // colour >= 0: packed RGB, turned into the nearest index; negative: its low byte is the index.
    void ClearFrame(int n, int64_t colour, bool useMask);

    void PutLine(int n, int32_t x, int32_t y, const uint8_t* pixels, int32_t count, bool useMask);
    void PutLineTransparent(int n, int32_t x, int32_t y, const uint8_t* pixels, int32_t count,
                            int transparent, bool useMask, const uint8_t* keyPixels);
    void GetLine(int n, int32_t x, int32_t y, uint8_t* buffer, int32_t count) const;
    void ScrollLeft(int n);
    void ScrollRight(int n);
    void ScrollUp(int n);
    void ScrollDown(int n);
    bool PalettesEqual(int first, int last) const;

    // mode 0 writes colour, 1 the inverted colour (nearest of 255 - R, G, B), 2 the bitwise complement.
    void DrawLine(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int mode);
    void DrawRectangle(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int mode);
    void DrawEllipse(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);
    void FillRectangle(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);
    // Copies columns x .. x+columns-1 and rows y .. y+rows-1 of source into frame n (clipped).
    void CopyColumnsAndRows(const TFrame& source, int n, int32_t x, int32_t columns, int32_t y, int32_t rows);

private:
    std::unique_ptr<TFrame> MakeFrame(int32_t width, int32_t height) const;
    void WarnFrameCount() const;
    void PutPoint(int n, int64_t x, int64_t y, int colour, int mode, const std::array<uint8_t, 256>* invert);

    IAnimationOwner* owner_ = nullptr;
    int count_ = 0;
    // The size frames are made at; frame 1's size whenever there is a frame 1.
    int32_t width_ = 16;
    int32_t height_ = 16;
    // slots_[0] is the spare frame, slots_[1 .. count_] the frames.
    std::vector<std::unique_ptr<TFrame>> slots_;
};

} // namespace quillet
