/*
 * Builds the registry of format accessors. The constructor calls each built-in family's register
 * function, and those functions hand accessors to the Add methods. While registeringBuiltIns_ is
 * set, Added skips sorting, so one SortAndBuildFilters call at the end sorts the four owning lists
 * by description. That same call rebuilds the readable and writable pointer lists and the filter
 * strings from the sorted order. Each later non-null addition sorts and rebuilds again. Lookups
 * scan the sorted lists for an exact type key, and DetectFileType falls back to plug-in accessors
 * when content detection finds no key.
 */
#include "formats/file_accessor_manager.h"

#include "base/texts.h"
#include "formats/avi_accessor.h"
#include "formats/bmf_accessor.h"
#include "formats/bmp_accessor.h"
#include "formats/cel_accessor.h"
#include "formats/cut_accessor.h"
#include "formats/detect.h"
#include "formats/flc_accessor.h"
#include "formats/gif_accessor.h"
#include "formats/ico_accessor.h"
#include "formats/iff_accessor.h"
#include "formats/jpeg_accessor.h"
#include "formats/palette_accessor.h"
#include "formats/pcx_accessor.h"
#include "formats/plugin_accessor.h"
#include "formats/png_accessor.h"
#include "formats/tga_accessor.h"
#include "formats/strip_accessor.h"
#include "formats/spr_accessor.h"

#include <utility>

namespace quillet {

namespace {

// The built-in format families, one line each, in creation order (the lists are sorted by description
// afterwards, so the order only matters between equal descriptions).
void (*const kBuiltInFamilies[])(TFileAccessorManager&) = {
    RegisterPcxAccessors, RegisterPngAccessors, RegisterIffAccessors, RegisterJpegAccessors,
    RegisterBmpAccessors, RegisterFlcAccessors, RegisterGifAccessors, RegisterPaletteAccessors,
    RegisterTgaAccessors,
    RegisterIcoAccessors,
    RegisterCutAccessors,
    RegisterCelAccessors,
    RegisterAviAccessors,
    RegisterStripAccessors,
    RegisterPlugInAccessors,
    RegisterSprAccessors,
    RegisterBmfAccessors,
};

// For each position, every later entry whose description compares below it (by character codes) is
// exchanged with it; the order of equal descriptions is the order this produces.
template <class T> void SortByDescription(std::vector<std::unique_ptr<T>>& list) {
    // A swap sort that is not stable: for B1, B2, A (B1 and B2 equal), i=0 swaps A with B1, giving
    // A, B2, B1, and nothing moves afterwards, so the equal descriptions come out reversed.
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j]->GetDescription() < list[i]->GetDescription()) std::swap(list[i], list[j]);
}

template <class T> std::string Entry(const T& accessor) {
    // Description "PNG" with extension "png" gives "PNG|*.png|"; the trailing bar lets pairs be
    // concatenated with nothing in between.
    return accessor.GetDescription() + "|*." + accessor.GetExtension() + "|";
}

// Fills `readable` and `writable` and builds the two filters of one list.
template <class T>
void BuildFilters(const std::vector<std::unique_ptr<T>>& list, std::vector<T*>& readable, std::string& open,
                  std::vector<T*>& writable, std::string& save) {
    // The pointer lists are rebuilt from scratch each time; they hold non-owning pointers to the
    // objects owned by `list`, and the sort moves only the unique_ptrs, not the objects.
    readable.clear();
    writable.clear();
    // `entries` gathers the readable formats' pairs, and `combined` gathers their patterns for the
    // all-supported entry.
    std::string entries, combined;
    save.clear();
    for (const auto& accessor : list) {
        if (accessor->CanRead()) {
            readable.push_back(accessor.get());
            entries += Entry(*accessor);
            // The ';' goes only between patterns, so two readable formats give "*.pcx;*.png" with
            // no leading or trailing separator.
            if (!combined.empty()) combined += ";";
            combined += "*." + accessor->GetExtension();
        }
        if (accessor->CanWrite()) {
            writable.push_back(accessor.get());
            // The save filter holds only per-format pairs, with nothing in front, so its entry
            // positions match `writable`.
            save += Entry(*accessor);
        }
    }
    // The text-table prefix is joined to the combined patterns by '|', and the per-format pairs
    // follow in `readable` order; with no readable accessor, `combined` is empty and that pattern
    // field stays empty.
    open = Text("STRING_CONST.102a") + "|" + combined + "|" + entries;
}

