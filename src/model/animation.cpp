/*
 * Holds an animation's frames in slots_: slot 0 is an optional spare frame and slots 1..count_ are
 * the frames. The class changes frame count and size, inserts, deletes, swaps and scrolls frames,
 * and draws pixels on any frame. Width and Height come from frame 1 when there is one, otherwise
 * from width_ and height_. Lines and shapes go through PutPoint, and runs through PutLine and
 * PutLineTransparent, which clip to the frame and honour the owner's mask when asked. The owner
 * supplies the mask, background index and current palette, and while it holds a working copy
 * ClearFrame does nothing.
 */
#include "model/animation.h"

#include "base/numeric.h"
#include "base/services.h"
#include "base/texts.h"
#include "model/boolean_map.h"
#include "model/palette.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace quillet {

TAnimation::TAnimation(IAnimationOwner* owner, int32_t width, int32_t height) : owner_(owner) {
    // A bad width or a non-positive height falls back to 16x16; height has no upper bound here.
    if (width < 1 || width > TFrame::kMaxWidth || height < 1) width = height = 16;
    width_ = width;
    height_ = height;
    // Slot 0 starts empty: there is no spare frame until EnsureSpareFrame makes one.
    slots_.resize(1);
    if (auto frame = MakeFrame(width, height)) {
        slots_.push_back(std::move(frame));
        count_ = 1;
    }
}

int32_t TAnimation::Width() const {
    return count_ > 0 ? slots_[1]->Width() : width_;
}
int32_t TAnimation::Height() const {
    return count_ > 0 ? slots_[1]->Height() : height_;
}

TFrame* TAnimation::Frame(int n) {
    // n == 0 yields the spare frame, or null when there is none.
    return n >= 0 && n <= count_ ? slots_[size_t(n)].get() : nullptr;
}
const TFrame* TAnimation::Frame(int n) const {
    return n >= 0 && n <= count_ ? slots_[size_t(n)].get() : nullptr;
}

std::unique_ptr<TFrame> TAnimation::MakeFrame(int32_t width, int32_t height) const {
    // With nothrow new, an allocation failure gives null instead of throwing; a failed SetSize
    // also gives null.
    std::unique_ptr<TFrame> frame(new (std::nothrow) TFrame);
    if (!frame || !frame->SetSize(width, height)) return nullptr;
    return frame;
}

void TAnimation::WarnFrameCount() const {
    services().messages->Show(
        MessageKind::Warning,
        Text("STRING_CONST.000D") + "\n" +
            Text("STRING_CONST.model.warning.settingNumberOfFrames", {std::to_string(count_)}),
        Text("STRING_CONST.000B"));
}

std::unique_ptr<TAnimation> TAnimation::Clone() const {
    std::unique_ptr<TAnimation> copy(new (std::nothrow) TAnimation(owner_, Width(), Height()));
    if (!copy) return nullptr;
    // The constructor's own frame 1 is discarded here; slots are rebuilt from this animation's
    // frames.
    copy->slots_.resize(1);
    copy->count_ = 0;
    // The spare is copied only when present. A failed frame copy returns null, and the partial
    // copy is freed by its unique_ptr.
    for (int n = HasSpareFrame() ? 0 : 1; n <= count_; ++n) {
        std::unique_ptr<TFrame> frame(new (std::nothrow) TFrame);
        if (!frame || !frame->CopyFrom(*slots_[size_t(n)])) return nullptr;
        if (n == 0)
            copy->slots_[0] = std::move(frame);
        else
            copy->slots_.push_back(std::move(frame));
    }
    copy->count_ = count_;
    return copy;
}

bool TAnimation::EnsureSpareFrame() {
    if (!slots_[0]) slots_[0] = MakeFrame(Width(), Height());
    return slots_[0] != nullptr;
}

void TAnimation::FreeSpareFrame() {
    slots_[0].reset();
}

// ---------------------------------------------------------------------------------------------
// Frame count and size

