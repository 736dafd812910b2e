// The animation-strip accessors: a BMP ("sbmp") or PNG ("spng") picture holding every frame in a grid,
// with the layout file (".asd") beside it, and the registration of the strip family. Without a layout
// file the grid is asked for ("AnimStrip Settings"); a save asks for the rows when the project's strip
// rows do not divide the frames ("AnimStrip Layout"). Both questions go through format_dialogs.h. A save
// writes the picture, its alpha companion and the layout file as one set: a failure or a cancel keeps
// the previous files.
#pragma once

#include "formats/accessor.h"
#include "formats/strip_codec.h"

namespace quillet {

class TFileAccessorManager;
class TFrame;

class TAnimationFileAccessorStrip : public TAnimationFileAccessor {
public:
    bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                  TAnimation* alpha) override;
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    // Columns × rows frames of the image's size divided by them.
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    bool Write(const TAnimation& animation, const TAnimation* alpha, std::string& error) override;
    // An alpha channel inside the picture fills the alpha frames; otherwise as for every animation.
    bool Read(TAnimation& frames, TAnimation* alpha, std::string& error) override;
    void Reset() override;
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }
    bool CanMerge() const override { return true; }

    int Columns() const { return layout_.columns; }
    int Rows() const { return layout_.rows; }

protected:
    // The picture's size, bits per pixel and alpha, without its pixels.
    virtual bool ReadImageInfo(const std::string& fileName, int32_t& width, int32_t& height,
                               std::string& error) = 0;
    // The whole picture into `frame` (sized to it) and, when given, its alpha into `alpha`.
    virtual bool ReadImage(const std::string& fileName, TFrame& frame, TFrame* alpha, std::string& error) = 0;
    // Writes the strip of frames first … last laid out in the grid.
    virtual bool WriteImage(const std::string& fileName, const TAnimation& animation, int first, int last,
                            std::string& error) = 0;
    // The strip picture with the first frame's palette and every frame's indexes in its cell.
    bool BuildIndexedStrip(const TAnimation& animation, int first, int last, IndexedImage& strip) const;

    StripLayout layout_;

private:
    // The grid of a save: the project's strip rows, or the layout dialog's answer.
    bool ChooseLayout(int frames, int32_t frameWidth, const std::string& fileName, std::string& error);

    std::string infoFile_;
    bool layoutChosen_ = false; // Write settled the grid for its set of files
};

class TAnimationFileAccessorBmp : public TAnimationFileAccessorStrip {
public:
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "bmp"; }
    std::string GetTypeKey() const override { return "sbmp"; }
    void Reset() override;

protected:
    bool ReadImageInfo(const std::string& fileName, int32_t& width, int32_t& height, std::string& error) override;
    bool ReadImage(const std::string& fileName, TFrame& frame, TFrame* alpha, std::string& error) override;
    // One palette: an 8-bit bitmap; several: a true-colour one, each pixel through its own frame's palette.
    bool WriteImage(const std::string& fileName, const TAnimation& animation, int first, int last,
                    std::string& error) override;

private:
    TPaletteEntries palette_{};
};

class TAnimationFileAccessorPng : public TAnimationFileAccessorStrip {
public:
    std::string GetDescription() const override;
    std::string GetExtension() const override { return "png"; }
    std::string GetTypeKey() const override { return "spng"; }

protected:
    bool ReadImageInfo(const std::string& fileName, int32_t& width, int32_t& height, std::string& error) override;
    bool ReadImage(const std::string& fileName, TFrame& frame, TFrame* alpha, std::string& error) override;
    // Only one palette can be written: the indexed PNG of the strip.
    bool WriteImage(const std::string& fileName, const TAnimation& animation, int first, int last,
                    std::string& error) override;
};

void RegisterStripAccessors(TFileAccessorManager& registry);

} // namespace quillet
