/*
 * Owns one static TWorkBuffers set, reached through WorkBuffers and resized on demand.
 * EnsureWorkBuffers first allocates each replacement with nothrow new into locals, and only then
 * moves them in. A failed allocation therefore returns false with the old buffers intact.
 * Afterwards it drops the alpha frame and the tile map when the project does not need them, and
 * FreeWorkBuffers releases all four.
 */
#include "model/work_buffers.h"

#include "model/project.h"

#include <new>

namespace quillet {

TWorkBuffers& WorkBuffers() {
    // This function-local static is created on the first call and shared by every caller.
    static TWorkBuffers buffers;
    return buffers;
}

namespace {

// A frame of the size, reusing `current` when it already has it; null when it cannot be made.
std::unique_ptr<TFrame> SizedFrame(const std::unique_ptr<TFrame>& current, int32_t width, int32_t height) {
    std::unique_ptr<TFrame> frame(new (std::nothrow) TFrame);
    if (!frame || !frame->SetSize(width, height)) return nullptr;
    // The new frame takes over the old frame's palette and previous palette, so resizing keeps the
    // colours.
    if (current) frame->SetPalettes(current->Palette(), current->PreviousPalette());
    return frame;
}

} // namespace

bool EnsureWorkBuffers(int32_t width, int32_t height, const TProject& project) {
    TWorkBuffers& buffers = WorkBuffers();
    const bool needAlpha = project.AlphaEnabled();
    auto fits = [&](const std::unique_ptr<TFrame>& frame) {
        return frame && frame->Width() == width && frame->Height() == height;
    };

    // Everything that can fail is made before any buffer is replaced.
    std::unique_ptr<TBooleanMap> mask;
    // A mask is made only when it is missing or has another size; otherwise the local stays null
    // and the old mask is kept.
    if (!buffers.mask || buffers.mask->Width() != width || buffers.mask->Height() != height) {
        mask.reset(new (std::nothrow) TBooleanMap);
        if (!mask || !mask->SetSize(width, height)) return false;
    }
    std::unique_ptr<TFrame> colour, alpha;
    // The locals stay null when the existing frame already fits. An alpha frame is made only while
    // the project has alpha.
    if (!fits(buffers.colour) && !(colour = SizedFrame(buffers.colour, width, height))) return false;
    if (needAlpha && !fits(buffers.alpha) && !(alpha = SizedFrame(buffers.alpha, width, height)))
        return false;

    // Commit step: nothing from here on can fail.
    if (mask) buffers.mask = std::move(mask);
    if (colour) buffers.colour = std::move(colour);
    if (alpha) buffers.alpha = std::move(alpha);
    if (!needAlpha) buffers.alpha.reset();
    // The tile map is only released here, never created.
    if (!project.IsTileMap()) buffers.tileMap.reset();
    return true;
}

void FreeWorkBuffers() {
    TWorkBuffers& buffers = WorkBuffers();
    buffers.mask.reset();
    buffers.colour.reset();
    buffers.alpha.reset();
    buffers.tileMap.reset();
}

} // namespace quillet
