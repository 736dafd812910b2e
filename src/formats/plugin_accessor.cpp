/*
 * Loads shared-library format plug-ins and exposes each one as an image or animation accessor.
 * TGraphicsFileIoPlugin opens a library and binds its entry points, and its Initialize call
 * reports whether the plug-in handles animations. LoadFormatPlugIns uses that flag to wrap the
 * plug-in in TImageFileIoPlugin or TAnimationFileIoPlugin. Both adapters name the file with
 * setFilename, then read through loadBasicData and loadNextImage or write through beginWrite and
 * writeNextImage, each sequence closed by finishProcessing. Writing goes to a temporary file that
 * replaces the target only after the plug-in succeeds.
 */
#include "formats/plugin_accessor.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/accessor_tools.h"
#include "formats/file.h"
#include "formats/file_accessor_manager.h"
#include "formats/limits.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#ifndef QUILLET_DATA_DIR
// Empty when the build sets no install directory; DefaultPlugInFolders then adds no install
// folder.
#define QUILLET_DATA_DIR ""
#endif

namespace quillet {

namespace {

// Callback handed to plug-ins; values below 0 become 0 and values above 100 become 100.
void ProgressFromPlugIn(int32_t percent) {
    services().progress->SetPercent(percent <= 0 ? 0 : std::min(percent, 100));
}

// Resolves one exported symbol into the typed function pointer; returns false when the library
// lacks it.
template <class Fn> bool Bind(void* handle, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    return fn != nullptr;
}

// The plug-in's message after a getter, shown in an error box.
void ShowPlugInError(const TGraphicsFileIoPlugin& plugin) {
    const std::string message = plugin.ErrorMessage();
    if (!message.empty()) ShowError(message);
}

// Buffers of the size the plug-in reported, checked before anything is handed to it.
struct PlugInBuffers {
    // pixels and alphaPixels hold one index per pixel. palette takes 256 RGB triples and
    // alphaTable 256 levels, both zeroed so that entries the plug-in leaves out read as 0.
    std::vector<uint8_t> pixels, alphaPixels;
    uint8_t palette[768] = {};
    uint8_t alphaTable[256] = {};

    // Checks the reported size before allocating. For example, 100 by 50 with alpha asks
    // MayAllocate for 10000 bytes. A failed allocation becomes the memory error instead of
    // escaping.
    bool Allocate(int32_t width, int32_t height, bool alpha, const std::string& fileName, std::string& error) {
        if (width < 1 || height < 1 || PictureTooLarge(width, height)) {
            error = TooLargeError(width, height, fileName);
            return false;
        }
        const uint64_t area = uint64_t(width) * uint64_t(height);
        if (!MayAllocate(area * (alpha ? 2 : 1))) {
            error = MemoryError(fileName);
            return false;
        }
        try {
            pixels.assign(area, 0);
            alphaPixels.assign(alpha ? area : 0, 0);
        } catch (const std::bad_alloc&) {
            error = MemoryError(fileName);
            return false;
        }
        return true;
    }
};

// Takes the caller's pixel vector by move. With a null rgb, the palette stays as IndexedImage
// gives it.
IndexedImage Picture(int32_t width, int32_t height, std::vector<uint8_t>& pixels, const uint8_t* rgb) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    if (rgb)
        for (int i = 0; i < 256; ++i)
            image.palette[size_t(i)] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 0};
    image.colours = 256;
    return image;
}

// The alpha frame: the levels' grey palette and the alpha indexes.
void PlaceAlpha(int32_t width, int32_t height, std::vector<uint8_t>& pixels, const uint8_t* table, TFrame& alpha,
                int32_t left, int32_t top) {
    // Index i of the alpha picture shows as grey level table[i].
    IndexedImage image = Picture(width, height, pixels, nullptr);
    for (int i = 0; i < 256; ++i)
        image.palette[size_t(i)] = {table[i], table[i], table[i], 0};
    CopyClipped(image, alpha, left, top);
}

