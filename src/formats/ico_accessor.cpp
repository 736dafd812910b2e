/*
 * Reads and writes single icons or cursors and animated cursors for the editor, between the icon
 * codec and the program's frames. Reading decodes the file's bytes, turns each picture into a
 * colour frame and an optional alpha frame through IconToFrames, and then copies them into the
 * caller's frames with Place. Writing checks sizes, builds IcoWriteOptions from the project's hot
 * spot and transparent colour, encodes each frame with IconBytes and saves the bytes. The project,
 * when set, is read for these options and gets the hot spot after a cursor read. transparent_
 * carries the mask colour from a read to a later save.
 */
#include "formats/ico_accessor.h"

#include "base/texts.h"
#include "colour/frame_colour.h"
#include "formats/accessor_companion.h"
#include "formats/accessor_tools.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/ico_codec.h"
#include "formats/palette_files.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace quillet {

namespace {

// A rate of 6 jiffies reads as nearbyint(6 × 16.7) = 100 ms, and a 100 ms delay saves as
// nearbyint(100 / 16.7) = 6.
constexpr double kJiffy = 16.7; // milliseconds per 1/60 s, as animated cursors have always counted it
// An animated cursor is saved only when every frame in range is exactly this wide and high.
constexpr int32_t kCursorSide = 32;

// Grey-level depth for alpha frames: the project's alphaBits clamped to 1..8, or 8 without a
// project. For example, alphaBits 0 gives 1 bit, which is two levels.
int AlphaBitsOf(const TProject* project) {
    return project ? std::clamp(project->depths.alphaBits, 1, 8) : 8;
}

// The picture of an icon as a frame of its own size, with the mask turned into a transparent colour
// or alpha levels. `transparent` receives the colour the mask chose, −1 when nothing is masked.
bool IconToFrames(const IcoPicture& picture, const std::string& paletteFile, const TProject* project,
                  TFrame& frame, TFrame* alpha, int32_t& transparent, const std::string& name,
                  std::string& error) {
    // Reset first, so the true-colour path and unmasked pictures report no transparent colour.
    transparent = -1;
    const int32_t w = picture.info.width, h = picture.info.height;
    // Both frames are sized to the picture before any pixel is written. A refused size is reported
    // as a memory error.
    if (!frame.SetSize(w, h) || (alpha && !alpha->SetSize(w, h))) {
        error = MemoryError(name);
        return false;
    }
    if (!picture.isIndexed) {
        // True-colour pictures are reduced to at most 256 colours by nearest colour, and the alpha
        // frame is passed along to the same call. transparent stays −1 on this path.
        error = BitmapToFrame(picture.rgba, frame, alpha, false, TReductionOption::NearestColor, 256);
        if (!error.empty()) {
            error = NamedError(error, name);
            return false;
        }
        std::error_code ec;
        TPaletteEntries companion;
        std::string ignored;
        // The error_code overload keeps a missing path from throwing. A companion that fails to
        // read is ignored, and its message is discarded.
        if (std::filesystem::is_regular_file(paletteFile, ec) &&
            ReadRgbPaletteFile(paletteFile, companion, ignored)) {
            // The ".pal" palette replaces the one the reduction produced.
            frame.SetPalette(companion, false, false);
            frame.ApplyPaletteChange(false, -1);
        }
        return true;
    }
    // Indexed pictures keep their indices as they are.
    CopyClipped(picture.indexed, frame);
    // Any mask byte of 1 counts as masked. With none, the palette stays untouched and transparent
    // stays −1.
    const bool masked = std::find(picture.mask.begin(), picture.mask.end(), 1) != picture.mask.end();
    if (masked) {
        // t is a palette index the picture leaves free, or −1 when every index is used.
        int32_t t = frame.FirstUnusedIndex(255);
        TPaletteEntries palette = frame.Palette();
        // A free index gets red 0, green 128, blue 128, so the transparent colour shows as its own
        // entry.
        if (t >= 0) palette[size_t(t)] = {0, 128, 128, 0};
        // Rows are visited bottom first, as they are stored: the first masked pixel picks the colour
        // when the picture uses every index.
        for (int32_t y = h - 1; y >= 0; --y)
            for (int32_t x = 0; x < w; ++x) {
                // The mask is top-down, one byte per pixel at y × w + x.
                if (!picture.mask[size_t(int64_t(y) * w + x)]) continue;
                // With no free index, the index under the first masked pixel met (bottom row
                // first) becomes transparent. For example, if that pixel holds 7, every masked
                // pixel is set to 7.
                if (t < 0) t = frame.GetPixel(x, y);
                frame.SetPixel(x, y, uint8_t(t));
            }
        // When no index was free, the palette written back is the unchanged copy.
        frame.SetPalette(palette, true, false);
        transparent = t;
    }
    if (alpha) {
        // 8 bits gives 256 levels, with opaque at 255. 1 bit gives 2 levels, with opaque at 1.
        const int levels = 1 << AlphaBitsOf(project);
        alpha->SetPalette(GreyPalette(levels), true, false);
        // Every pixel that holds the transparent index gets level 0, including unmasked pixels
        // that already used that index.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                alpha->SetPixel(x, y, masked && frame.GetPixel(x, y) == transparent ? 0 : uint8_t(levels - 1));
    }
    return true;
}

// Copies a frame of the icon's own size into `target` at (left, top), clipped, with its palette.
void Place(const TFrame& source, TFrame& target, int32_t left = 0, int32_t top = 0) {
    // The target takes the source's palette before the pixels are copied.
    target.SetPalette(source.Palette(), true, false);
    // The whole source rectangle lands with its corner at (left, top).
    source.CopyAreaToAt(target, 0, 0, source.Width() - 1, source.Height() - 1, left, top);
}

// The icon of one frame, as the options say; false when it is too large or memory is refused.
bool IconBytes(const TFrame& frame, IcoWriteOptions options, const TFrame* alpha, std::vector<uint8_t>& bytes) {
    // A frame that cannot become an indexed image fails the encoding.
    IndexedImage image;
    if (!FrameToImage(frame, image)) return false;
    std::vector<uint8_t> levels;
    if (alpha) {
        // levels must stay alive until EncodeIco returns, because options.alpha points into it.
        levels = AlphaLevels(*alpha, frame.Width(), frame.Height());
        if (levels.empty()) return false;
        options.alpha = levels.data();
        // An alpha frame always forces 32 bits, whatever the caller chose. options is a copy, so
        // the caller's value is unchanged.
        options.bits = 32;
    }
    return EncodeIco(image, options, bytes);
}

std::string TooLargeIcon(const std::string& name) {
    return Text("STRING_CONST.ico.error.tooLarge") + " [" + name + "]";
}

} // namespace