bool TAnimation::SetFrameCount(int count, bool copyPrevious, bool report) {
    // Clamped to kMaxFrames, and a count of zero or less is refused. Shrinking only drops trailing
    // slots and never fails.
    count = std::min(count, kMaxFrames);
    if (count <= 0) return false;
    if (count == count_) return true;
    if (count < count_) {
        slots_.resize(size_t(count) + 1);
        count_ = count;
        return true;
    }
    const int32_t width = Width(), height = Height();
    // One byte per pixel, computed in 64 bits; for example, 4000x3000 needs 12,000,000 bytes.
    const uint64_t frameBytes = uint64_t(width) * uint64_t(height);
    slots_.reserve(size_t(count) + 1);
    for (int position = count_ + 1; position <= count; ++position) {
        // Keep a reserve so the rest of the editor can still work after a big request.
        if (services().memory->FreeBytes() < frameBytes + kMemoryReserve) break;
        auto frame = MakeFrame(width, height);
        if (!frame) break;
        // The frame just before the new position; position 1 has none.
        const TFrame* previous = position > 1 ? slots_[size_t(position) - 1].get() : nullptr;
        if (copyPrevious && previous) {
            if (!frame->CopyFrom(*previous)) break;
        } else if (previous) {
            // The palette first, so that "black" below is looked up in the colours the frame will have.
            frame->SetPalettes(previous->Palette(), previous->Palette());
        }
        slots_.push_back(std::move(frame));
        ++count_;
        // Frames not copied from their predecessor are cleared with colour 0, which ClearFrame
        // matches to the nearest palette entry to RGB 0,0,0.
        if (!(copyPrevious && previous)) ClearFrame(position, 0, false);
        slots_[size_t(position)]->SetPalette(slots_[size_t(position)]->Palette(), true, false);
    }
    // A partial growth keeps the frames it made; count_ ends below the request and false is
    // returned.
    if (count_ == count) return true;
    if (report) WarnFrameCount();
    return false;
}

bool TAnimation::SetSize(int32_t width, int32_t height) {
    // An impossible size is refused before any frame is touched.
    if (width < 1 || width > TFrame::kMaxWidth) {
        ShowError(Text("STRING_CONST.model.error.frameWidthOutOfBounds", {std::to_string(width)}));
        return false;
    }
    if (height < 1) {
        ShowError(Text("STRING_CONST.model.error.frameHeightOutOfBounds", {std::to_string(height)}));
        return false;
    }
    if (width == Width() && height == Height()) return true;

    // The spare keeps its pixels anchored at the top left, and any new area gets the background
    // index. For example, 10x8 to 12x6 copies 6 rows of 10 pixels, leaving columns 10 and 11 as
    // background.
    if (TFrame* oldSpare = slots_[0].get()) {
        auto spare = MakeFrame(width, height);
        if (!spare) return false;
        spare->SetPalettes(oldSpare->Palette(), oldSpare->PreviousPalette());
        spare->Fill(uint8_t(owner_ ? owner_->BackgroundIndex() : 0));
        const int32_t rows = std::min(height, oldSpare->Height());
        const size_t run = size_t(std::min(width, oldSpare->Width()));
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(spare->Row(y), oldSpare->Row(y), run);
        slots_[0] = std::move(spare);
    }
    width_ = width;
    height_ = height;
    // Unlike the spare, each frame is cleared after resizing, so its old pixels are not kept.
    for (int n = 1; n <= count_; ++n) {
        if (!slots_[size_t(n)]->SetSize(width, height)) {
            // On a failure the frames from n onward are dropped, so count_ becomes n - 1 and
            // earlier frames stay resized.
            slots_.resize(size_t(n));
            count_ = n - 1;
            WarnFrameCount();
            return false;
        }
        ClearFrame(n, 0, false);
    }
    return true;
}

