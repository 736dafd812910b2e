/*
 * Builds random edits of a project for history tests, each of which changes the project and
 * records the change with TUndo. Every edit returns false when it cannot apply to the current
 * project or when recording fails. Edits of one kind take their before-state first (RecordPalette,
 * the multi-frame "before" paths, deletions, resizing). The others call SaveToWork first, then
 * change the frame, then record. All randomness comes from the one Random passed in, so a given
 * seed replays the same sequence of edits. AllEdits gathers them by name for both project types.
 */
#include "history/edits.h"

#include "history/bitmap_operations.h"
#include "history/real_project.h"

#include <algorithm>

namespace quillet::testing {
namespace {

// Both bounds are inclusive, so Pick(random, 0, 2) == 0 happens about one time in three.
int Pick(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// Picks a frame from 1 to FrameCount, which never includes slot 0, the spare frame.
template <class P>
int AnyFrame(P& project, Random& random) { return Pick(random, 1, project.FrameCount()); }

template <class P>
TRectangle AnyRect(P& project, Random& random) {
    // x is at most Width-1 and the width is at most Width-x, so the rectangle is never empty and
    // never leaves the canvas. For example, with Width 12 and x 9, the width is 1 to 3.
    const int32_t x = Pick(random, 0, project.Width() - 1), y = Pick(random, 0, project.Height() - 1);
    return MakeRect(x, y, Pick(random, 1, project.Width() - x), Pick(random, 1, project.Height() - y));
}

// Scribbles into rect of frame n (both layers while alpha is on).
template <class P>
void Scribble(P& project, int n, const TRectangle& rect, Random& random, bool alphaToo = true) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            // About a third of the pixels are left as they were.
            if (Pick(random, 0, 2) == 0) continue;
            project.Colour(n).SetPixel(x, y, uint8_t(Pick(random, 0, 255)));
            // The alpha pixel gets its own random value, but only if the frame has an alpha layer
            // and alphaToo is set.
            if (TFrame* alpha = project.Alpha(n); alpha && alphaToo) alpha->SetPixel(x, y, uint8_t(Pick(random, 0, 255)));
        }
}

TPaletteEntries AnyPalette(Random& random) {
    TPaletteEntries palette{};
    for (auto& entry : palette)
        entry = {uint8_t(Pick(random, 0, 255)), uint8_t(Pick(random, 0, 255)), uint8_t(Pick(random, 0, 255)), 0};
    return palette;
}

template <class P>
int AnyLayer(P& project, Random& random) {
    // The alpha layer is picked half the time, and only while alpha is enabled.
    return project.AlphaEnabled() && Pick(random, 0, 1) ? kAlphaLayer : kColourLayer;
}

template <class P>
bool Stroke(P& project, TUndo& undo, Random& random) {
    const int n = AnyFrame(project, random);
    project.SaveToWork(n);
    const TRectangle rect = AnyRect(project, random);
    Scribble(project, n, rect, random);
    // RecordBitmap takes inclusive corners, so a rectangle with left 2 and width 3 is recorded as
    // columns 2 to 4.
    return undo.RecordBitmap(n, rect.left, rect.top, rect.left + rect.width - 1, rect.top + rect.height - 1, true,
                             true);
}

template <class P>
bool SpareStroke(P& project, TUndo& undo, Random& random) {
    // Frame 0 is the spare frame. The edit is refused when it does not exist.
    if (!project.Animation(kColourLayer)->Frame(0)) return false;
    project.SaveToWork(0);
    const TRectangle rect = AnyRect(project, random);
    Scribble(project, 0, rect, random);
    return undo.RecordBitmap(0, rect.left, rect.top, rect.left + rect.width - 1, rect.top + rect.height - 1, true,
                             true);
}

template <class P>
bool FrameEdit(P& project, TUndo& undo, Random& random) {
    const int n = AnyFrame(project, random);
    project.SaveToWork(n);
    Scribble(project, n, AnyRect(project, random), random);
    // Palettes recorded from the work frame cannot know the other frames' previous palettes, so a
    // shared palette is changed only through records taken before the change.
    if (!project.EqualPalettes(kColourLayer))
        project.SetFramePalette(n, kColourLayer, false, false, false, AnyPalette(random));
    // Records the whole frame with inclusive corners, from 0,0 to Width-1,Height-1.
    return undo.RecordFrame(n, 0, 0, project.Width() - 1, project.Height() - 1, true, true);
}

template <class P>
bool PaletteEdit(P& project, TUndo& undo, Random& random) {
    const int n = AnyFrame(project, random);
    const int layer = AnyLayer(project, random);
    // The palette is recorded before it changes. If recording fails, nothing is changed.
    if (!undo.RecordPalette(n, layer, false, false)) return false;
    project.SetFramePalette(n, layer, false, Pick(random, 0, 1), false, AnyPalette(random));
    // The random value from 1 to 8 is shifted into bits 8 and up of the bit-depth value.
    project.SetBitDepths(uint32_t(Pick(random, 1, 8)) << 8 | 0x08000008);
    return true;
}

template <class P>
bool MultiPaletteEdit(P& project, TUndo& undo, Random& random) {
    // Every frame's colour palette is added before any change, between BeginMultiPalette and
    // EndMultiPalette.
    undo.BeginMultiPalette();
    for (int n = 1; n <= project.FrameCount(); ++n)
        undo.AddMultiPalette(n, kColourLayer, true, false);
    // Either split the shared palette into one per frame, or share one again.
    const bool share = !project.EqualPalettes(kColourLayer);
    project.SetEqualPalettes(kColourLayer, share);
    const TPaletteEntries shared = AnyPalette(random);
    for (int n = 1; n <= project.FrameCount(); ++n)
        project.SetFramePalette(n, kColourLayer, !share, false, false, share ? shared : AnyPalette(random));
    undo.EndMultiPalette();
    return true;
}

template <class P>
bool MultiBitmapEdit(P& project, TUndo& undo, Random& random) {
    // before chooses the mode. With 1, each region is added before it is scribbled. With 0, the
    // frame is saved to work, scribbled, and then added. Each frame is skipped with even odds, so
    // no frame may be added at all.
    const bool before = Pick(random, 0, 1);
    undo.BeginMultiBitmap();
    for (int n = 1; n <= project.FrameCount(); ++n) {
        if (Pick(random, 0, 1)) continue;
        const TRectangle rect = AnyRect(project, random);
        if (before) {
            if (!undo.AddMultiBitmap(n, rect, kBothLayerBits, 1)) return false;
            Scribble(project, n, rect, random);
        } else {
            project.SaveToWork(n);
            Scribble(project, n, rect, random);
            if (!undo.AddMultiBitmap(n, rect, kBothLayerBits, 0)) return false;
        }
    }
    undo.EndMultiBitmap();
    return true;
}

template <class P>
bool EditFrames(P& project, TUndo& undo, Random& random, int kind) {
    undo.BeginMultiFrame(kind);
    for (int n = 1; n <= project.FrameCount(); ++n) {
        const TRectangle rect = AnyRect(project, random);
        // After-edits save the work frame and are added once scribbled. Only frame 1 may get a new
        // palette, and only while palettes are not shared.
        if (kind == TMultiFrameOperation::EditAfter) {
            project.SaveToWork(n);
            Scribble(project, n, rect, random);
            if (n == 1 && !project.EqualPalettes(kColourLayer))
                project.SetFramePalette(1, kColourLayer, false, false, false, AnyPalette(random));
            if (!undo.AddMultiFrame(n, rect, kBothLayerBits, true)) return false;
        } else {
            // Before-edits are added first, then pixels and palette change.
            if (!undo.AddMultiFrame(n, rect, kBothLayerBits, true)) return false;
            Scribble(project, n, rect, random);
            project.SetFramePalette(n, kColourLayer, false, false, false, AnyPalette(random));
        }
    }
    undo.EndMultiFrame();
    return true;
}

template <class P>
bool EditAfter(P& p, TUndo& u, Random& r) { return EditFrames(p, u, r, TMultiFrameOperation::EditAfter); }
template <class P>
bool EditBefore(P& p, TUndo& u, Random& r) { return EditFrames(p, u, r, TMultiFrameOperation::EditBefore); }

template <class P>
bool DeleteFrames(P& project, TUndo& undo, Random& random) {
    // Needs at least two frames, so that one can survive.
    if (project.FrameCount() < 2) return false;
    std::vector<int> frames;
    for (int n = 1; n <= project.FrameCount(); ++n)
        if (Pick(random, 0, 2) == 0) frames.push_back(n);
    // Each frame is picked with odds of one in three. If none or all were picked, a single random
    // frame is deleted instead, so at least one frame always remains.
    if (frames.empty() || int(frames.size()) == project.FrameCount()) frames = {AnyFrame(project, random)};
    undo.BeginMultiFrame(TMultiFrameOperation::DeleteFrames);
    for (int n : frames)
        if (!undo.AddMultiFrame(n, {}, kBothLayerBits, true)) return false;
    // Frames are deleted from the highest number down so that the lower numbers still name the
    // same frames. For {2,4}, frame 4 goes first and 2 stays valid.
    for (size_t i = frames.size(); i-- > 0;)
        project.DeleteFrame(frames[i]);
    undo.EndMultiFrame();
    return true;
}

template <class P>
bool InsertFrames(P& project, TUndo& undo, Random& random) {
    // Caps the project at 8 frames, since at most two are added to at most six.
    if (project.FrameCount() > 6) return false;
    undo.BeginMultiFrame(TMultiFrameOperation::InsertFrames);
    const int count = Pick(random, 1, 2);
    int at = Pick(random, 1, project.FrameCount() + 1);
    for (int i = 0; i < count; ++i, at += Pick(random, 1, 2)) {
        // Clamping to FrameCount+1 appends at the end. With 4 frames, a position of 6 becomes 5.
        at = std::min(at, project.FrameCount() + 1);
        if (!project.InsertFrame(at)) return false;
        // Each inserted frame is scribbled over its whole area and given a time before being
        // added.
        Scribble(project, at, MakeRect(0, 0, project.Width(), project.Height()), random);
        project.SetFrameTime(at, Pick(random, 1, 500));
        if (!undo.AddMultiFrame(at, {}, kBothLayerBits, true)) return false;
    }
    undo.EndMultiFrame();
    return true;
}

template <class P>
bool AlphaOn(P& project, TUndo& undo, Random&) { return !project.AlphaEnabled() && project.SwitchAlpha(undo, true); }
template <class P>
bool AlphaOff(P& project, TUndo& undo, Random&) { return project.AlphaEnabled() && project.SwitchAlpha(undo, false); }

template <class P>
bool CanvasSize(P& project, TUndo& undo, Random& random) {
    if (project.Mask()) return false; // a resize drops the mask, which no frame operation keeps
    undo.BeginMultiFrame(TMultiFrameOperation::CanvasSize);
    // The spare frame is cut with the others.
    for (int n = project.Animation(kColourLayer)->Frame(0) ? 0 : 1; n <= project.FrameCount(); ++n)
        if (!undo.AddMultiFrame(n, MakeRect(0, 0, project.Width(), project.Height()), kBothLayerBits, true))
            return false;
    // Width and height are each chosen from 3 to 9.
    project.Resize(Pick(random, 3, 9), Pick(random, 3, 9), false, 3);
    undo.EndMultiFrame();
    return true;
}

template <class P>
bool MaskEdit(P& project, TUndo& undo, Random& random) {
    // An existing mask is snapshotted before the change; otherwise a mask is enabled first.
    if (project.Mask()) project.SnapshotMask();
    else project.EnableMask(true);
    const TRectangle rect = AnyRect(project, random);
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x)
            Pick(random, 0, 1) ? project.Mask()->SetBit(x, y) : project.Mask()->ClearBit(x, y);
    return undo.RecordMask(rect);
}

