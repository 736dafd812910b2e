// The registry of format accessors: one instance of every built-in accessor (and, later, of the
// plug-in formats), kept sorted by description; the filter strings of the open and save dialogs;
// lookup by type key; and content detection that names the accessor able to read a file. Each built-in
// format family keeps its codec and its accessors in files of its own and joins the registry through
// its one Register…Accessors function, named on one line of the family table in the .cpp.
#pragma once

#include "formats/accessor.h"

#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFileAccessorManager {
public:
    // Registers every built-in family, then sorts the lists and builds the filters once.
    TFileAccessorManager();
    ~TFileAccessorManager();
    TFileAccessorManager(const TFileAccessorManager&) = delete;
    TFileAccessorManager& operator=(const TFileAccessorManager&) = delete;

    // Format families and plug-in formats join the lists here; the lists are sorted again and the
    // filters rebuilt (once, after all built-in families, while the constructor runs).
    void AddImageAccessor(std::unique_ptr<TImageFileAccessor> accessor);
    void AddAnimationAccessor(std::unique_ptr<TAnimationFileAccessor> accessor);
    void AddTileMapAccessor(std::unique_ptr<TTileMapFileAccessor> accessor);
    void AddPaletteAccessor(std::unique_ptr<TPaletteFileAccessor> accessor);

    int GetImageAccessorCount() const { return int(images_.size()); }
    TImageFileAccessor* GetImageAccessor(int index) const;
    int GetAnimationAccessorCount() const { return int(animations_.size()); }
    TAnimationFileAccessor* GetAnimationAccessor(int index) const;
    int GetTileMapAccessorCount() const { return int(tileMaps_.size()); }
    TTileMapFileAccessor* GetTileMapAccessor(int index) const;
    int GetPaletteAccessorCount() const { return int(palettes_.size()); }
    TPaletteFileAccessor* GetPaletteAccessor(int index) const;

    // The first accessor whose key equals `typeKey` exactly and that can read / write when asked.
    TImageFileAccessor* FindImageAccessor(const std::string& typeKey, bool needRead, bool needWrite) const;
    TAnimationFileAccessor* FindAnimationAccessor(const std::string& typeKey, bool needRead,
                                                  bool needWrite) const;
    TTileMapFileAccessor* FindTileMapAccessor(const std::string& typeKey) const;
    TPaletteFileAccessor* FindPaletteAccessor(const std::string& typeKey) const;

    // The type key of the file judged by its content (and, for a few formats, its name); plug-ins are
    // asked when no built-in rule matches. An unreadable file gives false with "Error opening File!
    // [name]"; an unrecognised one true with an empty key and no error.
    bool DetectFileType(const std::string& fileName, bool imageMode, std::string& typeKey, std::string& error,
                        bool forceStrip = false) const;
    // Null with an empty error when the file is of no readable type; each caller shows its own message.
    TImageFileAccessor* FindImageAccessorForFile(const std::string& fileName, std::string& error) const;
    TAnimationFileAccessor* FindAnimationAccessorForFile(const std::string& fileName, bool forceStrip,
                                                         std::string& error) const;
    TPaletteFileAccessor* FindPaletteAccessorForFile(const std::string& fileName, std::string& error) const;

    // Dialog filters: "description|*.ext|" pairs. The open filters start with the fixed entries "All
    // Files|*.*" and "All supported Files|<every pattern>".
    const std::string& OpenImageFilter() const { return openImageFilter_; }
    const std::string& SaveImageFilter() const { return saveImageFilter_; }
    const std::string& OpenAnimationFilter() const { return openAnimationFilter_; }
    const std::string& SaveAnimationFilter() const { return saveAnimationFilter_; }
    const std::string& TileMapFilter() const { return tileMapFilter_; }
    const std::string& PaletteFilter() const { return paletteFilter_; }

    // The accessors behind the filters' per-format entries, in filter order.
    const std::vector<TImageFileAccessor*>& ReadableImages() const { return readableImages_; }
    const std::vector<TImageFileAccessor*>& WritableImages() const { return writableImages_; }
    const std::vector<TAnimationFileAccessor*>& ReadableAnimations() const { return readableAnimations_; }
    const std::vector<TAnimationFileAccessor*>& WritableAnimations() const { return writableAnimations_; }

    // Position of the key in one of the filter lists, −1 when absent (open dialogs add 3: the two fixed
    // entries come first and dialog filter indexes count from 1).
    static int IndexOfTypeKey(const std::vector<TImageFileAccessor*>& list, const std::string& typeKey);
    static int IndexOfTypeKey(const std::vector<TAnimationFileAccessor*>& list, const std::string& typeKey);

private:
    void SortAndBuildFilters();
    void Added();

    bool registeringBuiltIns_ = false;

    std::vector<std::unique_ptr<TImageFileAccessor>> images_;
    std::vector<TImageFileAccessor*> readableImages_;
    std::string openImageFilter_;
    std::vector<TImageFileAccessor*> writableImages_;
    std::string saveImageFilter_;
    std::vector<std::unique_ptr<TAnimationFileAccessor>> animations_;
    std::vector<TAnimationFileAccessor*> readableAnimations_;
    std::string openAnimationFilter_;
    std::vector<TAnimationFileAccessor*> writableAnimations_;
    std::string saveAnimationFilter_;
    std::vector<std::unique_ptr<TTileMapFileAccessor>> tileMaps_;
    std::string tileMapFilter_;
    std::vector<std::unique_ptr<TPaletteFileAccessor>> palettes_;
    std::string paletteFilter_;
};

// A "description|pattern|…" filter in the form of Qt's file dialogs: "description (pattern …);;…",
// the ';' between patterns turned into spaces.
std::string QtFilterFromPairs(const std::string& filter);

} // namespace quillet
