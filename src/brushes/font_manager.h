// TFontManager: the bitmap fonts of the "fonts" folders (the install's read-only data folder and the
// user's data folder), read through the format registry. A scan skips alpha companions (".alpha."
// in the name) and ".txt" files, says "The file can not be used as bitmap font file: " + path for a
// file no image format claims and goes on, and skips unreadable files silently. The loaded flag is
// set once a scan found a usable font, so the folders are scanned once per run.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TBitmapFont;
class TFileAccessorManager;

class TFontManager {
public:
    explicit TFontManager(const TFileAccessorManager& registry);
    ~TFontManager();
    TFontManager(const TFontManager&) = delete;
    TFontManager& operator=(const TFontManager&) = delete;

    // Empties the list, then reads every file of the folders in name order (missing folders are skipped).
    void LoadFonts(const std::vector<std::string>& folders);
    const std::vector<std::unique_ptr<TBitmapFont>>& Fonts() const { return fonts_; }
    bool Loaded() const { return loaded_; }

private:
    const TFileAccessorManager& registry_;
    std::vector<std::unique_ptr<TBitmapFont>> fonts_;
    bool loaded_ = false;
};

} // namespace quillet
