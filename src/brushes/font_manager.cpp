/*
 * Loads bitmap fonts from a list of folders by reading each candidate file through the image
 * format registry. For each folder the regular files are gathered and sorted, so fonts come out in
 * path order. Each file then goes through one pipeline: an accessor is found for it and given the
 * file name, its header is read, the colour frame (and the alpha frame if there is one) is sized,
 * the pixels are read, and a font is built. A file that fails any step is dropped and the scan
 * goes on.
 */
#include "brushes/font_manager.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/file_accessor_manager.h"
#include "model/bitmap_font.h"
#include "model/frame.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quillet {

TFontManager::TFontManager(const TFileAccessorManager& registry) : registry_(registry) {}
TFontManager::~TFontManager() = default;

void TFontManager::LoadFonts(const std::vector<std::string>& folders) {
    fonts_.clear();
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        // The error_code overload keeps a missing or unreadable folder from throwing; it just
        // yields no entries.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            const std::string name = file.filename().string();
            std::string extension = file.extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            // The extension is lowercased first, so "NOTES.TXT" is skipped as well.
            if (name.find(".alpha.") != std::string::npos || extension == ".txt") continue;
            std::string error;
            TImageFileAccessor* accessor = registry_.FindImageAccessorForFile(file.string(), error);
            if (!accessor) {
                services().messages->Show(MessageKind::Error, Text("STRING_CONST.text.error.notAFont") + file.string(),
                                          Text("STRING_CONST.000B"));
                continue;
            }
            // The accessor is reset and pointed at this file before its header is read.
            // ReadOwnInfo supplies the width, height and alpha flag used below.
            accessor->Reset();
            accessor->SetFileName(file.string());
            if (!accessor->ReadOwnInfo(error)) continue;
            TFrame colour, alpha;
            const bool withAlpha = accessor->HasAlpha();
            // The memory check counts both frames, so a 640×480 file with alpha asks for 614,400
            // pixels before either frame is sized.
            if (!MayAllocate(uint64_t(accessor->GetWidth()) * uint64_t(accessor->GetHeight()) * (withAlpha ? 2 : 1)) ||
                !colour.SetSize(accessor->GetWidth(), accessor->GetHeight()) ||
                (withAlpha && !alpha.SetSize(accessor->GetWidth(), accessor->GetHeight())))
                continue;
            if (!accessor->Read(colour, withAlpha ? &alpha : nullptr, error)) continue;
            auto font = std::make_unique<TBitmapFont>();
            if (!font->Build(colour, withAlpha ? &alpha : nullptr)) continue;
            font->name = name;
            fonts_.push_back(std::move(font));
            // Set once any font was built. LoadFonts never clears it, not even when it empties the
            // list.
            loaded_ = true;
        }
    }
}

} // namespace quillet
