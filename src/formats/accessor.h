// Format accessors: one object per file format that knows the format's name, extension and
// capabilities and moves pictures between files and the editor's frames, animations and palettes.
// Readers decode into their own scratch memory and copy what fits into the frames they are given, so
// a file may be read into frames of another size. Every save goes through a temporary file; alpha
// companions are handled so that a failed save leaves the file and its companion as they were.
#pragma once

#include "colour/reduce.h"
#include "model/image_data.h"
#include "model/palette_entry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

class TAnimation;
class TFrame;
class TProject;

// Settings shared by image and animation accessors for true-colour files.
struct TReductionSettings {
    TPaletteEntries targetPalette{};
    bool useTargetPalette = false;
    int colours = 256; // passed on to colour reduction (1..256; anything else counts as 256)
    TReductionOption option = TReductionOption::NearestColor;
};

class TImageFileAccessor {
public:
    TImageFileAccessor() = default;
    virtual ~TImageFileAccessor() = default;
    TImageFileAccessor(const TImageFileAccessor&) = delete;
    TImageFileAccessor& operator=(const TImageFileAccessor&) = delete;

    // Reads the pixels of the file into the frame (clipped to the frame's size) and gives it the
    // file's palette; formats with an alpha channel fill `alpha` when it is given.
    virtual bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) = 0;
    // Writes the frame; with `isAlpha` the frame is an alpha layer written as the companion file.
    virtual bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error,
                           bool isAlpha) = 0;
    // Width, height, bits per pixel, palette, transparent colour and has-alpha, without the pixels.
    virtual bool ReadInfo(const std::string& fileName, std::string& error) = 0;

    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& GetFileName() const { return fileName_; }
    // Back to the state of a new accessor; the save flags come from the project when one is set.
    virtual void Reset();
    void SetProject(TProject* project);
    TProject* Project() const { return project_; }
    bool ReadOwnInfo(std::string& error) { return ReadInfo(fileName_, error); }

    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    const TPaletteEntries& GetPalette() const { return palette_; }
    int GetBitsPerPixel() const { return bitsPerPixel_; }
    int32_t GetTransparentColor() const { return transparent_; }
    void SetTransparentColor(int32_t index) { transparent_ = index; }

    // The stored file into the frame; then, when an alpha frame is given and the companion exists,
    // the companion into the alpha frame.
    virtual bool Read(TFrame& frame, TFrame* alpha, std::string& error);
    // The frame to the stored file and, with an alpha frame, the alpha frame to the companion; without
    // one a stale companion is removed. A failure leaves both files as they were.
    virtual bool Write(const TFrame& frame, const TFrame* alpha, std::string& error);
    // True-colour formats write a true-colour picture as it is; the others refuse.
    virtual bool WriteTrueColorBitmap(const RgbaImage& bitmap, std::string& error);

    virtual std::string GetDescription() const = 0;
    virtual std::string GetExtension() const = 0;
    virtual std::string GetTypeKey() const = 0;
    virtual bool CanRead() const { return false; }
    virtual bool CanWrite() const { return false; }
    virtual bool IsTrueColor() const { return false; }
    virtual bool HasAlpha() const { return hasAlpha_ || AlphaFileExists(); }
    // Formats answering true are offered by the load-palette command.
    virtual bool CanProvidePalette() const { return false; }
    bool HasPaletteData() const;
    bool PaletteFileExists() const;

    // Plug-in formats join detection through this; built-in formats are found by their signatures.
    virtual bool IsPlugIn() const { return false; }
    virtual bool AcceptsFile(const std::string& fileName) { return false; }

    std::string GetAlphaFileName() const;
    bool AlphaFileExists() const;
    std::string GetPaletteFileName() const;
    // The ".pal" file beside the image (plain RGB); a failure is shown in an error box.
    bool ReadPaletteFile(TPaletteEntries& palette);
    bool WritePaletteFile(const TPaletteEntries& palette);

    TReductionSettings reduction;
    bool saveLeastColors = false;
    bool saveTrueColorWithPalette = false;

protected:
    // The reduction of a decoded true-colour picture into the frame: a readable ".pal" beside the
    // file becomes the target palette; the alpha of the picture goes into `alpha` when given.
    bool ReduceInto(const std::string& fileName, const RgbaImage& picture, TFrame& frame, TFrame* alpha,
                    std::string& error);

    std::string fileName_;
    TPaletteEntries palette_{};
    int32_t width_ = 0;
    int32_t height_ = 0;
    int bitsPerPixel_ = 8;
    int32_t transparent_ = -1;
    bool hasAlpha_ = false;
    TProject* project_ = nullptr;
};

class TAnimationFileAccessor {
public:
    TAnimationFileAccessor() = default;
    virtual ~TAnimationFileAccessor() = default;
    TAnimationFileAccessor(const TAnimationFileAccessor&) = delete;
    TAnimationFileAccessor& operator=(const TAnimationFileAccessor&) = delete;