// rgb must hold 768 bytes; entries are written as red, green, blue triples.
void FrameRgb(const TFrame& frame, uint8_t* rgb) {
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = frame.Palette()[size_t(i)];
        rgb[i * 3] = e.red;
        rgb[i * 3 + 1] = e.green;
        rgb[i * 3 + 2] = e.blue;
    }
}

// An alpha frame for the plug-in: its indexes and the red component of each palette entry as levels.
void AlphaTable(const TFrame& alpha, uint8_t* table) {
    for (int i = 0; i < 256; ++i)
        table[i] = alpha.Palette()[size_t(i)].red;
}

// The plug-in writes under a private name beside the target, renamed over it only after success.
bool WriteThroughTemporary(const std::string& fileName, const std::function<bool(const std::string&)>& write,
                           std::string& error) {
    // The resolved target is both the name checked for write protection and the file replaced at
    // the end.
    const std::string target = ResolveSaveTarget(fileName);
    if (IsWriteProtected(target)) {
        error = Text("STRING_CONST.001A") + " [" + fileName + "]";
        return false;
    }
    int fd = -1;
    // fd stays open while the plug-in writes to the temporary by name, and is closed only after
    // the rename or unlink.
    const std::string temporary = ReserveTemporaryBeside(target, fd);
    if (temporary.empty()) {
        error = Text("STRING_CONST.001A") + " [" + fileName + "]";
        return false;
    }
    const bool ok = write(temporary);
    bool placed = false;
    if (ok) {
        struct stat st {};
        // Copies the permission bits of an existing target so the replacement keeps them; a new
        // target keeps the temporary's mode.
        if (::stat(target.c_str(), &st) == 0) ::chmod(temporary.c_str(), st.st_mode & 07777);
        // rename replaces the target in one step, so the target is either the old file or the
        // complete new one.
        placed = ::rename(temporary.c_str(), target.c_str()) == 0;
    }
    // Any failure removes the temporary and leaves the target as it was.
    if (!placed) ::unlink(temporary.c_str());
    ::close(fd);
    // A failed plug-in keeps its own message; only a failed rename gets the saving message here.
    if (ok && !placed) error = Text("STRING_CONST.001F") + " [" + fileName + "]";
    return placed;
}

// A function-local static, so the list exists the first time any caller reaches it.
std::vector<std::string>& Folders() {
    static std::vector<std::string> folders;
    return folders;
}

} // namespace

// ---- the library --------------------------------------------------------------------------------

TGraphicsFileIoPlugin::~TGraphicsFileIoPlugin() {
    // Closing the library ends every bound function pointer; the owning adapter keeps this object
    // for its whole life.
    if (handle_) dlclose(handle_);
}

std::unique_ptr<TGraphicsFileIoPlugin> TGraphicsFileIoPlugin::Load(const std::string& fileName, std::string& error) {
    // RTLD_NOW resolves all of the library's references at once, so missing dependencies fail here
    // rather than on a later call. RTLD_LOCAL keeps its symbols out of lookups made for other
    // libraries.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = Text("STRING_CONST.plugin.error.load");
        return nullptr;
    }
    std::unique_ptr<TGraphicsFileIoPlugin> plugin(new TGraphicsFileIoPlugin);
    // handle_ is set before binding, so an incomplete library is closed by the destructor when
    // plugin is dropped on the failure path.
    plugin->handle_ = handle;
    plugin->fileName_ = fileName;
    TGraphicsFileIoPlugin& p = *plugin;
    // All 22 entry points are required, and the chain stops at the first missing one.
    const bool complete =
        Bind(handle, "initialize", p.initialize) && Bind(handle, "setProgressCallback", p.setProgressCallback) &&
        Bind(handle, "getErrorMessage", p.getErrorMessage) && Bind(handle, "getFileTypeId", p.getFileTypeId) &&
        Bind(handle, "isReadSupported", p.isReadSupported) && Bind(handle, "isWriteSupported", p.isWriteSupported) &&
        Bind(handle, "getFileBoxDescription", p.getFileBoxDescription) &&
        Bind(handle, "getFileExtension", p.getFileExtension) && Bind(handle, "setFilename", p.setFilename) &&
        Bind(handle, "canHandle", p.canHandle) && Bind(handle, "loadBasicData", p.loadBasicData) &&
        Bind(handle, "getWidth", p.getWidth) && Bind(handle, "getHeight", p.getHeight) &&
        Bind(handle, "getImageCount", p.getImageCount) && Bind(handle, "canExtractPalette", p.canExtractPalette) &&
        Bind(handle, "getRgbPalette", p.getRgbPalette) && Bind(handle, "getTransparentColor", p.getTransparentColor) &&
        Bind(handle, "isAlphaEnabled", p.isAlphaEnabled) && Bind(handle, "loadNextImage", p.loadNextImage) &&
        Bind(handle, "beginWrite", p.beginWrite) && Bind(handle, "writeNextImage", p.writeNextImage) &&
        Bind(handle, "finishProcessing", p.finishProcessing);
    if (!complete) {
        error = Text("STRING_CONST.plugin.error.invalid");
        return nullptr;
    }
    return plugin;
}

