// Format plug-ins: shared libraries offering the C interface of quillet_format_plugin.h, each one more
// image or animation format in the registry. TGraphicsFileIoPlugin loads one library and holds its entry
// points; TImageFileIoPlugin and TAnimationFileIoPlugin adapt it to the accessor interfaces (each owns
// its library, which is unloaded with it). Libraries come only from the plug-in folders the program
// names (the install's and the user's); a library or folder that others may write, and a symbolic
// link, are skipped. What a plug-in decodes lands in buffers of the size it reported, checked against
// the model's limits, and is copied into the frames clipped.
#pragma once

#include "formats/accessor.h"
#include "formats/quillet_format_plugin.h"

#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TFileAccessorManager;

class TGraphicsFileIoPlugin {
public:
    ~TGraphicsFileIoPlugin();
    TGraphicsFileIoPlugin(const TGraphicsFileIoPlugin&) = delete;
    TGraphicsFileIoPlugin& operator=(const TGraphicsFileIoPlugin&) = delete;

    // Loads the library and finds every export; null with "Can not load library" or "Invalid plugin dll".
    static std::unique_ptr<TGraphicsFileIoPlugin> Load(const std::string& fileName, std::string& error);
    // Registers the progress callback and calls initialize; false when the plug-in refuses or reports a
    // version above 1.
    bool Initialize(const std::string& language, bool& isAnimation);
    const std::string& FileName() const { return fileName_; }

    // A text export as a string ("" for none) and the plug-in's message after a call ("" for none).
    static std::string Str(const char* text) { return text ? text : ""; }
    std::string ErrorMessage() const { return Str(getErrorMessage()); }

    qpl_initialize initialize = nullptr;
    qpl_setProgressCallback setProgressCallback = nullptr;
    qpl_getErrorMessage getErrorMessage = nullptr;
    qpl_getFileTypeId getFileTypeId = nullptr;
    qpl_isReadSupported isReadSupported = nullptr;
    qpl_isWriteSupported isWriteSupported = nullptr;
    qpl_getFileBoxDescription getFileBoxDescription = nullptr;
    qpl_getFileExtension getFileExtension = nullptr;
    qpl_setFilename setFilename = nullptr;
    qpl_canHandle canHandle = nullptr;
    qpl_loadBasicData loadBasicData = nullptr;
    qpl_getWidth getWidth = nullptr;
    qpl_getHeight getHeight = nullptr;
    qpl_getImageCount getImageCount = nullptr;
    qpl_canExtractPalette canExtractPalette = nullptr;
    qpl_getRgbPalette getRgbPalette = nullptr;
    qpl_getTransparentColor getTransparentColor = nullptr;
    qpl_isAlphaEnabled isAlphaEnabled = nullptr;
    qpl_loadNextImage loadNextImage = nullptr;
    qpl_beginWrite beginWrite = nullptr;
    qpl_writeNextImage writeNextImage = nullptr;
    qpl_finishProcessing finishProcessing = nullptr;

private:
    TGraphicsFileIoPlugin() = default;
    std::string fileName_;
    void* handle_ = nullptr;
};

class TImageFileIoPlugin : public TImageFileAccessor {
public:
    explicit TImageFileIoPlugin(std::unique_ptr<TGraphicsFileIoPlugin> plugin);
    bool ReadFile(const std::string& fileName, TFrame& frame, std::string& error, TFrame* alpha) override;
    bool WriteFile(const std::string& fileName, const TFrame& frame, std::string& error, bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    // The plug-in reads and writes alpha inside its own file: no companion.
    bool Read(TFrame& frame, TFrame* alpha, std::string& error) override;
    bool Write(const TFrame& frame, const TFrame* alpha, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override;
    std::string GetTypeKey() const override;
    bool CanRead() const override;
    bool CanWrite() const override;
    bool HasAlpha() const override;
    bool CanProvidePalette() const override;
    bool IsPlugIn() const override { return true; }
    bool AcceptsFile(const std::string& fileName) override;
    TGraphicsFileIoPlugin& Plugin() const { return *plugin_; }

private:
    std::unique_ptr<TGraphicsFileIoPlugin> plugin_;
};

class TAnimationFileIoPlugin : public TAnimationFileAccessor {
public:
    explicit TAnimationFileIoPlugin(std::unique_ptr<TGraphicsFileIoPlugin> plugin);
    bool ReadFile(const std::string& fileName, TAnimation& frames, std::string& error, TAnimation* alpha) override;
    bool WriteFile(const std::string& fileName, const TAnimation& animation, std::string& error,
                   bool isAlpha) override;
    bool ReadInfo(const std::string& fileName, std::string& error) override;
    bool Read(TAnimation& frames, TAnimation* alpha, std::string& error) override;
    bool Write(const TAnimation& animation, const TAnimation* alpha, std::string& error) override;
    std::string GetDescription() const override;
    std::string GetExtension() const override;
    std::string GetTypeKey() const override;
    bool CanRead() const override;
    bool CanWrite() const override;
    bool CanMerge() const override { return true; }
    bool HasAlpha() const override;
    bool IsPlugIn() const override { return true; }
    bool AcceptsFile(const std::string& fileName) override;
    TGraphicsFileIoPlugin& Plugin() const { return *plugin_; }

private:
    std::unique_ptr<TGraphicsFileIoPlugin> plugin_;
};

// The folders plug-ins are loaded from by every registry made afterwards; none until the program sets
// them (tests and tools load no plug-ins unless they ask).
void SetPlugInFolders(std::vector<std::string> folders);
const std::vector<std::string>& PlugInFolders();
// The install's plug-in folder and the user's (not created).
std::vector<std::string> DefaultPlugInFolders();

// Whether a library (or a folder) may be trusted: owned by this user or root, writable by nobody else,
// and not a symbolic link.
bool PlugInPathTrusted(const std::string& path);

// Loads every "*.so" of the folders (in name order) that is trusted, exports the whole interface and
// accepts initialize, and adds its accessor to the registry. What was skipped and why goes to `skipped`
// ("<file>: <reason>") when given; nothing is shown.
void LoadFormatPlugIns(TFileAccessorManager& registry, const std::vector<std::string>& folders,
                       std::vector<std::string>* skipped = nullptr);
// The registry's family line: the plug-ins of PlugInFolders().
void RegisterPlugInAccessors(TFileAccessorManager& registry);

} // namespace quillet
