// What the undo history needs from the project it records. The project implements this through a small
// adapter (history/project_subject.h); tests use a compact stand-in. Every operation keeps a pointer
// to the subject it was recorded on and acts only on that one, whichever project the editor shows.
#pragma once

#include "model/palette_entry.h"

#include <cstdint>

namespace quillet {

class TAnimation;
class TBooleanMap;
class TFrame;

// Layer numbers as the project uses them.
inline constexpr int kColourLayer = 1;
inline constexpr int kAlphaLayer = 2;
// Layer sets (bit masks) for operations that may cover both layers.
inline constexpr int kColourLayerBit = 1;
inline constexpr int kAlphaLayerBit = 2;
inline constexpr int kBothLayerBits = kColourLayerBit | kAlphaLayerBit;

class IUndoSubject {
public:
    virtual ~IUndoSubject() = default;

    // Part of every spill file name, so that files of different projects never meet.
    virtual int32_t ProjectId() const = 0;
    // Size of the frames (never the pattern cell).
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual int FrameCount() const = 0;
    virtual int CurrentFrame() const = 0;

    // kColourLayer or kAlphaLayer; null for the alpha layer while alpha is disabled.
    virtual TAnimation* Animation(int layer) = 0;
    virtual bool AlphaEnabled() const = 0;
    // The work frame holding the state before an edit (sized to the project); null when missing.
    virtual TFrame* WorkFrame(int layer) = 0;
    virtual bool EnsureSpareFrames() = 0;

    virtual bool EqualPalettes(int layer) const = 0;
    virtual void SetEqualPalettes(int layer, bool value) = 0;
    virtual void SetFramePalette(int frame, int layer, bool thisFrameOnly, bool alsoAsPrevious, bool previousOnly,
                                 const TPaletteEntries& entries) = 0;
    // Channel bit depths packed as alpha << 24 | blue << 16 | green << 8 | red.
    virtual uint32_t BitDepths() const = 0;
    virtual void SetBitDepths(uint32_t packed) = 0;

    // Display time of frame n in milliseconds.
    virtual int FrameTime(int n) const = 0;
    virtual void SetFrameTime(int n, int milliseconds) = 0;
    // Both layers; frame times move with the frames.
    virtual bool InsertFrame(int n) = 0;
    virtual void DeleteFrame(int n) = 0;
    virtual void SwapFrames(int a, int b) = 0;
    virtual void ScrollLeft(int n) = 0;
    virtual void ScrollRight(int n) = 0;
    virtual void ScrollUp(int n) = 0;
    virtual void ScrollDown(int n) = 0;
    virtual void ReverseFrames(int first, int last) = 0;
    virtual void MirrorFrames(int first, int last, bool horizontal) = 0;
    // Switches the alpha layer without recording anything.
    virtual bool EnableAlpha(bool on, int alphaBits) = 0;
    // The colour transparency, which an alpha switch derives and changes: enabled << 8 | index.
    virtual uint32_t Transparency() const = 0;
    virtual void SetTransparency(uint32_t packed) = 0;
    // Canvas or picture size change of all frames (mode as the project's Resize).
    virtual bool Resize(int32_t width, int32_t height, bool dither, int mode) = 0;

    // The selection mask, or null; the copy taken when mask editing began, or null.
    virtual TBooleanMap* Mask() = 0;
    virtual const TBooleanMap* MaskSnapshot() const = 0;
    virtual bool EnableMask(bool on) = 0;

    virtual bool IsModified() const = 0;
    virtual void SetModified(bool value) = 0;
};

} // namespace quillet