bool TGraphicsFileIoPlugin::Initialize(const std::string& language, bool& isAnimation) {
    // Progress reports from the plug-in go to the shared progress service from now on.
    setProgressCallback(&ProgressFromPlugIn);
    // Starts at 65535 so that a plug-in which never writes its version fails the check below.
    uint16_t version = 65535;
    qpl_bool animation = 0;
    if (!initialize(language.c_str(), &version, &animation)) return false;
    isAnimation = animation != 0;
    // Only interface versions 0 and 1 are accepted. isAnimation is already set even when this
    // returns false.
    return version <= 1;
}

// ---- image adapter ------------------------------------------------------------------------------

TImageFileIoPlugin::TImageFileIoPlugin(std::unique_ptr<TGraphicsFileIoPlugin> plugin) : plugin_(std::move(plugin)) {}

// Each getter asks the plug-in, shows any error message it left, and returns the value either way.
#define QUILLET_PLUGIN_GETTER(Class, Name, Type, call)                                                          \
    Type Class::Name() const {                                                                                   \
        Type value = call;                                                                                       \
        ShowPlugInError(*plugin_);                                                                               \
        return value;                                                                                            \
    }

QUILLET_PLUGIN_GETTER(TImageFileIoPlugin, GetDescription, std::string,
                      TGraphicsFileIoPlugin::Str(plugin_->getFileBoxDescription()))
QUILLET_PLUGIN_GETTER(TImageFileIoPlugin, GetExtension, std::string,
                      TGraphicsFileIoPlugin::Str(plugin_->getFileExtension()))
QUILLET_PLUGIN_GETTER(TImageFileIoPlugin, GetTypeKey, std::string, TGraphicsFileIoPlugin::Str(plugin_->getFileTypeId()))
QUILLET_PLUGIN_GETTER(TImageFileIoPlugin, CanRead, bool, plugin_->isReadSupported() != 0)
QUILLET_PLUGIN_GETTER(TImageFileIoPlugin, CanWrite, bool, plugin_->isWriteSupported() != 0)
QUILLET_PLUGIN_GETTER(TImageFileIoPlugin, HasAlpha, bool, plugin_->isAlphaEnabled() != 0)
QUILLET_PLUGIN_GETTER(TImageFileIoPlugin, CanProvidePalette, bool, plugin_->canExtractPalette() != 0)
QUILLET_PLUGIN_GETTER(TAnimationFileIoPlugin, GetDescription, std::string,
                      TGraphicsFileIoPlugin::Str(plugin_->getFileBoxDescription()))
QUILLET_PLUGIN_GETTER(TAnimationFileIoPlugin, GetExtension, std::string,
                      TGraphicsFileIoPlugin::Str(plugin_->getFileExtension()))
QUILLET_PLUGIN_GETTER(TAnimationFileIoPlugin, GetTypeKey, std::string,
                      TGraphicsFileIoPlugin::Str(plugin_->getFileTypeId()))
