/*
 * Helpers and image and animation accessors that read and write a main file plus an optional
 * companion alpha file. Read loads the main file, then the companion, and puts back what the
 * accessor reports about the main file. Write hands SaveWithCompanion one writer for the main file
 * and, only when alpha data is given, a second one for the companion. For animations without a
 * companion, the requested frame range of the alpha animation is filled as fully opaque.
 */
#include "formats/accessor.h"

#include "base/services.h"
#include "base/texts.h"
#include "colour/frame_colour.h"
#include "formats/accessor_companion.h"
#include "formats/file.h"
#include "formats/palette_files.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <algorithm>
#include <filesystem>

namespace quillet {

namespace {

bool IsFile(const std::string& name) {
    std::error_code ec;
    // The error_code overload reports a failure as false rather than throwing.
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

int AlphaBitsOf(const TProject* project) {
    // Without a project, alpha is taken as 8 bits.
    return project ? std::clamp(project->depths.alphaBits, 1, 8) : 8;
}

} // namespace

// ---- helpers -----------------------------------------------------------------------------------

void CopyClipped(const IndexedImage& source, TFrame& frame, int32_t left, int32_t top, bool withPalette) {
    if (withPalette) {
        TPaletteEntries palette{};
        // Only the first colours entries come from the image; the rest stay zeroed.
        const int defined = std::clamp(source.colours, 0, 256);
        std::copy_n(source.palette.begin(), defined, palette.begin());
        frame.SetPalette(palette, true, false);
    }
    // A pixel buffer that does not match width x height is skipped, though the palette was already
    // set.
    if (source.width <= 0 || source.height <= 0 ||
        source.pixels.size() != uint64_t(source.width) * uint64_t(source.height))
        return;
    // 64-bit bounds, so regions far outside the frame never wrap around.
    const int64_t x0 = std::max<int64_t>(0, left), y0 = std::max<int64_t>(0, top);
    const int64_t x1 = std::min<int64_t>(frame.Width(), int64_t(left) + source.width);
    const int64_t y1 = std::min<int64_t>(frame.Height(), int64_t(top) + source.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t y = y0; y < y1; ++y) {
        // Source offsets are relative to the unclipped origin: left = -5 starts each row at source
        // column 5.
        const uint8_t* from = source.pixels.data() + (y - top) * int64_t(source.width) + (x0 - left);
        std::copy_n(from, x1 - x0, frame.Row(int32_t(y)) + x0);
    }
}

bool FrameToImage(const TFrame& frame, IndexedImage& image) {
    const uint64_t area = uint64_t(frame.PixelCount());
    // MayAllocate rejects a size before the vector is allocated; bad_alloc is caught as well.
    if (!MayAllocate(area)) return false;
    try {
        image.pixels.assign(frame.Pixels(), frame.Pixels() + area);
    } catch (const std::bad_alloc&) {
        return false;
    }
    image.width = frame.Width();
    image.height = frame.Height();
    image.palette = frame.Palette();
    // A frame always carries a full palette, so all 256 entries are counted.
    image.colours = 256;
    return true;
}

std::vector<uint8_t> AlphaLevels(const TFrame& alpha, int32_t width, int32_t height) {
    std::vector<uint8_t> plane;
    // Negative sizes count as 0, giving an empty plane.
    const uint64_t area = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    if (area == 0 || !MayAllocate(area)) return plane;
    try {
        // Pixels beyond the alpha frame stay 255, fully opaque.
        plane.assign(area, 255);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const TPaletteEntries& levels = alpha.Palette();
    const int32_t w = std::min(width, alpha.Width()), h = std::min(height, alpha.Height());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = alpha.Row(y);
        uint8_t* out = plane.data() + int64_t(y) * width;
        for (int32_t x = 0; x < w; ++x)
            out[x] = levels[row[x]].red;
    }
    return plane;
}

// ---- images ------------------------------------------------------------------------------------

void TImageFileAccessor::Reset() {
    width_ = height_ = 0;
    transparent_ = -1;
    bitsPerPixel_ = 8;
    hasAlpha_ = false;
    palette_ = {};
    reduction = TReductionSettings{};
    // The save flags come back from the project, or are false without one.
    saveLeastColors = project_ && project_->saveLeastColors;
    saveTrueColorWithPalette = project_ && project_->saveTrueColorWithPalette;
}

void TImageFileAccessor::SetProject(TProject* project) {
    project_ = project;
    saveLeastColors = project_ && project_->saveLeastColors;
    saveTrueColorWithPalette = project_ && project_->saveTrueColorWithPalette;
}

bool TImageFileAccessor::Read(TFrame& frame, TFrame* alpha, std::string& error) {
    error.clear();
    if (!ReadFile(fileName_, frame, error, alpha)) return false;
    // A missing companion leaves the alpha frame as ReadFile left it.
    if (!alpha || !AlphaFileExists()) return true;
    // What the accessor tells about the file stays that of the main file.
    const TPaletteEntries palette = palette_;
    const int32_t width = width_, height = height_, transparent = transparent_;
    const int bits = bitsPerPixel_;
    const bool hasAlpha = hasAlpha_;
    const bool ok = ReadFile(GetAlphaFileName(), *alpha, error, nullptr);
    palette_ = palette;
    width_ = width;
    height_ = height;
    transparent_ = transparent;
    bitsPerPixel_ = bits;
    hasAlpha_ = hasAlpha;
    return ok;
}

bool TImageFileAccessor::Write(const TFrame& frame, const TFrame* alpha, std::string& error) {
    error.clear();
    // The main file is written without the alpha flag and the companion with it; both lambdas
    // capture by reference and only live during the save.
    CompanionWriter writer = [&](const std::string& name, std::string& message) {
        return WriteFile(name, frame, message, false);
    };
    CompanionWriter companion;
    // An empty companion writer tells SaveWithCompanion to write the main file alone.
    if (alpha)
        companion = [&](const std::string& name, std::string& message) {
            return WriteFile(name, *alpha, message, true);
        };
    return SaveWithCompanion(fileName_, writer, companion, error);
}

bool TImageFileAccessor::WriteTrueColorBitmap(const RgbaImage&, std::string& error) {
    // The base accessor cannot write true colour and always fails with the file name appended.
    error = Text("STRING_CONST.formats.error.cannotWrite") + " [" + fileName_ + "]";
    return false;
}

bool TImageFileAccessor::HasPaletteData() const {
    // An all-black palette counts as no palette data.
    return std::any_of(palette_.begin(), palette_.end(),
                       [](const TPaletteEntry& e) { return e.red || e.green || e.blue; });
}

bool TImageFileAccessor::PaletteFileExists() const {
    return IsFile(GetPaletteFileName());
}

std::string TImageFileAccessor::GetAlphaFileName() const {
    return AlphaFileName(fileName_);
}

bool TImageFileAccessor::AlphaFileExists() const {
    return IsFile(GetAlphaFileName());
}

std::string TImageFileAccessor::GetPaletteFileName() const {
    return ReplaceExtension(fileName_, ".pal");
}

bool TImageFileAccessor::ReadPaletteFile(TPaletteEntries& palette) {
    std::string error;
    if (ReadRgbPaletteFile(GetPaletteFileName(), palette, error)) return true;
    ShowError(error);
    return false;
}

bool TImageFileAccessor::WritePaletteFile(const TPaletteEntries& palette) {
    std::string error;
    if (WriteRgbPaletteFile(GetPaletteFileName(), palette, error)) return true;
    ShowError(error);
    return false;
}

bool TImageFileAccessor::ReduceInto(const std::string& fileName, const RgbaImage& picture, TFrame& frame,
                                    TFrame* alpha, std::string& error) {
    // A palette file beside a true-colour picture says which colours it is to be reduced to.
    const std::string paletteFile = ReplaceExtension(fileName, ".pal");
    // A companion that cannot be read is ignored, and the reduction settings stay as they were.
    if (IsFile(paletteFile)) {
        TPaletteEntries companion;
        std::string ignored;
        if (ReadRgbPaletteFile(paletteFile, companion, ignored)) {
            reduction.targetPalette = companion;
            reduction.useTargetPalette = true;
            reduction.option = TReductionOption::NearestColor;
            reduction.colours = 256;
        }
    }
    // A colour count outside 1 to 256 falls back to 256.
    const int colours = reduction.colours >= 1 && reduction.colours <= 256 ? reduction.colours : 256;
    // The target palette is set before BitmapToFrame so the frame already holds it during the
    // reduction.
    if (reduction.useTargetPalette) frame.SetPalette(reduction.targetPalette, true, false);
    error = BitmapToFrame(picture, frame, alpha, reduction.useTargetPalette, reduction.option, colours);
    // BitmapToFrame signals success with empty text; errors get the file name appended.
    if (!error.empty()) error += " [" + fileName + "]";
    return error.empty();
}

// ---- animations --------------------------------------------------------------------------------

void TAnimationFileAccessor::Reset() {
    width_ = height_ = 0;
    bitsPerPixel_ = 0;
    transparent_ = -1;
    hasAlpha_ = false;
    frameCount_ = 0;
    frameOffset = count = 0;
    regionTop = regionLeft = regionWidth = regionHeight = 0;
    reduction = TReductionSettings{};
    // Unlike the image accessor, Reset clears the save flags regardless of the project; SetProject
    // sets them again.
    saveLeastColors = saveTrueColorWithPalette = false;
}

void TAnimationFileAccessor::SetProject(TProject* project) {
    project_ = project;
    saveLeastColors = project_ && project_->saveLeastColors;
    saveTrueColorWithPalette = project_ && project_->saveTrueColorWithPalette;
}

bool TAnimationFileAccessor::Read(TAnimation& frames, TAnimation* alpha, std::string& error) {
    error.clear();
    if (!ReadFile(fileName_, frames, error, alpha)) return false;
    if (!alpha) return true;
    if (AlphaFileExists()) {
        // The companion is a second file of the same format; its own size and count apply.
        const int savedCount = frameCount_;
        const int32_t savedWidth = width_, savedHeight = height_;
        const bool ok = ReadFile(GetAlphaFileName(), *alpha, error, nullptr);
        frameCount_ = savedCount;
        width_ = savedWidth;
        height_ = savedHeight;
        return ok;
    }
    // The top level of the project's alpha depth: 4 bits gives 15, 8 bits gives 255.
    const uint8_t opaque = uint8_t((1 << AlphaBitsOf(project_)) - 1);
    const int first = frameOffset + 1;
    // Frames are numbered from frameOffset + 1; a count of 0 means all frames the file had.
    const int last = frameOffset + (count > 0 ? count : frameCount_);
    // Missing frames are skipped, and a start below 0 is raised to 0.
    for (int n = std::max(first, 0); n <= last; ++n)
        if (TFrame* frame = alpha->Frame(n)) frame->Fill(opaque);
    return true;
}

bool TAnimationFileAccessor::Write(const TAnimation& animation, const TAnimation* alpha, std::string& error) {
    error.clear();
    CompanionWriter writer = [&](const std::string& name, std::string& message) {
        return WriteFile(name, animation, message, false);
    };
    CompanionWriter companion;
    if (alpha)
        companion = [&](const std::string& name, std::string& message) {
            return WriteFile(name, *alpha, message, true);
        };
    return SaveWithCompanion(fileName_, writer, companion, error);
}

std::string TAnimationFileAccessor::GetAlphaFileName() const {
    return AlphaFileName(fileName_);
}

bool TAnimationFileAccessor::AlphaFileExists() const {
    return IsFile(GetAlphaFileName());
}

bool TAnimationFileAccessor::ResolveRange(const TAnimation& animation, int available, int& first, int& last,
                                          std::string& error) const {
    first = frameOffset + 1;
    // For example, frameOffset 2, count 0, available 5 gives frames 3 to 7.
    last = frameOffset + (count > 0 ? count : available);
    // frameOffset -1 allows frame 0; each frame in the range must exist in the animation.
    bool ok = frameOffset >= -1 && count >= 0 && first <= last;
    for (int n = first; ok && n <= last; ++n)
        ok = animation.Frame(n) != nullptr;
    if (!ok) error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName_ + "]";
    return ok;
}

uint16_t TAnimationFileAccessor::Delay(int n) const {
    // Frame times are clamped into 16 bits; without a project the delay is 0.
    return project_ ? uint16_t(std::clamp(project_->FrameTime(n), 0, 65535)) : 0;
}

void TAnimationFileAccessor::StoreDelay(int n, uint16_t delay) {
    // Without a project the delay is dropped.
    if (project_) project_->SetFrameTime(n, delay);
}

} // namespace quillet