// The registry takes ownership of one image accessor and one animation accessor.
void RegisterIcoAccessors(TFileAccessorManager& registry) {
    registry.AddImageAccessor(std::make_unique<TImageFileAccessorIco>());
    registry.AddAnimationAccessor(std::make_unique<TAnimationFileAccessorAni>());
}

// ---- icons and cursors -------------------------------------------------------------------------

std::string TImageFileAccessorIco::GetDescription() const {
    return FormatDescription("ico");
}

// Only the headers are read, so the mask colour is unknown and transparent_ is reset.
bool TImageFileAccessorIco::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    IcoInfo info;
    if (!ReadWholeFile(fileName, bytes, error) || !ReadIcoInfo(bytes, fileName, info, error)) return false;
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.bitsPerPixel;
    hasAlpha_ = info.hasAlpha;
    hotSpotX_ = info.hotSpotX;
    hotSpotY_ = info.hotSpotY;
    transparent_ = -1;
    return true;
}

bool TImageFileAccessorIco::ReadFile(const std::string& fileName, TFrame& frame, std::string& error,
                                     TFrame* alpha) {
    error.clear();
    std::vector<uint8_t> bytes;
    IcoPicture picture;
    if (!ReadWholeFile(fileName, bytes, error) || !DecodeIco(bytes, fileName, picture, error)) return false;
    width_ = picture.info.width;
    height_ = picture.info.height;
    bitsPerPixel_ = picture.info.bitsPerPixel;
    hasAlpha_ = picture.info.hasAlpha;
    hotSpotX_ = picture.info.hotSpotX;
    hotSpotY_ = picture.info.hotSpotY;
    // The picture is decoded into frames of its own size and then copied into the caller's frames.
    TFrame colour, levels;
    int32_t transparent = -1;
    // The companion palette is looked for beside the file, under the same name with ".pal".
    if (!IconToFrames(picture, ReplaceExtension(fileName, ".pal"), project_, colour, alpha ? &levels : nullptr,
                      transparent, fileName, error))
        return false;
    Place(colour, frame);
    if (alpha) Place(levels, *alpha);
    // With an alpha layer the mask lives on in the alpha levels, not as a transparent colour.
    if (!alpha) transparent_ = transparent;
    // Only type 2 (a cursor) sets the project's hot spot. An icon leaves both the hot spot and the
    // project type unchanged.
    if (project_ && picture.info.type == 2) {
        project_->hotSpotX = picture.info.hotSpotX;
        project_->hotSpotY = picture.info.hotSpotY;
        if (project_->projectType == kProjectUnspecified) project_->projectType = kProjectCursor;
    }
    return true;
}