bool TAnimation::InsertFrame(int n) {
    // n runs from 1 to count_ + 1; count_ + 1 appends.
    if (count_ >= kMaxFrames || n < 1 || n > count_ + 1) return false;
    // Everything that can fail happens before the slots move, so a failure changes nothing.
    auto frame = MakeFrame(Width(), Height());
    if (!frame) return false;
    // Slot n - 1 is the frame before; for n = 1 it is the spare slot. With no source, the new
    // frame takes the palette of the frame it pushes along, if any.
    if (const TFrame* source = slots_[size_t(n) - 1].get()) {
        source->CopyAreaTo(*frame, 0, 0, Width() - 1, Height() - 1);
    } else if (n <= count_) {
        const TFrame& next = *slots_[size_t(n)];
        frame->SetPalettes(next.Palette(), next.Palette());
    }
    // The old frame n and everything after it move up one slot.
    slots_.insert(slots_.begin() + n, std::move(frame));
    ++count_;
    return true;
}

void TAnimation::DeleteFrame(int n) {
    // The last remaining frame and the spare slot are never deleted here.
    if (n <= 0 || n > count_ || count_ <= 1) return;
    slots_.erase(slots_.begin() + n);
    --count_;
}

void TAnimation::CopyFrameArea(int source, int target, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TFrame* from = Frame(source);
    TFrame* to = Frame(target);
    if (!from || !to) return;
    from->CopyAreaTo(*to, x1, y1, x2, y2);
}

void TAnimation::SwapFrames(int a, int b) {
    if (a < 0 || b < 0 || a > count_ || b > count_) return;
    // Slot 0 is empty without a spare frame; swapping it in would leave a hole among the frames.
    if (!slots_[size_t(a)] || !slots_[size_t(b)]) return;
    std::swap(slots_[size_t(a)], slots_[size_t(b)]);
}

void TAnimation::ClearFrame(int n, int64_t colour, bool useMask) {
    TFrame* frame = Frame(n);
    if (!frame) return;
    // While the owner holds a working copy, the clear does nothing.
    if (owner_ && owner_->HoldsWorkingCopy()) return;
    // A non-negative colour is packed red << 16 | green << 8 | blue and matched to the nearest
    // palette index, so 0xFF8000 looks up 255, 128, 0. A negative colour carries an index in its
    // low byte.
    const uint8_t index = colour >= 0
                              ? uint8_t(frame->NearestIndex(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF),
                                                            int(colour & 0xFF)))
                              : uint8_t(colour & 0xFF);
    const TBooleanMap* mask = useMask && owner_ ? owner_->Mask() : nullptr;
    if (!mask) {
        frame->Fill(index);
        return;
    }
    // With a mask, each row goes through PutLine, so only pixels set in the mask change.
    std::vector<uint8_t> run(size_t(frame->Width()), index);
    for (int32_t y = 0; y < frame->Height(); ++y)
        PutLine(n, 0, y, run.data(), frame->Width(), true);
}

// ---------------------------------------------------------------------------------------------
// Runs

namespace {

// Clips a run to a row of `width` pixels. On return pixels[skip] belongs to column x.
bool ClipRun(int64_t& x, int64_t& count, int64_t& skip, int32_t width) {
    // For example, x = -3, count 10 and width 5 give skip 3, x 0 and count 5.
    skip = 0;
    if (x < 0) {
        skip = -x;
        count += x;
        x = 0;
    }
    count = std::min<int64_t>(count, int64_t(width) - x);
    return count > 0;
}

} // namespace

void TAnimation::PutLine(int n, int32_t x, int32_t y, const uint8_t* pixels, int32_t count, bool useMask) {
    // -1 never equals a byte value, so no pixel is treated as transparent.
    PutLineTransparent(n, x, y, pixels, count, -1, useMask, nullptr);
}

