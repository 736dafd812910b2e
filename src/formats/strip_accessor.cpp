/*
 * Handles animation strips: one BMP or PNG picture holding the frames as a grid of equal cells,
 * read left to right and row by row. The shared strip base finds the grid, either from an ".asd"
 * layout file beside the picture, from the grid of the strip whose alpha companion is being read,
 * or from a dialog. It also cuts the picture into frames and assembles frames into one indexed
 * strip for saving. The BMP and PNG subclasses only supply the picture's info, reading and
 * writing. `layout_` and `infoFile_` remember the grid of the last file asked about, so a later
 * read does not ask again. `layoutChosen_` marks a save in progress through Write.
 */
#include "formats/strip_accessor.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/accessor_companion.h"
#include "formats/accessor_tools.h"
#include "formats/bmp_accessor.h"
#include "formats/bmp_codec.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/format_dialogs.h"
#include "formats/limits.h"
#include "formats/png_accessor.h"
#include "formats/png_codec.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <filesystem>
#include <memory>

namespace quillet {

// Two strip accessors are registered, one for bitmap strips and one for PNG strips.
void RegisterStripAccessors(TFileAccessorManager& registry) {
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorBmp>());
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorPng>());
}

namespace {

std::string Named(const char* key, const std::string& fileName) {
    return Text(key) + " [" + fileName + "]";
}

// The layout sits beside the picture, with the same name and an ".asd" extension.
std::string LayoutFileName(const std::string& fileName) {
    return ReplaceExtension(fileName, ".asd");
}

bool IsFile(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec);
}

} // namespace

// ---- shared strip logic ---------------------------------------------------------------------------

void TAnimationFileAccessorStrip::Reset() {
    // Forgetting the grid and its file makes the next file go through ReadInfo's layout search
    // again.
    TAnimationFileAccessor::Reset();
    layout_ = {};
    infoFile_.clear();
    layoutChosen_ = false;
}

bool TAnimationFileAccessorStrip::ReadInfo(const std::string& fileName, std::string& error) {
    error.clear();
    int32_t width = 0, height = 0;
    if (!ReadImageInfo(fileName, width, height, error)) return false;
    StripLayout layout;
    const std::string layoutFile = LayoutFileName(fileName);
    if (IsFile(layoutFile)) {
        // A layout file is held to the rules of the dialog's input.
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(layoutFile, bytes, error)) return false;
        // A layout file that does not parse, or whose grid does not fit the picture, is an error
        // naming the layout file, not the picture.
        if (!ParseStripLayout(bytes, layout) || !StripGridFits(width, height, layout.columns, layout.rows)) {
            error = Named("STRING_CONST.strip.error.layoutFile", layoutFile);
            return false;
        }
    } else if (fileName == AlphaFileName(infoFile_) && layout_.columns > 0 &&
               StripGridFits(width, height, layout_.columns, layout_.rows)) {
        // The alpha companion has no layout file of its own: it shares the strip's grid.
        layout = layout_;
    } else {
        // No layout file and no inherited grid: the user is asked for the grid, given the
        // picture's size.
        TStripSizeQuery query;
        query.imageWidth = width;
        query.imageHeight = height;
        if (!FormatDialogs().AskStripSize(query)) {
            error = Named("STRING_CONST.0037", fileName);
            return false;
        }
        // The answer must pass the same grid test as a layout file.
        if (!StripGridFits(width, height, query.columns, query.rows)) {
            error = Named("STRING_CONST.strip.error.sizeMismatch", fileName);
            return false;
        }
        layout = {query.columns, query.rows};
    }
    layout_ = layout;
    // While reading the strip's alpha companion, `infoFile_` keeps the strip's name, so
    // AlphaFileName(infoFile_) still matches on a later call. Any other file becomes the
    // remembered one.
    if (infoFile_.empty() || fileName != AlphaFileName(infoFile_)) infoFile_ = fileName;
    frameCount_ = layout.columns * layout.rows;
    // Cells come from integer division, for example a 640 × 96 picture with 10 columns and 2 rows
    // gives 20 frames of 64 × 48.
    width_ = width / layout.columns;
    height_ = height / layout.rows;
    return true;
}