template <class P>
bool MaskInvert(P& project, TUndo& undo, Random&) {
    if (!project.Mask()) return false;
    project.Mask()->Invert();
    return undo.RecordMaskInvert();
}

template <class P>
bool PixelSwap(P& project, TUndo& undo, Random& random) {
    // Indices not in the list stay at -1. The twelve listed indices are shuffled among themselves,
    // so the mapping permutes exactly that set.
    std::array<int, 256> mapping;
    mapping.fill(-1);
    std::vector<int> indices{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200};
    std::vector<int> moved = indices;
    std::shuffle(moved.begin(), moved.end(), random);
    for (size_t i = 0; i < indices.size(); ++i)
        mapping[size_t(indices[i])] = moved[i];
    const int layer = AnyLayer(project, random);
    TAnimation* animation = project.Animation(layer);
    // Runs from 0 through Count so that the spare frame is remapped when present.
    for (int n = 0; n <= animation->Count(); ++n)
        if (TFrame* frame = animation->Frame(n)) frame->RemapIndices(mapping);
    return undo.RecordPixelSwap(mapping, layer);
}

template <class P>
bool Simple(P& project, TUndo& undo, Random& random) {
    // Kinds 0 to 6 match the case labels below, and kind 7 falls to the default swap.
    const int kind = Pick(random, 0, 7);
    int first = AnyFrame(project, random), last = AnyFrame(project, random);
    // Every kind except the swap gets first <= last. A swap keeps its order, and one time in four
    // its first slot becomes 0.
    if (kind != TSimpleOperation::SwapFrames && first > last) std::swap(first, last);
    // A swap may take the spare frame's slot, present or not.
    if (kind == TSimpleOperation::SwapFrames && Pick(random, 0, 3) == 0) first = 0;
    switch (kind) {
    case 0: for (int n = first; n <= last; ++n) project.ScrollLeft(n); break;
    case 1: for (int n = first; n <= last; ++n) project.ScrollRight(n); break;
    case 2: for (int n = first; n <= last; ++n) project.ScrollUp(n); break;
    case 3: for (int n = first; n <= last; ++n) project.ScrollDown(n); break;
    case 4: project.ReverseFrames(first, last); break;
    case 5: project.MirrorFrames(first, last, true); break;
    case 6: project.MirrorFrames(first, last, false); break;
    default: project.SwapFrames(first, last); break;
    }
    return undo.RecordSimple(kind, first, last);
}