void TAnimation::PutLineTransparent(int n, int32_t x, int32_t y, const uint8_t* pixels, int32_t count,
                                    int transparent, bool useMask, const uint8_t* keyPixels) {
    TFrame* frame = Frame(n);
    // A row outside the frame is ignored, while the run's columns are clipped.
    if (!frame || !pixels || y < 0 || y >= frame->Height()) return;
    int64_t left = x, length = count, skip = 0;
    if (!ClipRun(left, length, skip, frame->Width())) return;
    const uint8_t* source = pixels + skip;
    // Transparency is tested against keyPixels when given, otherwise against the source itself;
    // both are shifted by skip.
    const uint8_t* keys = keyPixels ? keyPixels + skip : source;
    uint8_t* row = frame->Row(y) + left;
    const TBooleanMap* mask = useMask && owner_ ? owner_->Mask() : nullptr;
    std::vector<uint8_t> bits;
    if (mask) {
        bits.resize(size_t(length));
        mask->ReadLine(int32_t(left), y, int32_t(length), bits.data());
    }
    // With neither mask nor transparency the run is copied in one block.
    if (!mask && transparent < 0) {
        std::memcpy(row, source, size_t(length));
        return;
    }
    for (int64_t i = 0; i < length; ++i) {
        if (mask && !bits[size_t(i)]) continue;
        if (keys[i] == transparent) continue;
        row[i] = source[i];
    }
}

void TAnimation::GetLine(int n, int32_t x, int32_t y, uint8_t* buffer, int32_t count) const {
    const TFrame* frame = Frame(n);
    if (!frame || !buffer) return;
    int64_t left = x, length = count;
    // Unlike PutLine, a start past the right edge reads the last pixel and y is clamped to the
    // nearest row. For example, width 10, x 15 and count 4 read one pixel at column 9.
    if (left < 0) {
        length += left;
        left = 0;
    }
    if (left >= frame->Width()) {
        left = frame->Width() - 1;
        length = std::min<int64_t>(length, 1);
    }
    length = std::min<int64_t>(length, frame->Width() - left);
    if (length <= 0) return;
    const int32_t row = Clamp(y, 0, frame->Height() - 1);
    std::memcpy(buffer, frame->Row(row) + left, size_t(length));
}

void TAnimation::ScrollLeft(int n) {
    TFrame* frame = Frame(n);
    if (!frame) return;
    // Rotates each row by one pixel, so column 0 wraps to the right edge.
    for (int32_t y = 0; y < frame->Height(); ++y)
        std::rotate(frame->Row(y), frame->Row(y) + 1, frame->Row(y) + frame->Width());
}

void TAnimation::ScrollRight(int n) {
    TFrame* frame = Frame(n);
    if (!frame) return;
    for (int32_t y = 0; y < frame->Height(); ++y)
        std::rotate(frame->Row(y), frame->Row(y) + frame->Width() - 1, frame->Row(y) + frame->Width());
}

void TAnimation::ScrollUp(int n) {
    TFrame* frame = Frame(n);
    if (!frame) return;
    uint8_t* p = frame->Pixels();
    // Treats the pixels as PixelCount() bytes with rows one Width() apart and rotates by one row,
    // so the top row wraps to the bottom.
    std::rotate(p, p + frame->Width(), p + frame->PixelCount());
}

void TAnimation::ScrollDown(int n) {
    TFrame* frame = Frame(n);
    if (!frame) return;
    uint8_t* p = frame->Pixels();
    std::rotate(p, p + frame->PixelCount() - frame->Width(), p + frame->PixelCount());
}