bool TAnimationFileAccessorStrip::ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                                           TAnimation* alpha) {
    error.clear();
    // The grid asked for by ReadInfo is kept, so the dialog is not shown a second time.
    if (fileName != infoFile_ || layout_.columns <= 0)
        if (!ReadInfo(fileName, error)) return false;
    if (frameOffset < -1 || count < 0) {
        error = Named("STRING_CONST.formats.error.frameRange", fileName);
        return false;
    }
    TFrame strip, stripAlpha;
    // The strip is sized as cell size times grid, with the products taken in 64 bits before
    // narrowing.
    const int64_t stripWidth = int64_t(width_) * layout_.columns, stripHeight = int64_t(height_) * layout_.rows;
    if (!strip.SetSize(int32_t(stripWidth), int32_t(stripHeight))) {
        error = MemoryError(fileName);
        return false;
    }
    // Alpha is read only when the caller gives alpha frames and the picture reported an alpha
    // channel.
    const bool withAlpha = alpha && hasAlpha_;
    if (withAlpha && !stripAlpha.SetSize(int32_t(stripWidth), int32_t(stripHeight))) {
        error = MemoryError(fileName);
        return false;
    }
    if (!ReadImage(fileName, strip, withAlpha ? &stripAlpha : nullptr, error)) return false;
    IndexedImage picture, alphaPicture, cell;
    // Both strips are turned into indexed images so cells can be cut from them.
    if (!FrameToImage(strip, picture) || (withAlpha && !FrameToImage(stripAlpha, alphaPicture))) {
        error = MemoryError(fileName);
        return false;
    }
    // `count` 0 reads every cell, and a larger count is cut to the grid's frame count.
    const int total = count > 0 ? std::min(count, frameCount_) : frameCount_;
    FrameProgress progress;
    for (int k = 0; k < total; ++k) {
        TFrame* frame = frames.Frame(frameOffset + 1 + k);
        // Running out of animation frames ends the loop, keeping the frames already copied.
        if (!frame) break;
        if (!CutStripCell(picture, layout_.columns, width_, height_, k, cell)) {
            error = MemoryError(fileName);
            return false;
        }
        CopyClipped(cell, *frame, regionLeft, regionTop);
        if (withAlpha)
            if (TFrame* alphaFrame = alpha->Frame(frameOffset + 1 + k)) {
                if (!CutStripCell(alphaPicture, layout_.columns, width_, height_, k, cell)) {
                    error = MemoryError(fileName);
                    return false;
                }
                CopyClipped(cell, *alphaFrame, regionLeft, regionTop);
            }
        if (progress.Step(k + 1, total)) break;
    }
    // The row count goes to the project, so a later save's ChooseLayout starts from the grid that
    // was read.
    if (project_) project_->animationStripRows = layout_.rows;
    return true;
}

bool TAnimationFileAccessorStrip::Read(TAnimation& frames, TAnimation* alpha, std::string& error) {
    error.clear();
    // Same reuse of the grid as in ReadFile, keyed on the accessor's own file name.
    if (fileName_ != infoFile_ || layout_.columns <= 0)
        if (!ReadInfo(fileName_, error)) return false;
    // Alpha wanted and present goes straight to this class's ReadFile. Otherwise the base read
    // runs.
    if (alpha && hasAlpha_) return ReadFile(fileName_, frames, error, alpha);
    return TAnimationFileAccessor::Read(frames, alpha, error);
}

bool TAnimationFileAccessorStrip::ChooseLayout(int frames, int32_t frameWidth, const std::string& fileName,
                                               std::string& error) {
    // The project's row count is tried first. Without a project it starts at 0, and when the row
    // count does not fit the frame count the dialog is shown.
    int rows = project_ ? project_->animationStripRows : 0;
    if (!StripRowsFit(frames, rows)) {
        TStripLayoutQuery query;
        query.frames = frames;
        // The dialog opens with 1 row suggested.
        query.rows = 1;
        if (!FormatDialogs().AskStripLayout(query)) {
            error = Named("STRING_CONST.001F", fileName);
            return false;
        }
        if (!StripRowsFit(frames, query.rows)) {
            error = Named("STRING_CONST.strip.error.rowsMismatch", fileName);
            return false;
        }
        rows = query.rows;
        if (project_) project_->animationStripRows = rows;
    }
    // The grid is derived from the frame count, the chosen rows and the frame width.
    layout_ = StripLayoutForSaving(frames, rows, frameWidth);
    return true;
}