    // Reads into frames offset + 1 … offset + count of `frames` (slot 0 is the spare frame), placing
    // the pixels at the region's top-left corner and dropping what falls outside the frames.
    virtual bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                          TAnimation* alpha) = 0;
    // Writes frames offset + 1 … offset + count, each cut to the region.
    virtual bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                           bool isAlpha) = 0;
    virtual bool ReadInfo(const std::string& fileName, std::string& error) = 0;

    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& GetFileName() const { return fileName_; }
    virtual void Reset();
    // Stores the project and copies its save flags; frame times then come from and go to it.
    void SetProject(TProject* project);
    TProject* Project() const { return project_; }
    bool ReadOwnInfo(std::string& error) { return ReadInfo(fileName_, error); }

    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int GetBitsPerPixel() const { return bitsPerPixel_; }
    int GetFrameCount() const { return frameCount_; }
    int32_t GetTransparentColor() const { return transparent_; }

    // The stored file; without error and with alpha frames the companion, or fully opaque alpha
    // frames over the range when there is none.
    virtual bool Read(TAnimation& frames, TAnimation* alpha, std::string& error);
    // As for images: a failure leaves the file and its companion as they were.
    virtual bool Write(const TAnimation& animation, const TAnimation* alpha, std::string& error);

    virtual std::string GetDescription() const = 0;
    virtual std::string GetExtension() const = 0;
    virtual std::string GetTypeKey() const = 0;
    virtual bool CanRead() const { return false; }
    virtual bool CanWrite() const { return false; }
    virtual bool CanMerge() const { return false; }
    virtual bool IsRegionFormat() const { return false; }
    virtual bool HasAlpha() const { return hasAlpha_ || AlphaFileExists(); }

    virtual bool IsPlugIn() const { return false; }
    virtual bool AcceptsFile(const std::string& fileName) { return false; }

    std::string GetAlphaFileName() const;
    bool AlphaFileExists() const;

    // Frame range: indexes offset + 1 … offset + count (count 0: all; offset −1 takes in the spare frame).
    int32_t frameOffset = 0;
    int32_t count = 0;
    // The rectangle written of each frame and the place read pixels land; a width or height of 0 means
    // the whole frame and is filled in on the first write.
    int32_t regionTop = 0;
    int32_t regionLeft = 0;
    int32_t regionWidth = 0;
    int32_t regionHeight = 0;
    TReductionSettings reduction;
    bool saveLeastColors = false;
    bool saveTrueColorWithPalette = false;

protected:
    // The first and last index of the range for an animation of `available` frames; false with an
    // error text when the range does not lie inside it.
    bool ResolveRange(const TAnimation& animation, int available, int& first, int& last,
                      std::string& error) const;
    // Frame time of slot n (the project's, 0 without one) and storing one.
    uint16_t Delay(int n) const;
    void StoreDelay(int n, uint16_t delay);

    std::string fileName_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int bitsPerPixel_ = 8;
    int32_t transparent_ = -1;
    bool hasAlpha_ = false;
    int frameCount_ = 0;
    TProject* project_ = nullptr;
};

class TPaletteFileAccessor {
public:
    virtual ~TPaletteFileAccessor() = default;
    virtual std::string GetExtension() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual std::string GetTypeKey() const = 0;
    // Both return success and, as the image and animation accessors do, put a failure's message into
    // `error` (empty after success). A failed read leaves the palette as it was.
    virtual bool ReadPalette(const std::string& fileName, TPaletteEntries& palette, std::string& error) = 0;
    virtual bool WritePalette(const std::string& fileName, const TPaletteEntries& palette,
                              std::string& error) = 0;
};

// Tile-map formats: their reading and writing operations live with the tile-map engine.
class TTileMapFileAccessor {
public:
    virtual ~TTileMapFileAccessor() = default;
    virtual std::string GetExtension() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual std::string GetTypeKey() const = 0;
};

// Copies `source` into the frame with its top-left corner at (left, top); what falls outside the
// frame is dropped. The frame takes the source's palette (entries beyond the ones it defines black).
void CopyClipped(const IndexedImage& source, TFrame& frame, int32_t left = 0, int32_t top = 0,
                 bool withPalette = true);
// The frame's pixels and palette as a plain picture; false when memory is refused.
bool FrameToImage(const TFrame& frame, IndexedImage& image);
// Alpha levels of an alpha frame (the red component of each pixel's palette entry), one byte per pixel
// of a width × height plane; pixels outside the alpha frame are opaque. Empty when memory is refused.
std::vector<uint8_t> AlphaLevels(const TFrame& alpha, int32_t width, int32_t height);

} // namespace quillet