bool TAnimation::PalettesEqual(int first, int last) const {
    // The range is clamped to the existing frames, and every frame is compared with the first.
    first = std::max(first, 1);
    last = std::min(last, count_);
    for (int n = first + 1; n <= last; ++n)
        if (!SameColours(slots_[size_t(first)]->Palette(), slots_[size_t(n)]->Palette())) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lines and shapes

void TAnimation::PutPoint(int n, int64_t x, int64_t y, int colour, int mode,
                          const std::array<uint8_t, 256>* invert) {
    TFrame* frame = Frame(n);
    if (!frame || x < 0 || y < 0 || x >= frame->Width() || y >= frame->Height()) return;
    uint8_t& pixel = frame->Row(int32_t(y))[x];
    // Mode 1 reads the invert table, which must be given; mode 2 complements the index bits; any
    // other mode writes colour.
    switch (mode) {
    case 1:
        pixel = (*invert)[pixel];
        break;
    case 2:
        pixel = uint8_t(~pixel);
        break;
    default:
        pixel = uint8_t(colour);
        break;
    }
}

void TAnimation::DrawLine(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int mode) {
    TFrame* frame = Frame(n);
    if (!frame) return;
    std::array<uint8_t, 256> invert{};
    // The table is built only for mode 1. It uses the owner's current palette when there is one;
    // otherwise each entry maps to the frame palette's nearest match to its RGB inverse.
    if (mode == 1) {
        if (TPalette* palette = owner_ ? owner_->CurrentPalette() : nullptr) {
            palette->BuildInvertTable();
            invert = palette->ModeTable();
        } else {
            const auto& entries = frame->Palette();
            for (int i = 0; i < 256; ++i)
                invert[i] = uint8_t(NearestEntry(entries, 255 - entries[i].red, 255 - entries[i].green,
                                                 255 - entries[i].blue));
        }
    }
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int64_t steps = std::max(std::abs(dx), std::abs(dy));
    // A zero-length line draws a single point.
    if (steps == 0) {
        PutPoint(n, x1, y1, colour, mode, &invert);
        return;
    }
    // Only the steps whose major coordinate lies inside the frame can draw anything; walking the rest
    // of a line that runs far outside would take forever.
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const int64_t start = alongX ? x1 : y1;
    const int64_t sign = (alongX ? dx : dy) < 0 ? -1 : 1;
    const int64_t limit = alongX ? frame->Width() : frame->Height();
    // lo and hi bound the steps whose major coordinate falls inside the frame. For example, x1 =
    // -100, x2 = 50 and width 20 give lo 100 and hi 119, so only x 0..19 are visited.
    int64_t lo = sign > 0 ? -start : start - (limit - 1);
    int64_t hi = sign > 0 ? limit - 1 - start : start;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, steps);
    for (int64_t i = lo; i <= hi; ++i) {
        int64_t x, y;
        if (alongX) {
            x = x1 + sign * i;
            // The minor coordinate is the proportional position along the line, rounded.
            y = y1 + Round(double(dy) * double(i) / double(steps));
        } else {
            y = y1 + sign * i;
            x = x1 + Round(double(dx) * double(i) / double(steps));
        }
        PutPoint(n, x, y, colour, mode, &invert);
    }
}

void TAnimation::DrawRectangle(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int mode) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Each pixel once, so that the inverting modes do not undo themselves at the corners.
    DrawLine(n, x1, y1, x2, y1, colour, mode);
    if (y2 != y1) DrawLine(n, x1, y2, x2, y2, colour, mode);
    // The sides are drawn only when there is at least one row between top and bottom; the right
    // side is skipped when it is the same column as the left.
    if (y2 - int64_t(y1) >= 2) {
        DrawLine(n, x1, y1 + 1, x1, y2 - 1, colour, mode);
        if (x2 != x1) DrawLine(n, x2, y1 + 1, x2, y2 - 1, colour, mode);
    }
}