bool TAnimationFileAccessorStrip::Write(const TAnimation& animation, const TAnimation* alpha,
                                        std::string& error) {
    error.clear();
    int first = 0, last = 0;
    if (!ResolveRange(animation, animation.Count(), first, last, error)) return false;
    if (!ChooseLayout(last - first + 1, animation.Frame(first)->Width(), fileName_, error)) return false;
    // While set, each WriteFile call made through SaveFileSet reuses this grid instead of asking
    // again, and leaves the layout file to its own companion entry.
    layoutChosen_ = true;
    // A copy is taken so the layout-file writer captures the grid by value.
    const StripLayout layout = layout_;
    std::vector<SaveCompanion> companions;
    // The alpha entry is always added, but it gets a writer only when alpha frames were given.
    SaveCompanion alphaFile{AlphaFileName(fileName_), {}};
    if (alpha)
        alphaFile.write = [&](const std::string& name, std::string& message) {
            return WriteFile(name, *alpha, message, true);
        };
    companions.push_back(std::move(alphaFile));
    companions.push_back({LayoutFileName(fileName_), [layout](const std::string& name, std::string& message) {
                              return SaveWholeFile(name, EncodeStripLayout(layout), message);
                          }});
    const bool ok = SaveFileSet(
        fileName_,
        [&](const std::string& name, std::string& message) { return WriteFile(name, animation, message, false); },
        companions, error);
    // Cleared whatever the outcome, so a later direct WriteFile chooses its own layout again.
    layoutChosen_ = false;
    return ok;
}

bool TAnimationFileAccessorStrip::WriteFile(const std::string& fileName, const TAnimation& animation,
                                            std::string& error, bool isAlpha) {
    error.clear();
    int first = 0, last = 0;
    if (!ResolveRange(animation, animation.Count(), first, last, error)) return false;
    // Called directly rather than from Write, no grid has been chosen yet, so one is chosen for
    // this range.
    const bool standalone = !layoutChosen_;
    if (standalone && !ChooseLayout(last - first + 1, animation.Frame(first)->Width(), fileName, error))
        return false;
    const TFrame& firstFrame = *animation.Frame(first);
    // The strip size is the first frame's size times the grid, computed in 64 bits before the size
    // limit is checked.
    const int64_t width = int64_t(layout_.columns) * firstFrame.Width();
    const int64_t height = int64_t(layout_.rows) * firstFrame.Height();
    if (PictureTooLarge(width, height)) {
        error = TooLargeError(width, height, fileName);
        return false;
    }
    if (!WriteImage(fileName, animation, first, last, error)) return false;
    // Called on its own (not through Write), the layout file follows the picture directly.
    if (standalone && !isAlpha)
        return SaveWholeFile(LayoutFileName(fileName), EncodeStripLayout(layout_), error);
    return true;
}

