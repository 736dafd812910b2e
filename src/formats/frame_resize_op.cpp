/*
 * Records a whole-project resize as one undo step. Record stores the palettes and spills both
 * layers to the before file before ResizeWithUndo resizes, and the first Undo spills the after
 * state to the other file. Undo and Redo resize the project to the stored size before reading the
 * matching file, because decoding only fills frames of that size.
 */
#include "formats/frame_resize_op.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/flc_codec.h"
#include "history/undo.h"
#include "model/animation.h"
#include "model/frame.h"
#include "storage/streams.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// Shows the writer's last error and returns false, so callers can return its result directly.
bool FailWriter(const TFileWriter& writer) {
    std::string text;
    writer.GetLastError(text);
    ShowError(text);
    return false;
}

bool FailReader(const TFileReader& reader) {
    std::string text;
    reader.GetLastError(text);
    ShowError(text);
    return false;
}

// Frames first..last of a layer as one FLC in memory; empty when the range holds no frame.
std::string EncodeFrames(const TAnimation& animation, int first, int last, std::vector<uint8_t>& bytes) {
    // Cleared first, so a range with no frames yields zero bytes and is written as length 0.
    bytes.clear();
    if (last < first || !animation.Frame(first)) return {};
    const TFrame& head = *animation.Frame(first);
    FlcWriter writer;
    if (std::string error = writer.CreateMemory(head.Width(), head.Height()); !error.empty()) return error;
    IndexedImage plane;
    for (int n = first; n <= last; ++n) {
        const TFrame* frame = animation.Frame(n);
        // Missing frames and frames of another size than the first are left out of the FLC.
        if (!frame || frame->Width() != head.Width() || frame->Height() != head.Height()) continue;
        plane.width = frame->Width();
        plane.height = frame->Height();
        plane.pixels.assign(frame->Pixels(), frame->Pixels() + frame->PixelCount());
        plane.palette = frame->Palette();
        if (std::string error = writer.AddFrame(plane, 0); !error.empty()) return error;
    }
    if (std::string error = writer.Finish(); !error.empty()) return error;
    bytes = writer.TakeBytes();
    return {};
}

// Decodes an FLC made by EncodeFrames into frames first, first + 1, ... (frames that are missing
// or of another size are skipped).
std::string DecodeFrames(std::vector<uint8_t> bytes, TAnimation& animation, int first) {
    if (bytes.empty()) return {};
    FlcReader reader;
    if (std::string error = reader.OpenMemory(std::move(bytes)); !error.empty()) return error;
    IndexedImage plane;
    for (int n = first; !reader.Done(); ++n) {
        uint16_t delay = 0;
        if (std::string error = reader.ReadFrame(plane, delay); !error.empty()) return error;
        TFrame* frame = animation.Frame(n);
        // A missing or differently sized target is passed over, so the project must already have
        // the stored size.
        if (!frame || frame->Width() != plane.width || frame->Height() != plane.height) continue;
        std::copy(plane.pixels.begin(), plane.pixels.end(), frame->Pixels());
    }
    return {};
}

} // namespace

TFrameResizeOperation::TFrameResizeOperation(TOperationHistory* history, std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()),
      palettes_(std::make_unique<TMultiPaletteOperation>(history)) {
    beforeFile_ = SpillFileName(*project_, sequence_, ".$$$");
    afterFile_ = SpillFileName(*project_, sequence_, "r.$$$");
}

TFrameResizeOperation::~TFrameResizeOperation() {
    DeleteSpillFile(beforeFile_);
    DeleteSpillFile(afterFile_);
}

// File layout: per layer (colour, then alpha) two records, the frames 1..count and the spare frame,
// each an int64 length (0 = none) followed by that many bytes of FLC.
bool TFrameResizeOperation::Write(const std::string& fileName) {
    TCompressedFileWriter writer(kBlockSize);
    if (fileName.empty() || !writer.Open(fileName, true)) return FailWriter(writer);
    for (int layer : {kColourLayer, kAlphaLayer}) {
        // With alpha off the alpha records are still written, as length 0, so Read finds the same
        // four records.
        const TAnimation* animation =
            layer == kAlphaLayer && !project_->AlphaEnabled() ? nullptr : project_->Animation(layer);
        for (int part = 0; part < 2; ++part) {
            std::vector<uint8_t> bytes;
            if (animation) {
                const int first = part == 0 ? 1 : 0;
                // Part 0 is frames 1..Count; part 1 is frame 0 when the spare frame exists, else
                // the empty range 0..-1.
                const int last = part == 0 ? animation->Count() : (animation->HasSpareFrame() ? 0 : -1);
                // The whole range is built in memory before it is written: up to a frame's pixels and
                // palette per frame.
                const uint64_t frameBytes = uint64_t(animation->Width()) * uint64_t(animation->Height()) + 1024;
                // For example 640 by 480 frames take 307200 + 1024 bytes each, so 100 frames ask
                // for 30822400 bytes.
                if (last >= first && !MayAllocate(uint64_t(last - first + 1) * frameBytes)) {
                    ShowError(Text("STRING_CONST.0016"));
                    return false;
                }
                if (std::string error = EncodeFrames(*animation, first, last, bytes); !error.empty()) {
                    ShowError(error);
                    return false;
                }
            }
            const int64_t length = int64_t(bytes.size());
            // The length goes out even when zero, keeping the four-record layout.
            if (!writer.Write(&length, sizeof length) || !writer.Write(bytes.data(), length))
                return FailWriter(writer);
        }
    }
    if (!writer.Close()) return FailWriter(writer);
    return true;
}