QUILLET_PLUGIN_GETTER(TAnimationFileIoPlugin, CanRead, bool, plugin_->isReadSupported() != 0)
QUILLET_PLUGIN_GETTER(TAnimationFileIoPlugin, CanWrite, bool, plugin_->isWriteSupported() != 0)
QUILLET_PLUGIN_GETTER(TAnimationFileIoPlugin, HasAlpha, bool, plugin_->isAlphaEnabled() != 0)

#undef QUILLET_PLUGIN_GETTER

bool TImageFileIoPlugin::AcceptsFile(const std::string& fileName) {
    // The name must be set first, because canHandle judges the file last named.
    plugin_->setFilename(fileName.c_str());
    return plugin_->canHandle() != 0;
}

bool TImageFileIoPlugin::ReadInfo(const std::string& fileName, std::string& error) {
    error.clear();
    plugin_->setFilename(fileName.c_str());
    if (!plugin_->loadBasicData()) {
        // The plug-in's message with the file name, or the generic loading message when the
        // plug-in gave none.
        error = NamedError(plugin_->ErrorMessage(), fileName);
        if (error.empty()) error = Text("STRING_CONST.0037") + " [" + fileName + "]";
        return false;
    }
    width_ = plugin_->getWidth();
    height_ = plugin_->getHeight();
    transparent_ = plugin_->getTransparentColor();
    hasAlpha_ = plugin_->isAlphaEnabled() != 0;
    bitsPerPixel_ = 8;
    // Cleared first so that a plug-in returning no palette keeps none of an earlier file's
    // entries.
    palette_ = {};
    if (const uint8_t* rgb = plugin_->getRgbPalette())
        for (int i = 0; i < 256; ++i)
            palette_[size_t(i)] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 0};
    // The size is checked after storing, so a rejected file still leaves its reported size in
    // width_ and height_.
    if (width_ < 1 || height_ < 1 || PictureTooLarge(width_, height_)) {
        error = TooLargeError(width_, height_, fileName);
        return false;
    }
    return true;
}

bool TImageFileIoPlugin::ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) {
    // ReadInfo runs again so the plug-in has loaded this file's basic data before loadNextImage.
    if (!ReadInfo(fileName, error)) return false;
    PlugInBuffers buffers;
    if (!buffers.Allocate(width_, height_, alpha != nullptr, fileName, error)) return false;
    uint16_t delay = 0;
    // Alpha buffers are passed only when the caller wants an alpha frame; otherwise null is
    // passed.
    const bool ok = plugin_->loadNextImage(buffers.pixels.data(), buffers.palette,
                                           alpha ? buffers.alphaPixels.data() : nullptr,
                                           alpha ? buffers.alphaTable : nullptr, &delay) != 0;
    // The message is taken before finishProcessing, which runs on success and failure alike.
    if (!ok) error = NamedError(plugin_->ErrorMessage(), fileName);
    plugin_->finishProcessing();
    if (!ok) {
        if (error.empty()) error = Text("STRING_CONST.0037") + " [" + fileName + "]";
        return false;
    }
    // The buffers' pixels are moved into the picture, and the alpha frame is placed at the origin.
    CopyClipped(Picture(width_, height_, buffers.pixels, buffers.palette), frame);
    if (alpha) PlaceAlpha(width_, height_, buffers.alphaPixels, buffers.alphaTable, *alpha, 0, 0);
    return true;
}

bool TImageFileIoPlugin::Read(TFrame& frame, TFrame* alpha, std::string& error) {
    error.clear();
    // Reads the file name kept in fileName_ rather than one passed in.
    return ReadFile(fileName_, frame, error, alpha);
}

bool TImageFileIoPlugin::WriteFile(const std::string& fileName, const TFrame& frame, std::string& error, bool) {
    // fileName_ is swapped for the call and restored, so Write targets fileName without changing
    // the stored name. No alpha is written this way.
    const std::string kept = fileName_;
    fileName_ = fileName;
    const bool ok = Write(frame, nullptr, error);
    fileName_ = kept;
    return ok;
}

