/*
 * Implements the colour commands on a project: remapping frames after palette edits, Reduce
 * Colors, Single Palette, palette clean-ups, colour swapping, clearing fully transparent pixels,
 * and channel bit depth editing. A command that rewrites pixels opens a FrameGroup or BitmapGroup,
 * records each frame's whole image before touching it, and returns a memory failure if a record
 * cannot be taken. Palette-only changes record just the palette through the undo object. Long
 * loops report each frame to a ProgressScope, and some of them check for a cancel after each
 * frame. TChannelBitsEditor snapshots the current frame's palettes so that Proof can preview
 * depths and Restore or Apply can start again from the originals.
 */
#include "colour/commands.h"

#include "base/services.h"
#include "base/texts.h"
#include "colour/frame_colour.h"
#include "colour/palette_tools.h"
#include "colour/progress.h"
#include "history/undo.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <algorithm>
#include <vector>

namespace quillet {

namespace {

using colour_detail::ProgressScope;

// The layer the user is editing: alpha while the project edits its alpha layer, colour otherwise.
int CurrentLayer(const TProject& project) {
    return project.EditingAlphaLayer() ? kAlphaLayer : kColourLayer;
}

// Any layer other than alpha maps to the colour bit.
int LayerBit(int layer) {
    return layer == kAlphaLayer ? kAlphaLayerBit : kColourLayerBit;
}

TRectangle WholeImage(const TProject& project) {
    return MakeRect(0, 0, project.Width(), project.Height());
}

// Builds an error result from a text key and also shows it to the user as information.
TColourResult Refused(const char* key) {
    TColourResult result;
    result.error = Text(key);
    services().messages->Show(MessageKind::Information, result.error);
    return result;
}

// Cancelled with an empty error, so callers can tell a stop from a failure.
TColourResult Stopped() {
    TColourResult result;
    result.cancelled = true;
    return result;
}

// A group of frames recorded before each is changed. Ending it (also on an early return) adds the one
// undo step; a failed add drops the group, and the command must then stop before changing anything.
class FrameGroup {
public:
    FrameGroup(TUndo& undo, int kind) : undo_(undo) { undo_.BeginMultiFrame(kind); }
    ~FrameGroup() { undo_.EndMultiFrame(); }
    FrameGroup(const FrameGroup&) = delete;
    FrameGroup& operator=(const FrameGroup&) = delete;
    bool Add(int frame, const TRectangle& rect, int layers) {
        return undo_.AddMultiFrame(frame, rect, layers, true);
    }

private:
    TUndo& undo_;
};

// Same scope rule as FrameGroup, but for a multi-bitmap undo step. It takes no kind, and every Add
// passes 1 as its last argument.
class BitmapGroup {
public:
    explicit BitmapGroup(TUndo& undo) : undo_(undo) { undo_.BeginMultiBitmap(); }
    ~BitmapGroup() { undo_.EndMultiBitmap(); }
    BitmapGroup(const BitmapGroup&) = delete;
    BitmapGroup& operator=(const BitmapGroup&) = delete;
    bool Add(int frame, const TRectangle& rect, int layers) {
        return undo_.AddMultiBitmap(frame, rect, layers, 1);
    }

private:
    TUndo& undo_;
};

// Unlike Refused, this shows no message; the caller reports the returned error.
TColourResult MemoryFailure() {
    TColourResult result;
    result.error = Text("STRING_CONST.0016");
    return result;
}

// The frame's pixels, read through the palette it shows now, onto `target`, which becomes its palette
// and previous palette. Nothing changes on cancel or failure.
TColourResult MapFrameOnto(TFrame& frame, const TPaletteEntries& target, bool dither) {
    // The plain path builds a 256-entry table from each current palette colour to its nearest
    // target entry. For example, index 5 showing pure red becomes whichever target entry lies
    // nearest to pure red.
    if (dither) return RemapDithered(frame, target);
    std::array<uint8_t, 256> table;
    const TPaletteEntries& current = frame.Palette();
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(NearestEntry(target, current[i].red, current[i].green, current[i].blue));
    ApplyPixelTable(frame.Pixels(), frame.PixelCount(), table);
    // The palette is replaced only after the pixels are mapped, because the table was read from
    // the old palette.
    frame.SetPalette(target, true, false);
    return {};
}

// Remap / Resample of one frame: pixels drawn against the previous palette follow the current one.
// Resample maps the whole frame on the side and keeps it only when it was not stopped, so a frame is
// never left with some rows on old indices under the new palette.
TColourResult ApplyPaletteChangeOf(TFrame& frame, bool dither) {
    // Nothing to do when both palettes hold the same colours. Without dithering, the frame's own
    // ApplyPaletteChange does the work.
    if (SameColours(frame.Palette(), frame.PreviousPalette())) return {};
    if (!dither) {
        frame.ApplyPaletteChange(false, -1);
        return {};
    }
    // The current palette is copied so it can be installed afterwards as both palettes, once the
    // dithered remap succeeds.
    const TPaletteEntries target = frame.Palette();
    TColourResult outcome = RemapDithered(TIndexedPlane{frame.Width(), frame.Height(), frame.Pixels()},
                                          frame.PreviousPalette(), target);
    if (outcome.Ok()) frame.SetPalette(target, true, false);
    return outcome;
}

// Pixels per index of the layer: every frame (the spare frame included) when its palettes are
// shared, else the current frame.
TColourCounts LayerCounts(TProject& project, int layer) {
    // Returns all-zero counts when the layer has no animation. Starting at 0 takes in the spare
    // frame, and frames that do not exist are skipped.
    TColourCounts counts{};
    TAnimation* animation = project.Animation(layer);
    if (!animation) return counts;
    if (project.EqualPalettes(layer)) {
        for (int n = 0; n <= animation->Count(); ++n)
            if (const TFrame* frame = animation->Frame(n)) CountFrameIndices(*frame, counts);
    } else if (const TFrame* frame = animation->Frame(project.CurrentFrame())) {
        CountFrameIndices(*frame, counts);
    }
    return counts;
}

// With one frame or none, only the current frame is returned. Otherwise the bounds are clamped to
// 1..count and put in order; for example, with 5 frames, first 8 and last 3 become 3, 4, 5.
std::vector<int> PlaybackFrames(const TProject& project) {
    std::vector<int> frames;
    const int count = project.FrameCount();
    if (count <= 1) {
        frames.push_back(project.CurrentFrame());
        return frames;
    }
    int first = std::clamp(project.firstFrame, 1, count);
    int last = std::clamp(project.lastFrame, 1, count);
    if (last < first) std::swap(first, last);
    for (int n = first; n <= last; ++n)
        frames.push_back(n);
    return frames;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Remap and Resample

TColourResult RemapColorsCurrentFrame(TProject& project, TUndo& undo, bool dither) {
    // Tile maps are refused with a shown message.
    if (project.IsTileMap()) return Refused("STRING_CONST.colour.error.notForTileMaps");
    const int n = project.CurrentFrame();
    TFrame* colour = project.ColorFrame(n);
    TFrame* alpha = project.AlphaFrame(n);
    auto pending = [](const TFrame* frame) {
        return frame && !SameColours(frame->Palette(), frame->PreviousPalette());
    };
    // Neither frame has a palette change pending, so the command succeeds without adding an undo
    // step.
    if (!pending(colour) && !pending(alpha)) return {};
    FrameGroup group(undo, TMultiFrameOperation::EditBefore);
    // Both layers are recorded when an alpha frame exists, even if only one of them changes.
    if (!group.Add(n, WholeImage(project), alpha ? kBothLayerBits : kColourLayerBit)) return MemoryFailure();
    TColourResult outcome = ApplyPaletteChangeOf(*colour, dither);
    // When the colour frame fails, the alpha frame is left as it was. The project is marked
    // modified either way.
    if (outcome.Ok() && alpha) outcome = ApplyPaletteChangeOf(*alpha, dither);
    project.SetModified(true);
    return outcome;
}

// Works only on the layer being edited. Frames whose two palettes agree get no undo record, but
// they still count toward progress.
TColourResult RemapColorsAllFrames(TProject& project, TUndo& undo, bool dither) {
    if (project.IsTileMap()) return Refused("STRING_CONST.colour.error.notForTileMaps");
    const int layer = CurrentLayer(project);
    TAnimation* animation = project.Animation(layer);
    FrameGroup group(undo, TMultiFrameOperation::EditBefore);
    ProgressScope progress;
    const int count = animation->Count();
    TColourResult outcome;
    for (int n = 1; n <= count; ++n) {
        TFrame* frame = animation->Frame(n);
        if (frame && !SameColours(frame->Palette(), frame->PreviousPalette())) {
            if (!group.Add(n, WholeImage(project), LayerBit(layer))) return MemoryFailure();
            outcome = ApplyPaletteChangeOf(*frame, dither);
            if (!outcome.Ok()) break;
        }
        progress.Report(n, count);
        // A cancel returns before the project is marked modified. Frames already remapped stay
        // changed and are covered by the group's undo step.
        if (progress.Cancelled()) return Stopped();
    }
    project.SetModified(true);
    return outcome;
}

// ---------------------------------------------------------------------------------------------
// Reduce Colors

std::string CheckReduceColors(const TProject& project, const TReduceColorsParams& params) {
    // For example, with 10 frames, first 4 and last 12 fail the range check. Without useLast, only
    // first is checked.
    const int count = project.FrameCount();
    const bool rangeOk = params.first >= 1 && params.first <= count &&
                         (!params.useLast || (params.first <= params.last && params.last <= count));
    if (!rangeOk) return Text("STRING_CONST.colour.error.frameRange");
    if (params.colours < 2 || params.colours > 256) return Text("STRING_CONST.colour.error.reduceCount");
    return {};
}

TColourResult ReduceColors(TProject& project, TUndo& undo, const TReduceColorsParams& params) {
    TColourResult outcome;
    outcome.error = CheckReduceColors(project, params);
    // A failed check returns the message as the error without showing it.
    if (!outcome.error.empty()) return outcome;
    const int first = params.first;
    const int last = params.useLast ? params.last : params.first;
    TAnimation& frames = *project.Animation(kColourLayer);
    // Both layers are recorded when alpha is enabled, although only colour frames are changed.
    const int layers = project.AlphaEnabled() ? kBothLayerBits : kColourLayerBit;

    FrameGroup group(undo, TMultiFrameOperation::EditBefore);
    bool flagOff = false;
    // The first record is taken while the shared-palette flag is still on, so undo gives it back.
    auto record = [&](int n) {
        if (!group.Add(n, WholeImage(project), layers)) return false;
        if (!flagOff) project.SetEqualPalettes(kColourLayer, false), flagOff = true;
        return true;
    };

    // Shortcut for a single frame that already uses no more indices than asked, such as 12 used
    // with 16 wanted: the frame only has its palette compacted.
    if (first == last) {
        TColourCounts counts{};
        CountFrameIndices(*frames.Frame(first), counts);
        if (UsedIndexCount(counts) <= params.colours) {
            if (!record(first)) return MemoryFailure();
            frames.Frame(first)->CompactPalette();
            project.SetModified(true);
            return outcome;
        }
    }

    ProgressScope progress;
    for (int n = first; n <= last; ++n) {
        TPaletteEntries palette{};
        // Each frame gets its own palette, built from that frame alone and asking for one entry
        // fewer than params.colours (15 for 16).
        outcome = BuildOptimizedPalette(frames, n, n, params.colours - 1, true, true, palette);
        if (!outcome.Ok()) break;
        if (!record(n)) return MemoryFailure();
        outcome = MapFrameOnto(*frames.Frame(n), palette, params.dither);
        if (!outcome.Ok()) break;
        // The current frame follows the loop, so after a stop it is the last frame that was
        // mapped.
        project.SetCurrentFrame(n);
        progress.Report(n - first + 1, last - first + 1);
        if (progress.Cancelled()) {
            outcome.cancelled = true;
            break;
        }
    }
    // The project is marked modified even after a cancel or failure, because earlier frames may
    // already have been mapped.
    project.SetModified(true);
    return outcome;
}

// ---------------------------------------------------------------------------------------------
// Single Palette

std::string CheckSinglePalette(const TProject& project, const TSinglePaletteParams& params) {
    // The range must lie within 1..FrameCount. The 2..255 colour limit applies only when an
    // optimized, reduced palette is to be built.
    if (params.first < 1 || params.first > params.last || params.last > project.FrameCount())
        return Text("STRING_CONST.colour.error.frameRange");
    if (!params.useCurrentPalette && params.reduce && (params.colours < 2 || params.colours > 255))
        return Text("STRING_CONST.colour.error.singlePaletteCount");
    return {};
}

TColourResult SinglePalette(TProject& project, TUndo& undo, const TSinglePaletteParams& params) {
    if (project.IsTileMap()) return Refused("STRING_CONST.colour.error.notForTileMaps");
    TColourResult outcome;
    outcome.error = CheckSinglePalette(project, params);
    if (!outcome.error.empty()) return outcome;
    const int layer = CurrentLayer(project);
    TAnimation& frames = *project.Animation(layer);
    // Remembered so the shared-palette flag can be put back after mapping.
    const bool wasEqual = project.EqualPalettes(layer);

    TPaletteEntries palette{};
    if (params.useCurrentPalette) {
        palette = frames.Frame(project.CurrentFrame())->Palette();
    } else {
        const int n = params.reduce ? params.colours : 256;
        // Builds 256 entries, or params.colours when reducing. The last argument tells whether the
        // range already shares one palette.
        outcome = BuildOptimizedPalette(frames, params.first, params.last, n, true,
                                        frames.PalettesEqual(params.first, params.last), palette);
        if (!outcome.Ok()) return outcome;
    }

    {
        // The braces end the undo group and the progress before the shared-palette flag is touched
        // below.
        FrameGroup group(undo, TMultiFrameOperation::EditBefore);
        ProgressScope progress;
        for (int n = params.first; n <= params.last; ++n) {
            if (!group.Add(n, WholeImage(project), LayerBit(layer))) return MemoryFailure();
            outcome = MapFrameOnto(*frames.Frame(n), palette, params.dither);
            if (!outcome.Ok()) break;
            project.SetCurrentFrame(n);
            progress.Report(n - params.first + 1, params.last - params.first + 1);
            if (progress.Cancelled()) {
                outcome.cancelled = true;
                break;
            }
        }
    }
    // The flag is restored first. It is then switched on, with a hint, when every frame from 1 to
    // Count now shares the same palette.
    project.SetEqualPalettes(layer, wasEqual);
    if (!wasEqual && frames.PalettesEqual(1, frames.Count())) {
        project.SetEqualPalettes(layer, true);
        services().messages->Hint("globalPalEnabled", Text("STRING_CONST.hint.globalPaletteEnabled"), false);
    }
    project.SetModified(true);
    return outcome;
}

// ---------------------------------------------------------------------------------------------
// Palette clean-up

TImportColorsOutcome ImportColorsFromBrush(TProject& project, TUndo& undo, const TBrushColours& colour,
                                           const TBrushColours* alpha) {
    TImportColorsOutcome outcome;
    const int layer = CurrentLayer(project);
    const bool alphaLayer = layer == kAlphaLayer;
    // The brush's alpha colours are used only while editing the alpha layer and only when the
    // caller supplies them.
    const TBrushColours& source = alphaLayer && alpha ? *alpha : colour;
    const TFrame* current = project.Animation(layer)->Frame(project.CurrentFrame());
    // With no current frame, the result stays empty and the remap question is never asked.
    if (!current) return outcome;

    TColourCounts brushCounts{};
    if (source.pixels && source.pixelCount > 0) CountIndices(source.pixels, source.pixelCount, brushCounts);
    const TImportResult result = ImportColorsFromBrush(source.palette, brushCounts, current->Palette(),
                                                       LayerCounts(project, layer), alphaLayer);
    outcome.imported = result.imported;
    outcome.used = result.used;
    // The palette is recorded and replaced only when the import changed it.
    if (result.palette != current->Palette()) {
        undo.RecordPalette(project.CurrentFrame(), layer, false, false);
        project.SetFramePalette(project.CurrentFrame(), layer, false, false, false, result.palette);
        project.SetModified(true);
    }
    // The user's answer is returned to the caller. It is asked even when nothing was imported.
    outcome.remapBrush =
        services().messages->AskYesNo(RemapBrushColoursQuestion(result.imported, result.used)) == Answer::Yes;
    return outcome;
}

// Counts only the current frame of the edited layer, shows the total and returns it; a missing
// frame gives the count of empty counts.
int CountColorsUsed(TProject& project) {
    TColourCounts counts{};
    if (const TFrame* frame = project.Animation(CurrentLayer(project))->Frame(project.CurrentFrame()))
        CountFrameIndices(*frame, counts);
    const int used = UsedIndexCount(counts);
    services().messages->Show(MessageKind::Information, UsedIndexesMessage(used));
    return used;
}

int RemoveUnusedColorsCommand(TProject& project, TUndo& undo) {
    // Returns -1 so callers can tell a refusal from zero colours removed.
    if (project.IsTileMap()) {
        Refused("STRING_CONST.colour.error.notForTileMaps");
        return -1;
    }
    // Always works on the colour layer, whichever layer is being edited. The counts span every
    // frame when palettes are shared.
    const TFrame* frame = project.ColorFrame(project.CurrentFrame());
    const TRemoveUnusedResult result =
        RemoveUnusedColors(frame->Palette(), LayerCounts(project, kColourLayer));
    if (result.palette != frame->Palette()) {
        undo.RecordPalette(project.CurrentFrame(), kColourLayer, false, false);
        project.SetFramePalette(project.CurrentFrame(), kColourLayer, false, false, false, result.palette);
        project.SetModified(true);
    }
    services().messages->Show(MessageKind::Information, UnusedRemovedMessage(result.removed, result.used),
                              Text("STRING_CONST.colour.title.removeUnused"));
    return result.removed;
}

void RemoveDuplicateColorsCommand(TProject& project, TUndo& undo) {
    const int layer = CurrentLayer(project);
    const TFrame* frame = project.Animation(layer)->Frame(project.CurrentFrame());
    const TPaletteEntries palette = RemoveDuplicateColors(frame->Palette());
    // An unchanged palette records nothing.
    if (palette == frame->Palette()) return;
    undo.RecordPalette(project.CurrentFrame(), layer, false, false);
    project.SetFramePalette(project.CurrentFrame(), layer, false, false, false, palette);
    project.SetModified(true);
}

bool CompactColorsCommand(TProject& project, TUndo& undo) {
    if (project.IsTileMap()) {
        Refused("STRING_CONST.colour.error.notForTileMaps");
        return false;
    }
    const int layer = CurrentLayer(project);
    TAnimation& frames = *project.Animation(layer);
    const TFrame* current = frames.Frame(project.CurrentFrame());
    const TPaletteRemap remap = CompactColors(current->Palette(), LayerCounts(project, layer));
    bool identity = true;
    // The remap is the identity when every entry is unused (-1) or maps to itself. A single
    // mapping[3] == 1 is enough to force a rewrite.
    for (int p = 0; p < 256 && identity; ++p)
        identity = remap.mapping[p] == -1 || remap.mapping[p] == p;
    // Nothing to change counts as success.
    if (identity && remap.palette == current->Palette()) return true;

    std::vector<int> targets;
    if (project.EqualPalettes(layer)) {
        // With shared palettes every frame is rewritten, including spare frame 0 when the
        // animation has one; otherwise only the current frame is.
        for (int n = frames.HasSpareFrame() ? 0 : 1; n <= frames.Count(); ++n)
            targets.push_back(n);
    } else {
        targets.push_back(project.CurrentFrame());
    }
    FrameGroup group(undo, TMultiFrameOperation::EditBefore);
    ProgressScope progress;
    for (size_t i = 0; i < targets.size(); ++i) {
        TFrame* frame = frames.Frame(targets[i]);
        if (!frame) continue;
        // Frames handled before a failed record keep their new palette and indices inside the
        // group.
        if (!group.Add(targets[i], WholeImage(project), LayerBit(layer))) return false;
        // The new palette goes in before the indices are renumbered to match it. This loop reports
        // progress but never checks for a cancel.
        frame->SetPalette(remap.palette, true, false);
        frame->RemapIndices(remap.mapping);
        progress.Report(int64_t(i) + 1, int64_t(targets.size()));
    }
    project.SetModified(true);
    return true;
}

bool SwapColorsCommand(TProject& project, TUndo& undo, uint8_t foreground, uint8_t background) {
    if (project.IsTileMap()) {
        Refused("STRING_CONST.colour.error.notForTileMaps");
        return false;
    }
    // Swapping an index with itself succeeds without recording anything.
    if (foreground == background) return true;
    const int layer = CurrentLayer(project);
    TAnimation& frames = *project.Animation(layer);
    BitmapGroup group(undo);
    for (int n : PlaybackFrames(project)) {
        TFrame* frame = frames.Frame(n);
        if (!frame) continue;
        if (!group.Add(n, WholeImage(project), LayerBit(layer))) return false;
        // Applied over the playback range and limited by the project's mask.
        frame->SwapColors(foreground, background, project.GetMask());
    }
    project.SetModified(true);
    return true;
}

bool RemoveZeroAlphaPixels(TProject& project, TUndo& undo, uint8_t drawingBackground) {
    // Returns false when alpha is off or when the user declines the question.
    if (!project.AlphaEnabled()) return false;
    const bool own = project.backgroundColor >= 0;
    const char* question = own ? "STRING_CONST.colour.question.zeroAlphaToProjectBackground"
                               : "STRING_CONST.colour.question.zeroAlphaToBackground";
    if (services().messages->AskYesNo(Text(question)) != Answer::Yes) return false;
    // The project's own background colour is used when it is set (0 or above), low byte only; a
    // value of 12 gives index 12.
    const uint8_t colour = own ? uint8_t(project.backgroundColor & 0xFF) : drawingBackground;

    BitmapGroup group(undo);
    ProgressScope progress;
    const std::vector<int> range = PlaybackFrames(project);
    for (size_t i = 0; i < range.size(); ++i) {
        TFrame* colourFrame = project.ColorFrame(range[i]);
        TFrame* alphaFrame = project.AlphaFrame(range[i]);
        if (!colourFrame || !alphaFrame) continue;
        // Only the colour layer is recorded, because only colour pixels are written. Frames
        // lacking either layer are skipped.
        if (!group.Add(range[i], WholeImage(project), kColourLayerBit)) return false;
        // The pixel count is the smaller of the two frames', so neither buffer is read past its
        // end.
        ClearZeroAlphaPixels(colourFrame->Pixels(), alphaFrame->Pixels(),
                             std::min(colourFrame->PixelCount(), alphaFrame->PixelCount()),
                             uint8_t(alphaFrame->TransparentIndex()), colour);
        progress.Report(int64_t(i) + 1, int64_t(range.size()));
    }
    project.SetModified(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Modify Channel Bit Depth

TChannelBitsEditor::TChannelBitsEditor(TProject& project)
    : project_(project), initial_(project.depths), frame_(project.CurrentFrame()) {
    // Takes both palettes of the current frame as they stand now; Proof, Restore and Apply all
    // start from these copies.
    if (const TFrame* colour = project.ColorFrame(frame_)) colour->GetPalettes(colour_[0], colour_[1]);
    if (const TFrame* alpha = project.AlphaFrame(frame_)) {
        alpha->GetPalettes(alpha_[0], alpha_[1]);
        // Alpha is snapshotted and restored only if an alpha frame existed when the editor was
        // created.
        hasAlpha_ = true;
    }
}

// Puts the snapshots back on the frame number taken at construction, even if the current frame has
// changed since.
void TChannelBitsEditor::Restore() {
    if (TFrame* colour = project_.ColorFrame(frame_)) colour->SetPalettes(colour_[0], colour_[1]);
    if (TFrame* alpha = project_.AlphaFrame(frame_); alpha && hasAlpha_)
        alpha->SetPalettes(alpha_[0], alpha_[1]);
}

// Keeps each channel within 2..8 bits, so 1 becomes 2 and 10 becomes 8.
static int AtLeastTwo(int bits) {
    return std::clamp(bits, 2, 8);
}

void TChannelBitsEditor::Proof(const TChannelDepths& depths) {
    // Restoring first makes each preview quantize the original palettes rather than the previous
    // preview.
    Restore();
    if (TFrame* colour = project_.ColorFrame(frame_))
        colour->SetPalettes(QuantizeChannels(colour_[0], AtLeastTwo(depths.redBits),
                                             AtLeastTwo(depths.greenBits), AtLeastTwo(depths.blueBits),
                                             depths.stretch),
                            colour_[1]);
    if (TFrame* alpha = project_.AlphaFrame(frame_); alpha && hasAlpha_) {
        const int bits = AtLeastTwo(depths.alphaBits);
        alpha->SetPalettes(QuantizeChannels(alpha_[0], bits, bits, bits, depths.stretch), alpha_[1]);
    }
}

bool TChannelBitsEditor::Apply(TUndo& undo, const TChannelDepths& wanted) {
    // Undoes any preview first, so both the undo record and the quantizing start from the original
    // palettes.
    Restore();
    TChannelDepths depths = wanted;
    depths.redBits = AtLeastTwo(depths.redBits);
    depths.greenBits = AtLeastTwo(depths.greenBits);
    depths.blueBits = AtLeastTwo(depths.blueBits);
    depths.alphaBits = AtLeastTwo(depths.alphaBits);
    const bool rgbChanged = depths.redBits != initial_.redBits || depths.greenBits != initial_.greenBits ||
                            depths.blueBits != initial_.blueBits;
    const bool alphaChanged = depths.alphaBits != initial_.alphaBits;
    const bool stretchChanged = depths.stretch != initial_.stretch;
    // Returns false, recording nothing, when the clamped depths and the stretch flag all match the
    // depths the project had when the editor was created.
    if (!rgbChanged && !alphaChanged && !stretchChanged) return false;

    TAnimation& colour = *project_.Animation(kColourLayer);
    TAnimation* alpha = project_.AlphaEnabled() ? project_.Animation(kAlphaLayer) : nullptr;
    undo.BeginMultiPalette();
    // Every colour frame's palette is recorded before any of them changes; spare frame 0 is
    // included when present.
    for (int n = colour.HasSpareFrame() ? 0 : 1; n <= colour.Count(); ++n)
        undo.AddMultiPalette(n, kColourLayer, true, false);
    for (int n = colour.HasSpareFrame() ? 0 : 1; n <= colour.Count(); ++n) {
        if (TFrame* frame = colour.Frame(n); frame && (rgbChanged || stretchChanged))
            frame->SetPalette(QuantizeChannels(frame->Palette(), depths.redBits, depths.greenBits,
                                               depths.blueBits, depths.stretch),
                              true, false);
        // Alpha frames are matched to colour frames by the same frame number.
        if (TFrame* frame = alpha ? alpha->Frame(n) : nullptr; frame && (alphaChanged || stretchChanged))
            frame->SetPalette(QuantizeChannels(frame->Palette(), depths.alphaBits, depths.alphaBits,
                                               depths.alphaBits, depths.stretch),
                              true, false);
    }
    // The new depths are stored before the undo step is closed.
    project_.depths = depths;
    undo.EndMultiPalette();
    project_.SetModified(true);
    return true;
}

} // namespace quillet
