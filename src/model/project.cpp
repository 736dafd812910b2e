/*
 * Keeps a project's colour animation and its optional alpha animation in step: frame counts,
 * inserts, deletes, swaps, scrolls, mirrors, spare frames and working copies are applied to the
 * colour layer first and to the alpha layer only while alpha is enabled. Frame times sit in a
 * fixed array indexed by frame number, and frame-reordering methods move them themselves where
 * they do so. Outside effects go through the host that SetProjectHost installs, or through a
 * do-nothing host when none is set. Light-table layers refer to projects by id or file name and
 * are resolved through the manager. Switching alpha on turns the transparent colour into alpha
 * levels, and switching it off turns them back.
 */
#include "model/project.h"

#include "base/services.h"
#include "base/texts.h"
#include "model/project_manager.h"
#include "model/work_buffers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <filesystem>
#include <new>
#include <utility>

namespace quillet {

namespace {

// Returned by ProjectHost while no host is installed, so callers can always call through a
// reference.
IProjectHost gNullHost;
IProjectHost* gHost = nullptr;
// Ids start at 1 and are never reused while the program runs. ResolveLayer reads an id of 0
// together with an empty file name as "this project".
std::atomic<int32_t> gNextProjectId{1};

// Only '/' counts as a separator: "a/b/c.png" gives "c.png", and a name without '/' comes back
// whole.
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares the suffix without regard to case. The size check comes first so that end() minus the
// extension length never goes before begin().
bool EndsWithProjectExtension(const std::string& name) {
    const std::string ext = kProjectExtension;
    if (name.size() < ext.size()) return false;
    return std::equal(ext.begin(), ext.end(), name.end() - ptrdiff_t(ext.size()), [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    });
}

} // namespace

// Returns the host it replaces so the caller can put it back; passing nullptr falls back to the
// null host.
IProjectHost* SetProjectHost(IProjectHost* host) {
    return std::exchange(gHost, host);
}

IProjectHost& ProjectHost() {
    return gHost ? *gHost : gNullHost;
}

// The levels are clamped before SetGrayRamp: 1 becomes 2 and 1000 becomes 256.
TPaletteEntries GreyPalette(int levels) {
    TPalette palette;
    palette.SetGrayRamp(std::clamp(levels, 2, 256));
    return palette.GetEntries();
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

TProject::TProject() {
    projectId_ = gNextProjectId++;
    colour_ = std::make_unique<TAnimation>(this, 16, 16);
    alpha_ = std::make_unique<TAnimation>(this, 16, 16);
    for (int i = 0; i < kGradientCount; ++i) {
        // The first sixteen colour gradients each cover one 16-entry block of the palette
        // (gradient 3 spans 48..63). Any gradient beyond sixteen spans the whole palette, and
        // every alpha gradient spans 0..255 until SetAlphaGradients narrows it.
        colourGradients_[size_t(i)].SetRange(i < 16 ? 16 * i : 0, i < 16 ? 16 * i + 15 : 255);
        alphaGradients_[size_t(i)].SetRange(0, 255);
        colourGradients_[size_t(i)].speed = alphaGradients_[size_t(i)].speed = 25;
    }
    // Slots follow frame numbers, so slot 0 pairs with frame 0, the spare frame. It gets 20 ms and
    // every other slot gets 40 ms.
    frameTimes_.fill(40);
    frameTimes_[0] = 20;
    // The first light-table layer shows this project in frame mode 1, which LayerShowsCurrentFrame
    // reads as an offset x from the current frame.
    TLightTableLayer& own = lightTable.layers[0];
    own.projectId = projectId_;
    own.frameMode = 1;
    own.opacity = 100;
}

TProject::~TProject() {
    // The history refers to the project's frames, so it goes first.
    undo_.reset();
    DropWorkingCopies();
    DeletePreviousMaskFile();
}

// ---------------------------------------------------------------------------------------------
// Name and modified state

void TProject::SetFileName(const std::string& name) {
    // Names ending in the project extension are kept in full with their path. Any other name is
    // cut to its file part, so "/a/b/pic.png" becomes "pic.png".
    fileName_ = EndsWithProjectExtension(name) ? name : FileNamePart(name);
    if (!manager_) return;
    // Layers of other open projects that show this one by id get the new name, so that lookup by
    // file name still finds this project. This project's own layers are left alone.
    for (int i = 0; i < manager_->Count(); ++i) {
        TProject* other = manager_->Get(i);
        for (int k = 0; k < other->lightTable.layerCount; ++k) {
            TLightTableLayer& layer = other->lightTable.layers[size_t(k)];
            if (layer.projectId == projectId_ && other != this) layer.projectFile = fileName_;
        }
    }
}

// An absolute name shows only its file part. Otherwise the animation file and the current frame's
// image are joined with '|', as in "walk.anim|f3.png", with the file part of fileName_ as the last
// fallback. A '*' is added while the project is modified.
std::string TProject::DisplayName() const {
    std::string name;
    if (!fileName_.empty() && fileName_.front() == '/') {
        name = FileNamePart(fileName_);
    } else {
        const TFrame* frame = colour_->Frame(currentFrame_);
        const std::string animation = FileNamePart(animationFile);
        const std::string image = frame ? FileNamePart(frame->fileName) : std::string();
        name = animation;
        if (!image.empty()) name += (name.empty() ? "" : "|") + image;
        if (name.empty()) name = FileNamePart(fileName_);
    }
    if (IsModified()) name += "*";
    return name;
}

void TProject::SetModified(bool value) {
    modified_ = value;
    // Only clearing the flag tells the history which state is saved. The host hears of every
    // change either way.
    if (!value && historyLink_) historyLink_->MarkSaved();
    ProjectHost().ProjectModified(projectId_);
}

bool TProject::IsModified() const {
    // brushesModified is an optional callback and counts only when it is set.
    return modified_ || (brushesModified && brushesModified());
}

// ---------------------------------------------------------------------------------------------
// Size and frames

int32_t TProject::Width(bool patternCell) const {
    // The pattern cell size replaces the canvas size only when it is asked for, the pattern is
    // active and the cell size is positive; otherwise the colour animation's size is used.
    if (patternCell && patternRepeat.active && patternRepeat.cellWidth > 0) return patternRepeat.cellWidth;
    return colour_->Width();
}

int32_t TProject::Height(bool patternCell) const {
    if (patternCell && patternRepeat.active && patternRepeat.cellHeight > 0) return patternRepeat.cellHeight;
    return colour_->Height();
}

TAnimation* TProject::Animation(int layer) {
    // kLayerSelected means alpha only when the selector is 0 and alpha is enabled, and colour in
    // every other case. An explicit alpha request gets nullptr while alpha is off.
    if (layer == kLayerSelected) layer = layerSelector == 0 && alphaEnabled_ ? kLayerAlpha : kLayerColour;
    if (layer == kLayerColour) return colour_.get();
    if (layer == kLayerAlpha) return alphaEnabled_ ? alpha_.get() : nullptr;
    return nullptr;
}

const TAnimation* TProject::Animation(int layer) const {
    // Shares the non-const lookup, which only reads members.
    return const_cast<TProject*>(this)->Animation(layer);
}

// Wraps any number into 1..count, with 0 returned for an empty animation. With 5 frames: 7 gives
// (6 % 5) + 1 = 2, 0 gives 5, -1 gives 4, and -5 gives 5. The arithmetic is done in 64 bits so
// that negating INT_MIN cannot overflow.
int TProject::WrapFrameNumber(int n) const {
    const int64_t count = FrameCount();
    if (count <= 0) return 0;
    const int64_t value = n;
    if (value > count) return int((value - 1) % count + 1);
    if (value < 1) return int(count - (-value) % count);
    return n;
}

TFrame* TProject::ColorFrame(int n) {
    return colour_->Frame(WrapFrameNumber(n));
}

TFrame* TProject::AlphaFrame(int n) {
    return alphaEnabled_ ? alpha_->Frame(WrapFrameNumber(n)) : nullptr;
}

void TProject::SetCurrentFrame(int n) {
    // Unlike ColorFrame, numbers out of range are ignored here instead of wrapped.
    if (n < 1 || n > FrameCount()) return;
    currentFrame_ = n;
    IProjectHost& host = ProjectHost();
    // In frame-palette follow mode the host's current palette takes the palette of the selected
    // layer's new frame.
    if (paletteFollowMode == kFollowFramePalette) {
        if (TPalette* palette = host.CurrentPalette()) {
            const TFrame* frame = Animation(kLayerSelected)->Frame(n);
            if (frame) palette->SetEntries(frame->Palette());
        }
    }
    host.ShowFrameTime(FrameTime(n));
}

int TProject::FrameTime(int n) const {
    // Slots out of range read as 0 and writes to them are ignored. Written times are clamped to
    // 0..65535 to fit uint16_t.
    return n >= 0 && n < kFrameTimeSlots ? frameTimes_[size_t(n)] : 0;
}

void TProject::SetFrameTime(int n, int milliseconds) {
    if (n >= 0 && n < kFrameTimeSlots) frameTimes_[size_t(n)] = uint16_t(std::clamp(milliseconds, 0, 65535));
}

void TProject::ClampCurrentFrame() {
    // The upper bound is at least 1, so an empty animation still leaves the current frame at 1.
    currentFrame_ = std::clamp(currentFrame_, 1, std::max(1, FrameCount()));
}

// The request is capped at kMaxFrames, and anything below 1 is refused. The colour layer may stop
// short of the request, so the alpha layer is sized to the count the colour layer actually
// reached. The result is the colour layer's result, which can be false while a partial growth is
// kept.
bool TProject::SetFrameCount(int count, bool copyPrevious, bool report) {
    count = std::min(count, TAnimation::kMaxFrames);
    if (count < 1) return false;
    const int old = FrameCount();
    bool ok = colour_->SetFrameCount(count, copyPrevious, report);
    if (alphaEnabled_) {
        const int reached = colour_->Count();
        alpha_->SetFrameCount(reached, copyPrevious, false);
        if (alpha_->Count() != reached) {
            // Both layers go back to where they were; shrinking cannot fail.
            colour_->SetFrameCount(old, false, false);
            alpha_->SetFrameCount(old, false, false);
            if (report) ShowError(Text("STRING_CONST.0016"));
            return false;
        }
    }
    // New frames inherit the time of the old last frame: growing from 3 to 5 frames copies slot 3
    // into slots 4 and 5. The loop stops at kFrameTimeSlots.
    for (int n = old + 1; n <= colour_->Count() && n < kFrameTimeSlots; ++n)
        frameTimes_[size_t(n)] = frameTimes_[size_t(old)];
    ClampCurrentFrame();
    if (IsTileMap()) ProjectHost().TileMapFrameCountChanged(*this);
    return ok;
}

bool TProject::InsertFrame(int n) {
    // Colour goes first. If alpha then fails, the colour insertion is undone so both layers keep
    // the same count.
    if (!colour_->InsertFrame(n)) return false;
    if (alphaEnabled_ && !alpha_->InsertFrame(n)) {
        colour_->DeleteFrame(n);
        return false;
    }
    // Times from slot n upward move up one slot and the last slot drops off. Slot n keeps its
    // value, so the new frame takes the time of the frame it pushed up.
    std::move_backward(frameTimes_.begin() + n, frameTimes_.end() - 1, frameTimes_.end());
    ProjectHost().TileMapFrameInserted(*this, n);
    return true;
}

void TProject::DeleteFrame(int n) {
    // The last remaining frame is never deleted. After the shift the top slot keeps its old value.
    if (FrameCount() <= 1 || n < 1 || n > FrameCount()) return;
    colour_->DeleteFrame(n);
    if (alphaEnabled_) alpha_->DeleteFrame(n);
    std::move(frameTimes_.begin() + n + 1, frameTimes_.end(), frameTimes_.begin() + n);
    ProjectHost().TileMapFrameDeleted(*this, n);
    ClampCurrentFrame();
}

void TProject::CopyFrame(int source, int target, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    colour_->CopyFrameArea(source, target, x1, y1, x2, y2);
    if (alphaEnabled_) alpha_->CopyFrameArea(source, target, x1, y1, x2, y2);
    // Frame 0, the spare, is a valid source or target here. The time is copied only when both
    // numbers lie in 0..FrameCount, while the area copy itself is left to the animations.
    if (source >= 0 && source <= FrameCount() && target >= 0 && target <= FrameCount())
        frameTimes_[size_t(target)] = frameTimes_[size_t(source)];
}

// Frame times are not swapped here; ReverseFrames swaps them itself.
void TProject::SwapFrames(int a, int b) {
    colour_->SwapFrames(a, b);
    if (alphaEnabled_) alpha_->SwapFrames(a, b);
}

void TProject::ScrollLeft(int n) {
    colour_->ScrollLeft(n);
    if (alphaEnabled_) alpha_->ScrollLeft(n);
}
void TProject::ScrollRight(int n) {
    colour_->ScrollRight(n);
    if (alphaEnabled_) alpha_->ScrollRight(n);
}
void TProject::ScrollUp(int n) {
    colour_->ScrollUp(n);
    if (alphaEnabled_) alpha_->ScrollUp(n);
}
void TProject::ScrollDown(int n) {
    colour_->ScrollDown(n);
    if (alphaEnabled_) alpha_->ScrollDown(n);
}

// The bounds are put in order and clamped to 1..count, then pairs are swapped from the ends
// inward. For 2..6 that swaps 2↔6 and 3↔5 and leaves 4 in place.
void TProject::ReverseFrames(int first, int last) {
    if (first > last) std::swap(first, last);
    first = std::max(first, 1);
    last = std::min(last, FrameCount());
    for (int i = 0; first + i < last - i; ++i) {
        SwapFrames(first + i, last - i);
        std::swap(frameTimes_[size_t(first + i)], frameTimes_[size_t(last - i)]);
    }
}

void TProject::MirrorFrames(int first, int last, bool horizontal) {
    if (first > last) std::swap(first, last);
    first = std::max(first, 1);
    last = std::min(last, FrameCount());
    IProgress& progress = *services().progress;
    for (int n = first; n <= last; ++n) {
        colour_->Frame(n)->Mirror(horizontal);
        if (alphaEnabled_) alpha_->Frame(n)->Mirror(horizontal);
        // For frames 3..6 the bar reads 25 after frame 3 and 100 after frame 6. The divisor is
        // positive inside the loop, and an empty range skips the loop.
        progress.SetPercent(int(int64_t(n - first + 1) * 100 / (last - first + 1)));
    }
    progress.SetPercent(0);
}

// ---------------------------------------------------------------------------------------------
// Spare frames and working copies

bool TProject::EnsureSpareFrames() {
    // Records whether spares already existed, so that only a newly made spare is initialised. On
    // an alpha failure only a colour spare made by this call is freed again.
    const bool hadColour = colour_->HasSpareFrame(), hadAlpha = alpha_->HasSpareFrame();
    if (!colour_->EnsureSpareFrame()) return false;
    if (!hadColour) {
        TFrame& spare = *colour_->Frame(0);
        if (const TFrame* current = colour_->Frame(currentFrame_))
            spare.SetPalettes(current->Palette(), current->Palette());
        // A new colour spare takes the current frame's palette as both of its palettes and is
        // filled with the background index.
        spare.Fill(uint8_t(BackgroundIndex()));
    }
    if (!alphaEnabled_) return true;
    if (!alpha_->EnsureSpareFrame()) {
        if (!hadColour) colour_->FreeSpareFrame();
        return false;
    }
    if (!hadAlpha) {
        TFrame& spare = *alpha_->Frame(0);
        if (const TFrame* current = alpha_->Frame(currentFrame_))
            spare.SetPalettes(current->Palette(), current->Palette());
        // A new alpha spare is filled with the entry nearest to black, which on the grey alpha
        // palettes is level 0.
        spare.Fill(uint8_t(spare.NearestIndex(0, 0, 0)));
    }
    return true;
}

void TProject::FreeSpareFrames() {
    colour_->FreeSpareFrame();
    alpha_->FreeSpareFrame();
}

bool TProject::HasSpareFrames() const {
    return colour_->HasSpareFrame() && (!alphaEnabled_ || alpha_->HasSpareFrame());
}

bool TProject::CopyCurrentToSpare() {
    if (!EnsureSpareFrames()) return false;
    // Colour is copied before alpha, so a false result from the alpha copy comes after the colour
    // spare has already been overwritten.
    if (!colour_->Frame(0)->CopyFrom(*colour_->Frame(currentFrame_))) return false;
    return !alphaEnabled_ || alpha_->Frame(0)->CopyFrom(*alpha_->Frame(currentFrame_));
}

bool TProject::CopySpareToCurrent() {
    // Unlike CopyCurrentToSpare, this needs existing spares and does not create them.
    if (!HasSpareFrames()) return false;
    if (!colour_->Frame(currentFrame_)->CopyFrom(*colour_->Frame(0))) return false;
    return !alphaEnabled_ || alpha_->Frame(currentFrame_)->CopyFrom(*alpha_->Frame(0));
}

void TProject::SwapCurrentWithSpare() {
    if (!HasSpareFrames()) return;
    // Swaps the frame objects only; frame times stay in their slots.
    colour_->SwapFrames(0, currentFrame_);
    if (alphaEnabled_) alpha_->SwapFrames(0, currentFrame_);
}

bool TProject::TakeWorkingCopy(bool on) {
    // Any earlier copies are dropped first, so passing false only clears them.
    DropWorkingCopies();
    if (!on) return true;
    auto copyOf = [](const TFrame* frame) -> std::unique_ptr<TFrame> {
        // nothrow new turns a failed allocation into nullptr, and the copy is treated like a
        // missing source frame.
        std::unique_ptr<TFrame> copy(new (std::nothrow) TFrame);
        if (!frame || !copy || !copy->CopyFrom(*frame)) return nullptr;
        return copy;
    };
    colourCopy_ = copyOf(colour_->Frame(currentFrame_));
    if (alphaEnabled_) alphaCopy_ = copyOf(alpha_->Frame(currentFrame_));
    // All or nothing: if any needed copy is missing, every copy is dropped and false is returned.
    if (!HasWorkingCopy()) {
        DropWorkingCopies();
        return false;
    }
    return true;
}

bool TProject::HasWorkingCopy() const {
    // An alpha copy is required only while alpha is enabled.
    return colourCopy_ && (!alphaEnabled_ || alphaCopy_);
}

TFrame* TProject::WorkingCopy(int layer) {
    // Any layer other than kLayerAlpha, kLayerSelected included, gets the colour copy.
    return layer == kLayerAlpha ? alphaCopy_.get() : colourCopy_.get();
}

void TProject::DropWorkingCopies() {
    colourCopy_.reset();
    alphaCopy_.reset();
}

// ---------------------------------------------------------------------------------------------
// Work buffers

TFrame* TProject::WorkFrame(int layer) {
    if (layer == kLayerSelected) layer = layerSelector == 0 && alphaEnabled_ ? kLayerAlpha : kLayerColour;
    TWorkBuffers& buffers = WorkBuffers();
    return layer == kLayerAlpha ? buffers.alpha.get() : buffers.colour.get();
}

void TProject::SaveAreaToWork(int frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool withPalettes) {
    const TFrame* colour = colour_->Frame(frame);
    // Work buffers are sized to the full canvas before the area is cut to the canvas. An empty
    // intersection saves nothing.
    if (!colour || !EnsureWorkBuffers(Width(), Height(), *this)) return;
    const TRectangle area = Intersect(RectFromCorners(x1, y1, x2, y2), MakeRect(0, 0, Width(), Height()));
    if (!HasArea(area)) return;
    // Right and bottom are inclusive: left 2 with width 3 gives right 4.
    const int32_t right = area.left + area.width - 1, bottom = area.top + area.height - 1;
    auto save = [&](const TFrame& source, TFrame& work) {
        TPaletteEntries palette, previous;
        work.GetPalettes(palette, previous);
        source.CopyAreaTo(work, area.left, area.top, right, bottom);
        // CopyAreaTo carries the palettes along; keep the work frame's own unless asked.
        if (!withPalettes) work.SetPalettes(palette, previous);
    };
    save(*colour, *WorkBuffers().colour);
    if (alphaEnabled_ && WorkBuffers().alpha)
        if (const TFrame* alpha = alpha_->Frame(frame)) save(*alpha, *WorkBuffers().alpha);
    if (IsTileMap()) ProjectHost().TileMapSaveArea(*this, frame, area);
}

// Always restores into the current frame. Unlike the save, it always keeps the target's own
// palettes.
void TProject::RestoreAreaFromWork(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TWorkBuffers& buffers = WorkBuffers();
    TFrame* colour = colour_->Frame(currentFrame_);
    if (!colour || !buffers.colour) return;
    const TRectangle area = Intersect(RectFromCorners(x1, y1, x2, y2), MakeRect(0, 0, Width(), Height()));
    if (!HasArea(area)) return;
    const int32_t right = area.left + area.width - 1, bottom = area.top + area.height - 1;
    auto restore = [&](const TFrame& work, TFrame& target) {
        TPaletteEntries palette, previous;
        target.GetPalettes(palette, previous);
        work.CopyAreaTo(target, area.left, area.top, right, bottom);
        target.SetPalettes(palette, previous);
    };
    restore(*buffers.colour, *colour);
    if (alphaEnabled_ && buffers.alpha)
        if (TFrame* alpha = alpha_->Frame(currentFrame_)) restore(*buffers.alpha, *alpha);
    if (IsTileMap()) ProjectHost().TileMapRestoreArea(*this, area);
}

// ---------------------------------------------------------------------------------------------
// Alpha layer and transparency

void TProject::SetAlphaGradients(int bits) {
    // The top level is 2^bits - 1 with bits clamped to 1..8, so 4 bits give 15. Only the first
    // sixteen alpha gradients change.
    const int top = (1 << std::clamp(bits, 1, 8)) - 1;
    for (int i = 0; i < 16; ++i)
        alphaGradients_[size_t(i)].SetRange(0, top);
}

void TProject::GiveAlphaGreyPalettes(int levels) {
    const TPaletteEntries grey = GreyPalette(levels);
    // Every alpha frame, spare slot 0 included, gets the grey ramp as both palettes; missing
    // frames are skipped.
    for (int n = 0; n <= alpha_->Count(); ++n)
        if (TFrame* frame = alpha_->Frame(n)) frame->SetPalette(grey, true, true);
}

void TProject::ResetAlphaAnimation() {
    // A fresh animation counts as usable only if it really holds its one frame.
    std::unique_ptr<TAnimation> fresh(new (std::nothrow) TAnimation(this, Width(), Height()));
    if (fresh && fresh->Count() == 1) {
        alpha_ = std::move(fresh);
        return;
    }
    // No memory for even one frame: trim the old one as far as possible.
    alpha_->FreeSpareFrame();
    alpha_->SetFrameCount(1, false, false);
}

bool TProject::EnableAlpha(bool on, bool recordUndo, int alphaBits) {
    // Tile maps never get an alpha layer. A request for the current state succeeds without
    // recording anything.
    if (IsTileMap()) return false;
    if (on == alphaEnabled_) return true;
    // Recorded before the switch: switching off loses the alpha frames.
    IProjectHistoryLink* recorder = recordUndo ? historyLink_ : nullptr;
    if (recorder && !recorder->BeforeAlphaSwitch(on, alphaBits)) return false;
    bool ok = true;
    if (on) {
        const int bits = std::clamp(alphaBits, 1, 8);
        // With 3 bits there are 8 levels and opaque is 7.
        const int levels = 1 << bits;
        const uint8_t opaque = uint8_t(levels - 1);
        // The whole new alpha animation is built beside the old one, with the same frame count and
        // a spare if the colour layer has one. A failure therefore only costs ResetAlphaAnimation.
        std::unique_ptr<TAnimation> alpha(new (std::nothrow) TAnimation(this, Width(), Height()));
        ok = alpha && alpha->Count() == 1 && alpha->SetFrameCount(FrameCount(), false, false) &&
             (!colour_->HasSpareFrame() || alpha->EnsureSpareFrame());
        if (ok) {
            alpha_ = std::move(alpha);
            depths.alphaBits = bits;
            SetAlphaGradients(bits);
            GiveAlphaGreyPalettes(levels);
            const bool fromTransparency = transparencyEnabled_;
            for (int n = colour_->HasSpareFrame() ? 0 : 1; n <= FrameCount(); ++n) {
                const TFrame& colour = *colour_->Frame(n);
                TFrame& level = *alpha_->Frame(n);
                if (!fromTransparency) {
                    level.Fill(opaque);
                    continue;
                }
                const uint8_t* source = colour.Pixels();
                uint8_t* target = level.Pixels();
                for (int64_t i = 0; i < level.PixelCount(); ++i)
                    target[i] = source[i] == transparentColor ? 0 : opaque;
            }
            if (fromTransparency) transparencyEnabled_ = false;
        } else {
            ResetAlphaAnimation();
        }
    } else {
        bool found = false;
        // Finds the first fully transparent alpha pixel, checking the spare first when there is
        // one. The colour index at that spot becomes the transparent colour, and transparency is
        // turned on only if such a pixel was found.
        for (int n = alpha_->HasSpareFrame() ? 0 : 1; n <= alpha_->Count() && !found; ++n) {
            const TFrame* level = alpha_->Frame(n);
            const TFrame* colour = colour_->Frame(n);
            if (!level || !colour) continue;
            const uint8_t* pixels = level->Pixels();
            for (int64_t i = 0; i < level->PixelCount(); ++i) {
                if (pixels[i] != 0) continue;
                transparentColor = colour->Pixels()[i];
                found = true;
                break;
            }
        }
        transparencyEnabled_ = found;
        ResetAlphaAnimation();
        // Selector 1 resolves kLayerSelected to the colour layer.
        layerSelector = 1;
    }
    // On failure both flags keep the old enabled state. The recorder is told the outcome in either
    // case.
    alphaEnabled_ = alphaActive_ = ok ? on : alphaEnabled_;
    if (recorder) recorder->AfterAlphaSwitch(ok);
    return ok;
}

void TProject::SetAlphaBits(int bits) {
    // Only regrades the palettes and gradients; existing alpha pixel values are not rescaled and
    // no undo is recorded.
    if (!alphaEnabled_) return;
    bits = std::clamp(bits, 1, 8);
    depths.alphaBits = bits;
    SetAlphaGradients(bits);
    GiveAlphaGreyPalettes(1 << bits);
}

void TProject::SetTransparency(bool on) {
    // Transparency can be on only while alpha is off.
    transparencyEnabled_ = on && !alphaEnabled_;
}

// ---------------------------------------------------------------------------------------------
// Gradients and palettes

int TProject::GradientLayer(int layer) const {
    if (layer == kLayerSelected) return layerSelector == 0 && alphaEnabled_ ? kLayerAlpha : kLayerColour;
    // Every layer other than alpha, invalid values included, maps to colour.
    return layer == kLayerAlpha ? kLayerAlpha : kLayerColour;
}

TGradient* TProject::GradientSet(int layer) {
    return GradientLayer(layer) == kLayerAlpha ? alphaGradients_.data() : colourGradients_.data();
}

TGradient& TProject::Gradient(int index) {
    return GradientOf(kLayerSelected, index);
}

TGradient& TProject::GradientOf(int layer, int index) {
    // Gradient numbers are 1-based and clamped: 0 gives the first gradient and anything above the
    // count gives the last.
    return GradientSet(layer)[std::clamp(index, 1, kGradientCount) - 1];
}

int TProject::CurrentGradient(int layer) const {
    return GradientLayer(layer) == kLayerAlpha ? currentAlphaGradient_ : currentColourGradient_;
}

void TProject::SetCurrentGradient(int layer, int index) {
    index = std::clamp(index, 1, kGradientCount);
    (GradientLayer(layer) == kLayerAlpha ? currentAlphaGradient_ : currentColourGradient_) = index;
}

bool TProject::EqualPalettes(int layer) const {
    return GradientLayer(layer) == kLayerAlpha ? equalPalettesAlpha_ : equalPalettesColour_;
}

void TProject::SetEqualPalettes(int layer, bool value) {
    (GradientLayer(layer) == kLayerAlpha ? equalPalettesAlpha_ : equalPalettesColour_) = value;
}

void TProject::SetFramePalette(int frame, int layer, bool thisFrameOnly, bool alsoAsPrevious,
                               bool previousOnly, const TPaletteEntries& entries) {
    const bool alphaLayer = GradientLayer(layer) == kLayerAlpha;
    TAnimation* animation = Animation(alphaLayer ? kLayerAlpha : kLayerColour);
    if (!animation) return;
    auto give = [&](TFrame* target) {
        if (!target) return;
        if (previousOnly)
            target->SetPreviousPalette(entries, alphaLayer);
        else
            target->SetPalette(entries, alsoAsPrevious, alphaLayer);
    };
    // With equal palettes and no single-frame request, every frame including the spare gets the
    // palette. Otherwise only the given frame does, and a negative frame number changes nothing.
    // Nothing happens when the alpha layer is asked for while alpha is off.
    if (EqualPalettes(layer) && !thisFrameOnly) {
        for (int n = 0; n <= animation->Count(); ++n)
            give(animation->Frame(n));
    } else if (frame >= 0) {
        give(animation->Frame(frame));
    }
}

TPalette* TProject::CurrentPalette() const {
    return ProjectHost().CurrentPalette();
}

TChannelDepths TProject::ChannelDepths() const {
    return depths;
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers

void TProject::DrawLine(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int mode) {
    // The drawing helpers act on the colour layer only; alpha frames are not touched.
    colour_->DrawLine(n, x1, y1, x2, y2, colour, mode);
}
void TProject::DrawRectangle(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int mode) {
    colour_->DrawRectangle(n, x1, y1, x2, y2, colour, mode);
}
void TProject::DrawEllipse(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    colour_->DrawEllipse(n, x1, y1, x2, y2, colour);
}
void TProject::FillRectangle(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    colour_->FillRectangle(n, x1, y1, x2, y2, colour);
}

// ---------------------------------------------------------------------------------------------
// Light table

TProject* TProject::ResolveLayer(int index) {
    // Out-of-range indices give nullptr. A layer naming this project's id, or naming neither an id
    // nor a file, is this project. Others are looked up through the manager by id first and then
    // by file name.
    if (index < 0 || index >= lightTable.layerCount) return nullptr;
    const TLightTableLayer& layer = lightTable.layers[size_t(index)];
    if (layer.projectId == projectId_ || (layer.projectId == 0 && layer.projectFile.empty())) return this;
    if (!manager_) return nullptr;
    if (layer.projectId != 0)
        if (TProject* found = manager_->FindById(layer.projectId)) return found;
    return layer.projectFile.empty() ? nullptr : manager_->FindByFileName(layer.projectFile);
}

bool TProject::RemoveLightTableLayer(int index) {
    // At least one layer always remains. Later layers shift down, and the freed last slot is reset
    // to a default layer.
    if (index < 0 || index >= lightTable.layerCount || lightTable.layerCount <= 1) return false;
    TProject* shown = ResolveLayer(index);
    auto& layers = lightTable.layers;
    std::move(layers.begin() + index + 1, layers.begin() + lightTable.layerCount, layers.begin() + index);
    layers[size_t(--lightTable.layerCount)] = TLightTableLayer{};
    if (shown && shown != this) {
        // The back-reference: the other project stops showing this one.
        for (int k = shown->lightTable.layerCount - 1; k >= 0; --k)
            if (shown->lightTable.layers[size_t(k)].projectId == projectId_) shown->RemoveLightTableLayer(k);
    }
    return true;
}

bool TProject::MoveLightTableLayer(int index, bool up) {
    const int other = up ? index - 1 : index + 1;
    // Moving the first layer up or the last layer down is refused.
    if (index < 0 || index >= lightTable.layerCount || other < 0 || other >= lightTable.layerCount)
        return false;
    std::swap(lightTable.layers[size_t(index)], lightTable.layers[size_t(other)]);
    return true;
}

bool TProject::LayerShowsCurrentFrame(int index) {
    // ResolveLayer returns nullptr for indices out of range, so the index is valid whenever this
    // check passes.
    TProject* shown = ResolveLayer(index);
    if (shown != this) return false;
    const TLightTableLayer& layer = lightTable.layers[size_t(index)];
    // Mode 1 adds x to the current frame in 64 bits, clamps it to int32 and wraps it. With 5
    // frames, current frame 4 and x = 3, the sum 7 wraps to 2, which is not the current frame.
    if (layer.frameMode == 1)
        return WrapFrameNumber(int(std::clamp<int64_t>(int64_t(currentFrame_) + layer.x, INT32_MIN,
                                                       INT32_MAX))) == currentFrame_;
    // Mode 2 reads x as an absolute frame number clamped to 1..count. Every other mode answers
    // false.
    if (layer.frameMode == 2) return std::clamp(layer.x, 1, FrameCount()) == currentFrame_;
    return false;
}

} // namespace quillet