bool TAnimationFileAccessorStrip::BuildIndexedStrip(const TAnimation& animation, int first, int last,
                                                    IndexedImage& strip) const {
    const TFrame& firstFrame = *animation.Frame(first);
    const int32_t cellWidth = firstFrame.Width(), cellHeight = firstFrame.Height();
    strip.width = cellWidth * layout_.columns;
    strip.height = cellHeight * layout_.rows;
    // The area is in 64 bits for the allocation check. The assign is also guarded against
    // bad_alloc, and either failure reports false.
    const uint64_t area = uint64_t(strip.width) * uint64_t(strip.height);
    if (!MayAllocate(area)) return false;
    try {
        strip.pixels.assign(area, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The strip takes the first frame's palette; the subclasses decide whether differing palettes
    // are allowed.
    strip.palette = firstFrame.Palette();
    strip.colours = 256;
    IndexedImage cell;
    for (int n = first; n <= last; ++n) {
        if (!FrameToImage(*animation.Frame(n), cell)) return false;
        // Cell position is the frame's place within the range, so the range's first frame lands in
        // cell 0.
        PlaceStripCell(cell, layout_.columns, cellWidth, cellHeight, n - first, strip);
    }
    return true;
}

// ---- bitmap strips --------------------------------------------------------------------------------

std::string TAnimationFileAccessorBmp::GetDescription() const {
    return FormatDescription("sbmp");
}

void TAnimationFileAccessorBmp::Reset() {
    TAnimationFileAccessorStrip::Reset();
    // The palette cached from the last bitmap's info is cleared along with the grid.
    palette_ = {};
}

bool TAnimationFileAccessorBmp::ReadImageInfo(const std::string& fileName, int32_t& width, int32_t& height,
                                              std::string& error) {
    TImageFileAccessorBmp image;
    if (!image.ReadInfo(fileName, error)) return false;
    width = image.GetWidth();
    height = image.GetHeight();
    // The bitmap's depth, alpha and palette are kept as the accessor's facts about the strip.
    bitsPerPixel_ = image.GetBitsPerPixel();
    hasAlpha_ = image.HasAlpha();
    palette_ = image.GetPalette();
    return true;
}

bool TAnimationFileAccessorBmp::ReadImage(const std::string& fileName, TFrame& frame, TFrame* alpha,
                                          std::string& error) {
    TImageFileAccessorBmp image;
    image.reduction = reduction;
    // When the reduction asks for a target palette, it is put on the frame before the bitmap is
    // read into it.
    if (reduction.useTargetPalette) frame.SetPalette(reduction.targetPalette, true, false);
    return image.ReadFile(fileName, frame, error, alpha);
}

bool TAnimationFileAccessorBmp::WriteImage(const std::string& fileName, const TAnimation& animation, int first,
                                           int last, std::string& error) {
    IndexedImage strip;
    if (!BuildIndexedStrip(animation, first, last, strip)) {
        error = MemoryError(fileName);
        return false;
    }
    // One shared palette allows an indexed bitmap. Mixed palettes fall back to a true-colour
    // bitmap.
    if (animation.PalettesEqual(first, last)) return WriteBmpIndexedFile(fileName, strip, false, error);
    // Each cell through the palette of its own frame.
    RgbaImage rgba{strip.width, strip.height, {}, false};
    const uint64_t area = uint64_t(strip.width) * uint64_t(strip.height);
    if (!MayAllocate(area * 4)) {
        error = MemoryError(fileName);
        return false;
    }
    // Every byte starts at 255, so the fourth byte stays 255, and any cell area a smaller frame
    // leaves uncovered stays white.
    rgba.bgra.assign(area * 4, 255);
    const int32_t cellWidth = animation.Frame(first)->Width(), cellHeight = animation.Frame(first)->Height();
    for (int n = first; n <= last; ++n) {
        const TFrame& frame = *animation.Frame(n);
        const int k = n - first;
        // Cell k sits at column k % columns and row k / columns, for example k = 7 with 3 columns
        // gives left = cellWidth and top = 2 × cellHeight.
        const int64_t left = int64_t(k % layout_.columns) * cellWidth, top = int64_t(k / layout_.columns) * cellHeight;
        // A frame larger than the first frame is clipped to the cell size.
        const int32_t w = std::min(frame.Width(), cellWidth), h = std::min(frame.Height(), cellHeight);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = frame.Row(y);
            // The byte offset is taken in 64 bits: the pixel index times 4.
            uint8_t* out = rgba.bgra.data() + ((top + y) * strip.width + left) * 4;
            for (int32_t x = 0; x < w; ++x, out += 4) {
                const TPaletteEntry& e = frame.Palette()[row[x]];
                out[0] = e.blue;
                out[1] = e.green;
                out[2] = e.red;
            }
        }
    }
    std::vector<uint8_t> bytes;
    // The false flag asks for no alpha in the bitmap.
    if (!EncodeBmpTrueColour(rgba, false, bytes)) {
        error = MemoryError(fileName);
        return false;
    }
    return SaveWholeFile(fileName, bytes, error);
}

// ---- PNG strips -----------------------------------------------------------------------------------

std::string TAnimationFileAccessorPng::GetDescription() const {
    return FormatDescription("spng");
}

bool TAnimationFileAccessorPng::ReadImageInfo(const std::string& fileName, int32_t& width, int32_t& height,
                                              std::string& error) {
    TImageFileAccessorPng image;
    if (!image.ReadInfo(fileName, error)) return false;
    width = image.GetWidth();
    height = image.GetHeight();
    bitsPerPixel_ = image.GetBitsPerPixel();
    hasAlpha_ = image.HasAlpha();
    // Strip PNGs also keep the picture's transparent colour, which a later write reuses.
    transparent_ = image.GetTransparentColor();
    return true;
}

bool TAnimationFileAccessorPng::ReadImage(const std::string& fileName, TFrame& frame, TFrame* alpha,
                                          std::string& error) {
    // 256 colours, no target palette, no dithering.
    TImageFileAccessorPng image;
    return image.ReadFile(fileName, frame, error, alpha);
}

bool TAnimationFileAccessorPng::WriteImage(const std::string& fileName, const TAnimation& animation, int first,
                                           int last, std::string& error) {
    // A PNG strip is written indexed with one palette, so frames with differing palettes are
    // refused instead of converted.
    if (!animation.PalettesEqual(first, last)) {
        error = Named("STRING_CONST.strip.error.singlePalette", fileName);
        return false;
    }
    IndexedImage strip;
    if (!BuildIndexedStrip(animation, first, last, strip)) {
        error = MemoryError(fileName);
        return false;
    }
    // Always 8 bits, with the transparent value from the last read PNG, and a value of 0 or more
    // adds the tRNS entry.
    error = NamedError(WritePngIndexed(fileName, strip, 8, transparent_), fileName);
    return error.empty();
}

} // namespace quillet
