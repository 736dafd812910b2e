/*
 * Records and restores palette state and whole-layer index remaps, all kept in memory. A
 * TPaletteOperation takes the before-state of one frame's palettes per layer when it is built. It
 * takes the after-state lazily in SaveRedoState, which Undo calls first. Apply writes either state
 * back through the undo subject. TMultiPaletteOperation groups such records and skips layers an
 * earlier shared-palette record already covers. TPixelSwapOperation keeps a mapping and its
 * inverse and remaps every frame of one layer with one or the other.
 */
#include "history/palette_operations.h"

#include "history/spill.h"
#include "model/animation.h"
#include "model/frame.h"

namespace quillet {

// Slot 0 is the colour layer and slot 1 the alpha layer; before_, after_ and framesAfter_ are
// indexed the same way.
static constexpr int kLayers[2] = {kColourLayer, kAlphaLayer};
static constexpr int kLayerBits[2] = {kColourLayerBit, kAlphaLayerBit};

// Cleared first so a second capture into the same data never accumulates entries. Only shared
// palettes need the list. Frames run from 0 (the spare frame) to Count() inclusive, and a missing
// layer lists nothing.
static void CollectOtherPrevious(IUndoSubject& project, int layer, TPaletteOperationData& data) {
    data.otherPrevious.clear();
    if (!data.equal) return;
    const TAnimation* animation = project.Animation(layer);
    for (int n = 0; animation && n <= animation->Count(); ++n)
        if (const TFrame* frame = animation->Frame(n); frame && frame->PreviousPalette() != data.previous)
            data.otherPrevious.emplace_back(n, frame->PreviousPalette());
}

// ---------------------------------------------------------------------------------------------
// TPaletteOperation

TPaletteOperation::TPaletteOperation(TOperationHistory* history, int frame, int layers, bool fromWorkFrame,
                                     std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()), frame_(frame) {
    // A layer is recorded only when its bit is asked for, it is alpha only while alpha is enabled,
    // and a source frame exists; any other layer stays unrecorded and Apply skips it.
    for (int i = 0; i < 2; ++i) {
        if (!(layers & kLayerBits[i])) continue;
        if (kLayers[i] == kAlphaLayer && !project_->AlphaEnabled()) continue;
        const TFrame* source =
            fromWorkFrame ? project_->WorkFrame(kLayers[i]) : spill::LayerFrame(*project_, kLayers[i], frame);
        if (!source) continue;
        TPaletteOperationData& data = before_[i];
        data.recorded = true;
        data.equal = project_->EqualPalettes(kLayers[i]);
        source->GetPalettes(data.palette, data.previous);
        // A work frame holds the state before, but other frames sharing a changed palette are already
        // changed; when the pair did not change, neither did they.
        const TFrame* actual = spill::LayerFrame(*project_, kLayers[i], frame);
        // A record taken from the frame itself always lists the other frames' previous palettes. A
        // work-frame record lists them only while the live frame still holds the same pair;
        // otherwise the list stays empty.
        if (!fromWorkFrame ||
            (actual && actual->Palette() == data.palette && actual->PreviousPalette() == data.previous))
            CollectOtherPrevious(*project_, kLayers[i], data);
        // Set once any layer is recorded. With none recorded, Undo and Redo do nothing, and
        // TMultiPaletteOperation::Add discards the entry.
        hasContent_ = true;
    }
    depthsBefore_ = project_->BitDepths();
}

// Any layer other than kAlphaLayer maps to slot 0.
bool TPaletteOperation::Records(int layer) const { return before_[layer == kAlphaLayer ? 1 : 0].recorded; }

bool TPaletteOperation::CoversAllFrames(int layer) const {
    const TPaletteOperationData& data = before_[layer == kAlphaLayer ? 1 : 0];
    return data.recorded && data.equal;
}

// The afterSaved_ guard keeps the first capture, so repeated undo/redo cycles keep giving back the
// same after-state.
bool TPaletteOperation::SaveRedoState() {
    if (afterSaved_) return true;
    for (int i = 0; i < 2; ++i) {
        after_[i] = {};
        if (!before_[i].recorded) continue;
        const TFrame* frame = spill::LayerFrame(*project_, kLayers[i], frame_);
        if (!frame) continue; // the layer or frame is gone: nothing to give back on redo
        after_[i].recorded = true;
        after_[i].equal = project_->EqualPalettes(kLayers[i]);
        frame->GetPalettes(after_[i].palette, after_[i].previous);
        CollectOtherPrevious(*project_, kLayers[i], after_[i]);
        framesAfter_[i].clear();
        // The palettes stopped being shared, so one pair cannot describe the layer. Every frame
        // 0..Count() stores its own pair, and a missing frame stores an empty pair so positions
        // stay aligned with frame numbers. The animation is non-null here because LayerFrame found
        // a frame.
        if (before_[i].equal && !after_[i].equal) {
            const TAnimation& animation = *project_->Animation(kLayers[i]);
            for (int n = 0; n <= animation.Count(); ++n) {
                std::array<TPaletteEntries, 2> pair{};
                if (const TFrame* each = animation.Frame(n)) each->GetPalettes(pair[0], pair[1]);
                framesAfter_[i].push_back(pair);
            }
        }
    }
    depthsAfter_ = project_->BitDepths();
    afterSaved_ = true;
    return true;
}

void TPaletteOperation::Apply(const TPaletteOperationData (&data)[2], uint32_t depths) {
    for (int i = 0; i < 2; ++i) {
        if (!data[i].recorded) continue;
        // Only the redo path (data is after_) uses the per-frame pairs. Each frame n gets its
        // current palette and then its previous one, written for that frame alone.
        if (&data == &after_ && !framesAfter_[i].empty()) {
            project_->SetEqualPalettes(kLayers[i], false);
            for (int n = 0; n < int(framesAfter_[i].size()); ++n) {
                project_->SetFramePalette(n, kLayers[i], true, false, false, framesAfter_[i][size_t(n)][0]);
                project_->SetFramePalette(n, kLayers[i], true, false, true, framesAfter_[i][size_t(n)][1]);
            }
            continue;
        }
        // A frame beyond the count restores nothing (unless the record covers every frame).
        if (!project_->Animation(kLayers[i])) continue;
        // The shared flag is set before the writes. Without sharing, the recorded frame must still
        // exist. With sharing, the write goes on with thisFrameOnly false.
        project_->SetEqualPalettes(kLayers[i], data[i].equal);
        if (!data[i].equal && !spill::LayerFrame(*project_, kLayers[i], frame_)) continue;
        project_->SetFramePalette(frame_, kLayers[i], false, false, false, data[i].palette);
        project_->SetFramePalette(frame_, kLayers[i], false, false, true, data[i].previous);
        // Written after the shared pair, so the frames with their own previous palette end up with
        // it rather than the shared one.
        for (const auto& [n, previous] : data[i].otherPrevious)
            project_->SetFramePalette(n, kLayers[i], true, false, true, previous);
    }
    // Depths are restored even when every layer was skipped above.
    project_->SetBitDepths(depths);
}

// The after-state must be captured before the before-state overwrites it; Undo never fails.
bool TPaletteOperation::Undo() {
    if (!hasContent_) return true;
    SaveRedoState();
    Apply(before_, depthsBefore_);
    return true;
}

bool TPaletteOperation::Redo() {
    // Without a saved after-state (never undone) Redo does nothing and still reports success.
    if (!hasContent_ || !afterSaved_) return true;
    Apply(after_, depthsAfter_);
    return true;
}

void TPaletteOperation::ReportEffect(TUndoEffect& effect) const {
    effect.IncludeWholeImage(*project_, frame_);
    effect.tilesChanged = true;
}

// ---------------------------------------------------------------------------------------------
// TMultiPaletteOperation

TMultiPaletteOperation::TMultiPaletteOperation(TOperationHistory* history, std::string description)
    : TProcessedOperation(history, std::move(description)) {}

// Layer bits an earlier entry recorded with shared palettes are removed first. Example: entry 1
// holds colour with shared palettes, and Add(5, colour|alpha) records alpha only. Nothing is added
// when no bit is left or the new entry recorded nothing.
void TMultiPaletteOperation::Add(int frame, int layers, bool fromWorkFrame) {
    for (const auto& entry : entries_) {
        if ((layers & kColourLayerBit) && entry->CoversAllFrames(kColourLayer)) layers &= ~kColourLayerBit;
        if ((layers & kAlphaLayerBit) && entry->CoversAllFrames(kAlphaLayer)) layers &= ~kAlphaLayerBit;
    }
    if (!layers) return;
    auto entry = std::make_unique<TPaletteOperation>(history_, frame, layers, fromWorkFrame);
    if (!entry->HasContent()) return;
    entries_.push_back(std::move(entry));
    hasContent_ = true;
}

// Each entry guards itself with afterSaved_, so calling this again changes nothing.
bool TMultiPaletteOperation::SaveRedoState() {
    for (auto& entry : entries_)
        entry->SaveRedoState();
    return true;
}

bool TMultiPaletteOperation::Undo() {
    SaveRedoState();
    // Last first: a frame recorded twice ends on its first entry's state.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        (*entry)->Undo();
    return true;
}

bool TMultiPaletteOperation::Redo() {
    for (auto& entry : entries_)
        entry->Redo();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TPixelSwapOperation

bool TPixelSwapOperation::IsInvertible(const std::array<int, 256>& mapping) {
    // sources[q] counts the slots that take old index q, and targets[p] marks each slot that takes
    // one. Values below 0 mean unchanged; values above 255 or an old index used twice fail at
    // once. Example: {3→5, 5→3} gives both arrays {3,5}, which is invertible. {3→5} alone gives
    // sources {5} but targets {3}, so old 5 would sit at both 3 and 5.
    std::array<int, 256> sources{}, targets{};
    for (int p = 0; p < 256; ++p) {
        const int q = mapping[p];
        if (q < 0) continue;
        if (q > 255 || ++sources[size_t(q)] > 1) return false;
        ++targets[size_t(p)];
    }
    // Every index that is moved away from must receive some index, or two indices would merge.
    return sources == targets;
}

TPixelSwapOperation::TPixelSwapOperation(TOperationHistory* history, const std::array<int, 256>& mapping,
                                         int layer, std::string description)
    : TProcessedOperation(history, std::move(description)), project_(history->Project()), mapping_(mapping),
      layer_(layer) {
    hasContent_ = true;
    // The inverse starts as the identity and sends each taken old index back to its slot. {3→5,
    // 5→3} gives inverse[5]=3 and inverse[3]=5. It is only a true inverse for mappings
    // IsInvertible accepts, and the constructor does not check this.
    for (int i = 0; i < 256; ++i)
        inverse_[size_t(i)] = i;
    for (int p = 0; p < 256; ++p)
        if (mapping_[size_t(p)] >= 0 && mapping_[size_t(p)] <= 255) inverse_[size_t(mapping_[size_t(p)])] = p;
}

// Covers frames 0 (spare) to Count(). A missing layer remaps nothing, and the result is always
// true.
bool TPixelSwapOperation::Apply(const std::array<int, 256>& mapping) {
    TAnimation* animation = project_->Animation(layer_);
    if (!animation) return true;
    for (int n = 0; n <= animation->Count(); ++n)
        if (TFrame* frame = animation->Frame(n)) frame->RemapIndices(mapping);
    return true;
}

bool TPixelSwapOperation::Redo() { return Apply(mapping_); }
bool TPixelSwapOperation::Undo() { return Apply(inverse_); }

} // namespace quillet