template <class T> std::string AllEntries(const std::vector<std::unique_ptr<T>>& list) {
    // Tile-map and palette filters list every accessor, whatever CanRead and CanWrite return, and
    // have no leading entries.
    std::string entries;
    for (const auto& accessor : list)
        entries += Entry(*accessor);
    return entries;
}

template <class T> T* At(const std::vector<std::unique_ptr<T>>& list, int index) {
    // A negative or too large index gives null; indexes follow the sorted order, which can shift
    // after a later addition.
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].get() : nullptr;
}

template <class T>
T* Find(const std::vector<std::unique_ptr<T>>& list, const std::string& key, bool needRead, bool needWrite) {
    // The first match in sorted order wins; an accessor with the key but without the requested
    // capability is skipped, and the scan goes on to later accessors with the same key.
    for (const auto& accessor : list)
        if (accessor->GetTypeKey() == key && (!needRead || accessor->CanRead()) &&
            (!needWrite || accessor->CanWrite()))
            return accessor.get();
    return nullptr;
}

// Tile-map and palette lookups make no capability test.
template <class T> T* FindByKey(const std::vector<std::unique_ptr<T>>& list, const std::string& key) {
    for (const auto& accessor : list)
        if (accessor->GetTypeKey() == key) return accessor.get();
    return nullptr;
}

// The position is within the given filtered pointer list, not within the owning list.
template <class T> int IndexOf(const std::vector<T*>& list, const std::string& key) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->GetTypeKey() == key) return int(i);
    return -1;
}

} // namespace

TFileAccessorManager::TFileAccessorManager() {
    // With the flag set, Added does not sort, so the built-in registrations cost one sort instead
    // of one per accessor.
    registeringBuiltIns_ = true;
    for (auto registerFamily : kBuiltInFamilies)
        registerFamily(*this);
    registeringBuiltIns_ = false;
    // This runs even when no family registered anything, so every constructed manager has its
    // filter strings built.
    SortAndBuildFilters();
}

TFileAccessorManager::~TFileAccessorManager() = default;

void TFileAccessorManager::Added() {
    // After construction, every addition re-sorts all four lists, so indexes taken before the call
    // may point at other accessors afterwards.
    if (!registeringBuiltIns_) SortAndBuildFilters();
}

void TFileAccessorManager::AddImageAccessor(std::unique_ptr<TImageFileAccessor> accessor) {
    // A null accessor is ignored and nothing is rebuilt.
    if (!accessor) return;
    images_.push_back(std::move(accessor));
    Added();
}

void TFileAccessorManager::AddAnimationAccessor(std::unique_ptr<TAnimationFileAccessor> accessor) {
    if (!accessor) return;
    animations_.push_back(std::move(accessor));
    Added();
}

void TFileAccessorManager::AddTileMapAccessor(std::unique_ptr<TTileMapFileAccessor> accessor) {
    if (!accessor) return;
    tileMaps_.push_back(std::move(accessor));
    Added();
}

void TFileAccessorManager::AddPaletteAccessor(std::unique_ptr<TPaletteFileAccessor> accessor) {
    if (!accessor) return;
    palettes_.push_back(std::move(accessor));
    Added();
}

void TFileAccessorManager::SortAndBuildFilters() {
    SortByDescription(images_);
    SortByDescription(animations_);
    SortByDescription(tileMaps_);
    SortByDescription(palettes_);
    // Only images and animations get readable and writable lists and separate open and save
    // filters.
    BuildFilters(images_, readableImages_, openImageFilter_, writableImages_, saveImageFilter_);
    BuildFilters(animations_, readableAnimations_, openAnimationFilter_, writableAnimations_,
                 saveAnimationFilter_);
    tileMapFilter_ = AllEntries(tileMaps_);
    paletteFilter_ = AllEntries(palettes_);
}