bool TImageFileIoPlugin::Write(const TFrame& frame, const TFrame* alpha, std::string& error) {
    error.clear();
    return WriteThroughTemporary(
        fileName_,
        [&](const std::string& name) {
            plugin_->setFilename(name.c_str());
            // table stays zero when there is no alpha frame; FrameRgb fills rgb completely.
            uint8_t rgb[768], table[256] = {};
            FrameRgb(frame, rgb);
            std::vector<uint8_t> levels;
            if (alpha) {
                AlphaTable(*alpha, table);
                // levels has the colour frame's size. For example, a 100 by 50 frame with an 80 by
                // 60 alpha frame copies 80 bytes of each of 50 rows and leaves the rest 0.
                levels.assign(size_t(frame.PixelCount()), 0);
                const int32_t w = std::min(frame.Width(), alpha->Width()), h = std::min(frame.Height(), alpha->Height());
                for (int32_t y = 0; y < h; ++y)
                    std::copy_n(alpha->Row(y), w, levels.data() + int64_t(y) * frame.Width());
            }
            // One image is announced and then written; writeNextImage runs only if beginWrite
            // succeeded.
            bool ok = plugin_->beginWrite(frame.Width(), frame.Height(), transparent_, alpha != nullptr, 1) &&
                      plugin_->writeNextImage(frame.Pixels(), rgb, alpha ? levels.data() : nullptr,
                                              alpha ? table : nullptr, 0);
            // Errors name the target file, not the temporary the plug-in writes.
            if (!ok) error = NamedError(plugin_->ErrorMessage(), fileName_);
            plugin_->finishProcessing();
            if (!ok && error.empty()) error = Text("STRING_CONST.001F") + " [" + fileName_ + "]";
            return ok;
        },
        error);
}

// ---- animation adapter --------------------------------------------------------------------------

TAnimationFileIoPlugin::TAnimationFileIoPlugin(std::unique_ptr<TGraphicsFileIoPlugin> plugin)
    : plugin_(std::move(plugin)) {}

bool TAnimationFileIoPlugin::AcceptsFile(const std::string& fileName) {
    plugin_->setFilename(fileName.c_str());
    return plugin_->canHandle() != 0;
}

bool TAnimationFileIoPlugin::ReadInfo(const std::string& fileName, std::string& error) {
    error.clear();
    plugin_->setFilename(fileName.c_str());
    if (!plugin_->loadBasicData()) {
        error = NamedError(plugin_->ErrorMessage(), fileName);
        if (error.empty()) error = Text("STRING_CONST.0037") + " [" + fileName + "]";
        return false;
    }
    width_ = plugin_->getWidth();
    height_ = plugin_->getHeight();
    transparent_ = plugin_->getTransparentColor();
    hasAlpha_ = plugin_->isAlphaEnabled() != 0;
    // The count is clamped to 0..9999, so a negative count reads no frames.
    frameCount_ = std::clamp(plugin_->getImageCount(), 0, 9999);
    bitsPerPixel_ = 8;
    if (width_ < 1 || height_ < 1 || PictureTooLarge(width_, height_)) {
        error = TooLargeError(width_, height_, fileName);
        return false;
    }
    return true;
}