bool TFrameResizeOperation::Read(const std::string& fileName) {
    TCompressedFileReader reader(kBlockSize);
    if (!reader.Open(fileName)) return FailReader(reader);
    for (int layer : {kColourLayer, kAlphaLayer}) {
        TAnimation* animation =
            layer == kAlphaLayer && !project_->AlphaEnabled() ? nullptr : project_->Animation(layer);
        for (int part = 0; part < 2; ++part) {
            int64_t length = 0;
            if (!reader.Read(&length, sizeof length)) return FailReader(reader);
            // A negative length means a damaged file; a large one is refused before the buffer is
            // allocated.
            if (length < 0 || (length > 0 && !MayAllocate(uint64_t(length)))) {
                ShowError(Text("STRING_CONST.0016"));
                return false;
            }
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            if (length > 0 && !reader.Read(bytes.data(), length)) return FailReader(reader);
            // The bytes are consumed even for a disabled layer, so the next record starts at the
            // right place.
            if (!animation || bytes.empty()) continue;
            // A stored spare frame needs a frame 0 to decode into.
            if (part == 1 && !animation->HasSpareFrame()) project_->EnsureSpareFrames();
            if (std::string error = DecodeFrames(std::move(bytes), *animation, part == 0 ? 1 : 0);
                !error.empty()) {
                ShowError(error);
                return false;
            }
        }
    }
    return true;
}

bool TFrameResizeOperation::Record() {
    widthBefore_ = project_->Width();
    heightBefore_ = project_->Height();
    const TAnimation* colour = project_->Animation(kColourLayer);
    // Palettes of every frame, the spare included, for both layers, before any pixels are spilled.
    for (int n = colour->HasSpareFrame() ? 0 : 1; n <= colour->Count(); ++n)
        palettes_->Add(n, kBothLayerBits, false);
    if (!Write(beforeFile_)) return false;
    // Set only after the spill succeeded; Undo and Redo do nothing without it.
    hasContent_ = true;
    return true;
}

bool TFrameResizeOperation::SaveRedoState() {
    // The after state is taken once, on the first Undo, and reused by later undo and redo cycles.
    if (afterSaved_) return true;
    widthAfter_ = project_->Width();
    heightAfter_ = project_->Height();
    palettes_->SaveRedoState();
    if (!Write(afterFile_)) return false;
    afterSaved_ = true;
    return true;
}

bool TFrameResizeOperation::Undo() {
    if (!hasContent_) return true;
    // The state after the resize must be stored before the before state overwrites the project.
    if (!SaveRedoState()) return false;
    if (!project_->Resize(widthBefore_, heightBefore_, false, 3)) {
        ShowError(Text("STRING_CONST.0016"));
        return false;
    }
    if (!Read(beforeFile_)) return false;
    palettes_->Undo();
    return true;
}

bool TFrameResizeOperation::Redo() {
    // Nothing to redo until an Undo has saved the after state.
    if (!hasContent_ || !afterSaved_) return true;
    if (!project_->Resize(widthAfter_, heightAfter_, false, 3)) {
        ShowError(Text("STRING_CONST.0016"));
        return false;
    }
    if (!Read(afterFile_)) return false;
    palettes_->Redo();
    return true;
}

void TFrameResizeOperation::ReportEffect(TUndoEffect& effect) const {
    effect.IncludeWholeImage(*project_, project_->CurrentFrame());
    // Size and tiles are flagged changed besides the whole image of the current frame.
    effect.sizeChanged = true;
    effect.tilesChanged = true;
}

bool ResizeWithUndo(TUndo& undo, int32_t width, int32_t height, bool dither, int mode) {
    auto operation = std::make_unique<TFrameResizeOperation>(&undo.History());
    // Record must precede the resize; on failure the destructor deletes the operation's spill
    // files.
    if (!operation->Record()) return false;
    if (!undo.Project()->Resize(width, height, dither, mode)) return false;
    // The history takes ownership only once the resize has succeeded.
    undo.RecordOperation(std::move(operation));
    return true;
}

} // namespace quillet