// Reads the file name the accessor was set up with.
bool TImageFileAccessorIco::Read(TFrame& frame, TFrame* alpha, std::string& error) {
    error.clear();
    return ReadFile(fileName_, frame, error, alpha);
}

bool TImageFileAccessorIco::Save(const std::string& fileName, const TFrame& frame, const TFrame* alpha,
                                 std::string& error) {
    // The directory stores one byte per side, so anything over 256 is refused before encoding.
    if (frame.Width() > kMaxIconSide || frame.Height() > kMaxIconSide) {
        error = TooLargeIcon(fileName);
        return false;
    }
    IcoWriteOptions options;
    options.bits = 8;
    // "Least colours" applies only without alpha. BitsNeeded 3 gives 4 bits, and 5 gives 8.
    if (saveLeastColors && !alpha) options.bits = frame.BitsNeeded() <= 4 ? 4 : 8;
    // −1 here sets no mask bits, because no pixel byte equals −1.
    options.transparent = transparent_;
    // Only a cursor project sets a hot spot. Otherwise hotSpotX stays −1 and EncodeIco writes an
    // icon (type 1). Negative project values become 0, so the file is still a cursor.
    if (project_ && project_->projectType == kProjectCursor) {
        options.hotSpotX = std::max(project_->hotSpotX, 0);
        options.hotSpotY = std::max(project_->hotSpotY, 0);
    }
    std::vector<uint8_t> bytes;
    // Every IconBytes failure is reported as a memory error, including a failed conversion or
    // empty alpha levels.
    if (!IconBytes(frame, options, alpha, bytes)) {
        error = MemoryError(fileName);
        return false;
    }
    // The writer captures bytes by reference, so it must run while bytes is in scope.
    CompanionWriter main = [&](const std::string& name, std::string& message) {
        return SaveWholeFile(name, bytes, message);
    };
    std::vector<SaveCompanion> companions;
    // A palette companion is written only for alpha saves with saveTrueColorWithPalette set. It
    // holds the frame's palette.
    if (alpha && saveTrueColorWithPalette)
        companions.push_back({ReplaceExtension(fileName, ".pal"), [&](const std::string& name, std::string& message) {
                                  return WriteRgbPaletteFile(name, frame.Palette(), message);
                              }});
    return SaveFileSet(fileName, main, companions, error);
}

bool TImageFileAccessorIco::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                                      bool) {
    error.clear();
    return Save(fileName, frame, nullptr, error);
}

bool TImageFileAccessorIco::Write(const TFrame& frame, const TFrame* alpha, std::string& error) {
    error.clear();
    return Save(fileName_, frame, alpha, error);
}

// ---- animated cursors ------------------------------------------------------------------------

std::string TAnimationFileAccessorAni::GetDescription() const {
    return FormatDescription("ani");
}

bool TAnimationFileAccessorAni::ReadInfo(const std::string& fileName, std::string& error) {
    std::vector<uint8_t> bytes;
    AniFile ani;
    IcoInfo first;
    // ScanAni fails when there are no icons, so front() is reached only with at least one.
    if (!ReadWholeFile(fileName, bytes, error) || !ScanAni(bytes, fileName, ani, error) ||
        !ReadIcoInfo(ani.icons.front(), fileName, first, error))
        return false;
    width_ = first.width;
    height_ = first.height;
    hasAlpha_ = first.hasAlpha;
    // bitsPerPixel is always 8. frameCount_ counts sequence steps, not stored icons.
    bitsPerPixel_ = 8;
    frameCount_ = int(ani.sequence.size());
    transparent_ = -1;
    return true;
}