void TAnimation::DrawEllipse(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    TFrame* frame = Frame(n);
    if (!frame) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int64_t w = int64_t(x2) - x1 + 1, h = int64_t(y2) - y1 + 1;
    // An even width or height is reduced by one so the ellipse has a centre pixel. For example, a
    // box 0..9 gives w 9, a 4 and cx 4, so column 9 stays untouched.
    if (w % 2 == 0) --w;
    if (h % 2 == 0) --h;
    const int64_t a = w / 2, b = h / 2;
    const int64_t cx = x1 + a, cy = y1 + b;
    const uint8_t value = uint8_t(colour);

    // Half-axes of 0 (one-pixel-wide boxes) give a straight line instead of 0/0.
    auto columnHalf = [a, b](int64_t i) {
        // The half-height of the column at offset i, b * sqrt(1 - i²/a²), clamped at 0 against
        // rounding.
        return a == 0 ? double(b) : b * std::sqrt(std::max(0.0, 1.0 - double(i) * i / (double(a) * a)));
    };
    auto rowHalf = [a, b](int64_t j) {
        return b == 0 ? double(a) : a * std::sqrt(std::max(0.0, 1.0 - double(j) * j / (double(b) * b)));
    };

    // Offsets whose column (cx + i or cx - i) lies inside the frame.
    auto drawColumn = [&](int64_t i) {
        const int64_t half = Round(columnHalf(i));
        for (int64_t x : {cx + i, cx - i}) {
            if (x < 0 || x >= frame->Width()) continue;
            // At i == 0 both x values are the centre column, which is drawn once.
            if (i == 0 && x != cx) continue;
            // Each column is filled from cy - half to cy + half with DrawLine in mode 0, so the
            // ellipse comes out filled.
            DrawLine(n, int32_t(x), int32_t(Clamp<int64_t>(cy - half, INT32_MIN, INT32_MAX)), int32_t(x),
                     int32_t(Clamp<int64_t>(cy + half, INT32_MIN, INT32_MAX)), colour, 0);
        }
    };
    auto forOffsets = [](int64_t centre, int64_t size, int64_t maxOffset, auto&& fn) {
        // i with centre + i in [0, size) and i with centre - i in [0, size), both within 0..maxOffset.
        int64_t loA = std::max<int64_t>(0, -centre), hiA = std::min(maxOffset, size - 1 - centre);
        // The second loop covers the minus side and skips offsets the first loop has already
        // visited. For example, centre 2, size 10 and maxOffset 5 give offsets 0..5 first and
        // nothing new after.
        int64_t loB = std::max<int64_t>(0, centre - (size - 1)), hiB = std::min(maxOffset, centre);
        for (int64_t i = loA; i <= hiA; ++i)
            fn(i);
        for (int64_t i = loB; i <= hiB; ++i)
            if (i < loA || i > hiA) fn(i);
    };
    forOffsets(cx, frame->Width(), a, drawColumn);
    // The row pass puts only the two end pixels of each row, through the mask.
    forOffsets(cy, frame->Height(), b, [&](int64_t j) {
        const int64_t half = Round(rowHalf(j));
        for (int64_t y : {cy - j, cy + j})
            for (int64_t x : {cx - half, cx + half})
                if (x >= 0 && x < frame->Width() && y >= 0 && y < frame->Height())
                    PutLine(n, int32_t(x), int32_t(y), &value, 1, true);
    });
}

void TAnimation::FillRectangle(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    TFrame* frame = Frame(n);
    if (!frame) return;
    // Corners may come in any order and are clipped to the frame; a box wholly outside draws
    // nothing.
    const int32_t left = std::max(std::min(x1, x2), 0),
                  right = std::min(std::max(x1, x2), frame->Width() - 1);
    const int32_t top = std::max(std::min(y1, y2), 0),
                  bottom = std::min(std::max(y1, y2), frame->Height() - 1);
    if (right < left || bottom < top) return;
    std::vector<uint8_t> run(size_t(right - left + 1), uint8_t(colour));
    for (int32_t y = top; y <= bottom; ++y)
        PutLine(n, left, y, run.data(), int32_t(run.size()), true);
}

void TAnimation::CopyColumnsAndRows(const TFrame& source, int n, int32_t x, int32_t columns, int32_t y,
                                    int32_t rows) {
    TFrame* target = Frame(n);
    // Copying a frame onto itself is skipped.
    if (!target || target == &source) return;
    const int32_t width = std::min(source.Width(), target->Width());
    const int32_t height = std::min(source.Height(), target->Height());
    // Copies columns x..x+columns-1 over every row, then whole rows y..y+rows-1, within the
    // smaller of the two frames' sizes.
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t(x) + columns, width);
    if (left < right)
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(target->Row(row) + left, source.Row(row) + left, size_t(right - left));
    const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(int64_t(y) + rows, height);
    for (int64_t row = top; row < bottom; ++row)
        std::memcpy(target->Row(int32_t(row)), source.Row(int32_t(row)), size_t(width));
}

} // namespace quillet