bool TAnimationFileIoPlugin::ReadFile(const std::string& fileName, TAnimation& frames, std::string& error,
                                      TAnimation* alpha) {
    if (!ReadInfo(fileName, error)) return false;
    // frameOffset must be -1 or more and count 0 or more. With -1, the first image goes to frame
    // 0.
    if (frameOffset < -1 || count < 0) {
        error = Text("STRING_CONST.formats.error.frameRange") + " [" + fileName + "]";
        return false;
    }
    // A count of 0 reads all images. For example, count 5 on a 3-image file reads 3.
    const int total = count > 0 ? std::min(count, frameCount_) : frameCount_;
    bool ok = true;
    FrameProgress progress;
    for (int s = 1; ok && s <= total; ++s) {
        TFrame* frame = frames.Frame(frameOffset + s);
        // Reading stops without an error at the first frame the animation lacks.
        if (!frame) break;
        TFrame* alphaFrame = alpha ? alpha->Frame(frameOffset + s) : nullptr;
        PlugInBuffers buffers;
        // Buffers are allocated per frame because Picture and PlaceAlpha move the previous ones
        // away.
        if (!buffers.Allocate(width_, height_, alphaFrame != nullptr, fileName, error)) {
            ok = false;
            break;
        }
        uint16_t delay = 0;
        ok = plugin_->loadNextImage(buffers.pixels.data(), buffers.palette,
                                    alphaFrame ? buffers.alphaPixels.data() : nullptr,
                                    alphaFrame ? buffers.alphaTable : nullptr, &delay) != 0;
        if (!ok) {
            error = NamedError(plugin_->ErrorMessage(), fileName);
            if (error.empty()) error = Text("STRING_CONST.0037") + " [" + fileName + "]";
            break;
        }
        // Each image is placed at regionLeft, regionTop in its frame, and its alpha the same way.
        CopyClipped(Picture(width_, height_, buffers.pixels, buffers.palette), *frame, regionLeft, regionTop);
        if (alphaFrame)
            PlaceAlpha(width_, height_, buffers.alphaPixels, buffers.alphaTable, *alphaFrame, regionLeft, regionTop);
        // The delay the plug-in reported is stored under the same frame number.
        StoreDelay(frameOffset + s, delay);
        // A cancel keeps ok true, so a cancelled read returns success with the frames read so far.
        if (progress.Step(s, total)) break;
    }
    // Called once after the loop, whatever ended it.
    plugin_->finishProcessing();
    return ok;
}

bool TAnimationFileIoPlugin::Read(TAnimation& frames, TAnimation* alpha, std::string& error) {
    error.clear();
    return ReadFile(fileName_, frames, error, alpha);
}

bool TAnimationFileIoPlugin::WriteFile(const std::string& fileName, const TAnimation& animation,
                                       std::string& error, bool) {
    const std::string kept = fileName_;
    fileName_ = fileName;
    const bool ok = Write(animation, nullptr, error);
    fileName_ = kept;
    return ok;
}

bool TAnimationFileIoPlugin::Write(const TAnimation& animation, const TAnimation* alpha, std::string& error) {
    error.clear();
    int first = 0, last = 0;
    // ResolveRange picks first and last, or fails with its own error before any file is touched.
    if (!ResolveRange(animation, animation.Count(), first, last, error)) return false;
    return WriteThroughTemporary(
        fileName_,
        [&](const std::string& name) {
            plugin_->setFilename(name.c_str());
            const TFrame& firstFrame = *animation.Frame(first);
            // The size announced is the first frame's, and the count is last - first + 1; for
            // example, frames 2 to 5 give 4.
            bool ok = plugin_->beginWrite(firstFrame.Width(), firstFrame.Height(), transparent_, alpha != nullptr,
                                          last - first + 1) != 0;
            // levels is reused across frames and refilled with zeros for each alpha frame.
            std::vector<uint8_t> levels;
            FrameProgress progress;
            for (int n = first; ok && n <= last; ++n) {
                const TFrame& frame = *animation.Frame(n);
                const TFrame* alphaFrame = alpha ? alpha->Frame(n) : nullptr;
                uint8_t rgb[768], table[256] = {};
                FrameRgb(frame, rgb);
                if (alphaFrame) {
                    AlphaTable(*alphaFrame, table);
                    levels.assign(size_t(frame.PixelCount()), 0);
                    // Alpha rows are clipped to the smaller of the two frames, as in the image
                    // writer.
                    for (int32_t y = 0; y < std::min(frame.Height(), alphaFrame->Height()); ++y)
                        std::copy_n(alphaFrame->Row(y), std::min(frame.Width(), alphaFrame->Width()),
                                    levels.data() + int64_t(y) * frame.Width());
                }
                // Each frame goes with its own stored delay.
                ok = plugin_->writeNextImage(frame.Pixels(), rgb, alphaFrame ? levels.data() : nullptr,
                                             alphaFrame ? table : nullptr, Delay(n)) != 0;
                // A cancel before the last frame aborts the save. The false result makes
                // WriteThroughTemporary delete the temporary, so the target is unchanged. A cancel
                // reported on the last frame is ignored because everything is already written.
                if (ok && progress.Step(n - first + 1, last - first + 1) && n < last) {
                    error = Text("STRING_CONST.formats.error.saveCancelled") + " [" + fileName_ + "]";
                    plugin_->finishProcessing();
                    return false;
                }
            }
            if (!ok) error = NamedError(plugin_->ErrorMessage(), fileName_);
            plugin_->finishProcessing();
            if (!ok && error.empty()) error = Text("STRING_CONST.001F") + " [" + fileName_ + "]";
            return ok;
        },
        error);
}