bool TAnimationFileAccessorAni::ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                                         TAnimation* alpha) {
    error.clear();
    std::vector<uint8_t> bytes;
    AniFile ani;
    if (!ReadWholeFile(fileName, bytes, error) || !ScanAni(bytes, fileName, ani, error)) return false;
    frameCount_ = int(ani.sequence.size());
    // frameOffset −1 is allowed, so step 1 lands in frame 0.
    if (frameOffset < -1 || count < 0) {
        error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
        return false;
    }
    // With 12 steps, count 5 reads 5, count 0 reads 12 and count 20 reads 12.
    const int total = count > 0 ? std::min(count, frameCount_) : frameCount_;
    FrameProgress progress;
    for (int s = 1; s <= total; ++s) {
        TFrame* frame = frames.Frame(frameOffset + s);
        // Running out of target frames ends the read quietly, and it still succeeds.
        if (!frame) break;
        IcoPicture picture;
        // The step's icon comes from the sequence, whose indices ScanAni has already checked.
        if (!DecodeIco(ani.icons[ani.sequence[size_t(s - 1)]], fileName, picture, error)) return false;
        TFrame colour, levels;
        TFrame* alphaFrame = alpha ? alpha->Frame(frameOffset + s) : nullptr;
        int32_t transparent = -1;
        // An empty palette path means no companion is looked for in animated cursors.
        if (!IconToFrames(picture, {}, project_, colour, alphaFrame ? &levels : nullptr, transparent, fileName,
                          error))
            return false;
        Place(colour, *frame, regionLeft, regionTop);
        if (alphaFrame) Place(levels, *alphaFrame, regionLeft, regionTop);
        // Jiffies become milliseconds and are clamped into the 16-bit delay, so 4000 jiffies
        // becomes 65535.
        const double ms = std::nearbyint(double(ani.rates[size_t(s - 1)]) * kJiffy);
        StoreDelay(frameOffset + s, uint16_t(std::clamp(ms, 0.0, 65535.0)));
        // The first step alone sets the size, the alpha flag, transparent_ and the project's hot
        // spot. Unlike single icons, the project type is not changed and transparent_ is kept even
        // with alpha.
        if (s == 1) {
            width_ = picture.info.width;
            height_ = picture.info.height;
            hasAlpha_ = picture.info.hasAlpha;
            transparent_ = transparent;
            if (project_) {
                project_->hotSpotX = picture.info.hotSpotX;
                project_->hotSpotY = picture.info.hotSpotY;
            }
        }
        // A true result ends the loop early, and the read still succeeds.
        if (progress.Step(s, total)) break;
    }
    return true;
}

bool TAnimationFileAccessorAni::Read(TAnimation& frames, TAnimation* alpha, std::string& error) {
    error.clear();
    return ReadFile(fileName_, frames, error, alpha);
}

bool TAnimationFileAccessorAni::Save(const std::string& fileName, const TAnimation& animation,
                                     const TAnimation* alpha, std::string& error) {
    int first = 0, last = 0;
    // ResolveRange chooses the first and last frame indices to save, or fails with its own error.
    if (!ResolveRange(animation, animation.Count(), first, last, error)) return false;
    // Every frame must be 32 × 32, and with alpha each must have an alpha frame.
    for (int n = first; n <= last; ++n)
        if (animation.Frame(n)->Width() != kCursorSide || animation.Frame(n)->Height() != kCursorSide ||
            (alpha && !alpha->Frame(n))) {
            error = Text("STRING_CONST.ani.error.size") + " [" + fileName + "]";
            return false;
        }
    IcoWriteOptions options;
    options.bits = 8;
    // With a project, its transparency setting decides, and disabled transparency means none.
    // Without a project, the colour from the last read is used.
    options.transparent =
        project_ ? (project_->TransparencyEnabled() ? int32_t(project_->transparentColor) : -1) : transparent_;
    // Animated cursors always carry a hot spot, so every icon is written as a cursor.
    options.hotSpotX = project_ ? std::max(project_->hotSpotX, 0) : 0;
    options.hotSpotY = project_ ? std::max(project_->hotSpotY, 0) : 0;
    std::vector<std::vector<uint8_t>> icons;
    std::vector<uint32_t> rates;
    for (int n = first; n <= last; ++n) {
        icons.emplace_back();
        if (!IconBytes(*animation.Frame(n), options, alpha ? alpha->Frame(n) : nullptr, icons.back())) {
            error = MemoryError(fileName);
            return false;
        }
        // A missing delay counts as 20 ms. That gives nearbyint(20 / 16.7) = 1 jiffy, and 50 ms
        // gives 3.
        const int delay = Delay(n) > 0 ? Delay(n) : 20;
        rates.push_back(uint32_t(std::nearbyint(delay / kJiffy)));
    }
    // EncodeAni writes one rate per icon and no sequence chunk.
    return SaveWholeFile(fileName, EncodeAni(icons, rates), error);
}

bool TAnimationFileAccessorAni::WriteFile(const std::string& fileName, const TAnimation& animation,
                                          std::string& error, bool) {
    error.clear();
    return Save(fileName, animation, nullptr, error);
}

bool TAnimationFileAccessorAni::Write(const TAnimation& animation, const TAnimation* alpha, std::string& error) {
    error.clear();
    return Save(fileName_, animation, alpha, error);
}

} // namespace quillet