template <class P>
bool Combined(P& project, TUndo& undo, Random& random) {
    undo.BeginCombined();
    // Two full-frame bitmap records are built directly and joined into one combined record. Both
    // may hit the same frame.
    for (int i = 0; i < 2; ++i) {
        const int n = AnyFrame(project, random);
        project.SaveToWork(n);
        Scribble(project, n, AnyRect(project, random), random);
        auto operation = std::make_unique<TBitmapOperation>(&undo.History(), n);
        if (!operation->Record(MakeRect(0, 0, project.Width(), project.Height()), true, true)) return false;
        undo.AddToCombined(std::move(operation));
    }
    undo.EndCombined();
    return true;
}

} // namespace

template <class P>
const std::vector<EditOf<P>>& AllEdits() {
    // The table is built once per project type, on first use. Each name labels its edit.
    static const std::vector<EditOf<P>> edits = {
        {"Stroke", Stroke<P>},
        {"SpareStroke", SpareStroke<P>},
        {"FrameEdit", FrameEdit<P>},
        {"PaletteEdit", PaletteEdit<P>},
        {"MultiPalette", MultiPaletteEdit<P>},
        {"MultiBitmap", MultiBitmapEdit<P>},
        {"MultiFrameEditAfter", EditAfter<P>},
        {"MultiFrameEditBefore", EditBefore<P>},
        {"DeleteFrames", DeleteFrames<P>},
        {"InsertFrames", InsertFrames<P>},
        {"AlphaOn", AlphaOn<P>},
        {"AlphaOff", AlphaOff<P>},
        {"CanvasSize", CanvasSize<P>},
        {"Mask", MaskEdit<P>},
        {"MaskInvert", MaskInvert<P>},
        {"PixelSwap", PixelSwap<P>},
        {"Simple", Simple<P>},
        {"Combined", Combined<P>},
    };
    return edits;
}

// These explicit instantiations emit the template for both project types, so other files can use
// AllEdits without seeing the definitions.
template const std::vector<EditOf<TestProject>>& AllEdits<TestProject>();
template const std::vector<EditOf<RealProject>>& AllEdits<RealProject>();

} // namespace quillet::testing