// ---- discovery ----------------------------------------------------------------------------------

void SetPlugInFolders(std::vector<std::string> folders) {
    // Replaces the whole list; RegisterPlugInAccessors reads it each time it is called.
    Folders() = std::move(folders);
}

const std::vector<std::string>& PlugInFolders() {
    return Folders();
}

std::vector<std::string> DefaultPlugInFolders() {
    std::vector<std::string> folders;
    const std::string install = QUILLET_DATA_DIR;
    // The install folder, when there is one, comes before the per-user folder.
    if (!install.empty()) folders.push_back(install + "/plugins");
    std::string data;
    // XDG_DATA_HOME is used only when absolute, otherwise HOME with .local/share, also only when
    // absolute. With neither, only the install folder is returned.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') data = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') data = std::string(home) + "/.local/share";
    if (!data.empty()) folders.push_back(data + "/Ostrel/Quillet 6/plugins");
    return folders;
}

bool PlugInPathTrusted(const std::string& path) {
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link is refused instead of followed.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    // The owner must be the current user or root, and neither group nor others may have write
    // permission.
    if (st.st_uid != ::getuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void LoadFormatPlugIns(TFileAccessorManager& registry, const std::vector<std::string>& folders,
                       std::vector<std::string>* skipped) {
    auto skip = [&](const std::string& file, const std::string& reason) {
        if (skipped) skipped->push_back(file + ": " + reason);
    };
    for (const std::string& folder : folders) {
        std::error_code ec;
        // Missing folders, and paths that are not directories, are passed over without a skipped
        // entry.
        if (!std::filesystem::is_directory(folder, ec)) continue;
        if (!PlugInPathTrusted(folder)) {
            skip(folder, "folder not trusted (another owner or writable by others)");
            continue;
        }
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".so") files.push_back(entry.path().string());
        // Sorting by path fixes the load order, and with it the registration order.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            if (!PlugInPathTrusted(file)) {
                skip(file, "not trusted (a link, another owner or writable by others)");
                continue;
            }
            std::string error;
            std::unique_ptr<TGraphicsFileIoPlugin> plugin = TGraphicsFileIoPlugin::Load(file, error);
            if (!plugin) {
                skip(file, error);
                continue;
            }
            bool isAnimation = false;
            // English is used when no language name is set.
            if (!plugin->Initialize(LanguageName().empty() ? "en" : LanguageName(), isAnimation)) {
                skip(file, "refused");
                continue;
            }
            // The Initialize flag chooses the adapter. The plugin object is moved into it and
            // lives as long as the accessor.
            if (isAnimation)
                registry.AddAnimationAccessor(std::make_unique<TAnimationFileIoPlugin>(std::move(plugin)));
            else
                registry.AddImageAccessor(std::make_unique<TImageFileIoPlugin>(std::move(plugin)));
        }
    }
}

void RegisterPlugInAccessors(TFileAccessorManager& registry) {
    // Skipped files are not collected here.
    LoadFormatPlugIns(registry, PlugInFolders());
}

} // namespace quillet