TImageFileAccessor* TFileAccessorManager::GetImageAccessor(int index) const {
    return At(images_, index);
}
TAnimationFileAccessor* TFileAccessorManager::GetAnimationAccessor(int index) const {
    return At(animations_, index);
}
TTileMapFileAccessor* TFileAccessorManager::GetTileMapAccessor(int index) const {
    return At(tileMaps_, index);
}
TPaletteFileAccessor* TFileAccessorManager::GetPaletteAccessor(int index) const {
    return At(palettes_, index);
}

TImageFileAccessor* TFileAccessorManager::FindImageAccessor(const std::string& typeKey, bool needRead,
                                                            bool needWrite) const {
    return Find(images_, typeKey, needRead, needWrite);
}

TAnimationFileAccessor* TFileAccessorManager::FindAnimationAccessor(const std::string& typeKey, bool needRead,
                                                                    bool needWrite) const {
    return Find(animations_, typeKey, needRead, needWrite);
}

TTileMapFileAccessor* TFileAccessorManager::FindTileMapAccessor(const std::string& typeKey) const {
    return FindByKey(tileMaps_, typeKey);
}

TPaletteFileAccessor* TFileAccessorManager::FindPaletteAccessor(const std::string& typeKey) const {
    return FindByKey(palettes_, typeKey);
}

bool TFileAccessorManager::DetectFileType(const std::string& fileName, bool imageMode, std::string& typeKey,
                                          std::string& error, bool forceStrip) const {
    // The built-in detector decides first: its false, for an unreadable file, is passed on, and a
    // non-empty key ends the search without asking any plug-in.
    if (!quillet::DetectFileType(fileName, imageMode, typeKey, error, forceStrip)) return false;
    if (!typeKey.empty()) return true;
    // Plug-in formats: animation ones first, then image ones, each in list order.
    for (const auto& accessor : animations_)
        if (accessor->IsPlugIn() && accessor->AcceptsFile(fileName)) {
            typeKey = accessor->GetTypeKey();
            return true;
        }
    // Image plug-ins are asked only when no animation plug-in accepts the file, even in image
    // mode.
    for (const auto& accessor : images_)
        if (accessor->IsPlugIn() && accessor->AcceptsFile(fileName)) {
            typeKey = accessor->GetTypeKey();
            return true;
        }
    // When no plug-in accepts, the result is true with the key left empty.
    return true;
}

TImageFileAccessor* TFileAccessorManager::FindImageAccessorForFile(const std::string& fileName,
                                                                   std::string& error) const {
    std::string key;
    if (!DetectFileType(fileName, true, key, error)) return nullptr;
    // Null comes either from detection failing, with `error` set, or from the key having no
    // readable image accessor.
    return FindImageAccessor(key, true, false);
}

TAnimationFileAccessor* TFileAccessorManager::FindAnimationAccessorForFile(const std::string& fileName,
                                                                           bool forceStrip,
                                                                           std::string& error) const {
    std::string key;
    if (!DetectFileType(fileName, false, key, error, forceStrip)) return nullptr;
    // Only this path passes `forceStrip`; the image and palette paths use its default of false.
    return FindAnimationAccessor(key, true, false);
}

TPaletteFileAccessor* TFileAccessorManager::FindPaletteAccessorForFile(const std::string& fileName,
                                                                       std::string& error) const {
    std::string key;
    if (!DetectFileType(fileName, true, key, error)) return nullptr;
    // Detection runs in image mode, and the palette lookup makes no read-capability test.
    return FindPaletteAccessor(key);
}

int TFileAccessorManager::IndexOfTypeKey(const std::vector<TImageFileAccessor*>& list,
                                         const std::string& key) {
    return IndexOf(list, key);
}

int TFileAccessorManager::IndexOfTypeKey(const std::vector<TAnimationFileAccessor*>& list,
                                         const std::string& key) {
    return IndexOf(list, key);
}

std::string QtFilterFromPairs(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at every '|': "A|*.a|B|*.b|" gives four parts, because the final bar sets `start` to
    // the size and ends the loop without adding an empty part.
    while (start < filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::string out;
    // Parts are taken in pairs, and an odd last part (a description without a pattern) is dropped;
    // "A|*.a;*.b|" becomes "A (*.a *.b)", and pairs are joined with ";;".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        if (!out.empty()) out += ";;";
        out += parts[i] + " (" + patterns + ")";
    }
    return out;
}

} // namespace quillet
