/*
 * File-dialog host for the File menu routines, built from a title table, an IFileDialogs seam and
 * TQtFileCommandHost. Each routine names its dialog by a fixed title. kPlaces maps the known
 * titles to a translated caption and a TDirectories member, so those folders live in the settings;
 * unknown titles, or a host without settings, fall back to the in-memory folders_ map. All user
 * interaction goes through the injected IFileDialogs, which MakeQtFileDialogs supplies with real
 * Qt dialogs. Reduction choices are converted between the presets' integer flags, the dialog's
 * TQuantizeSettings and TReductionSettings, with the colour count clamped to 2…256.
 */
#include "shell/files_ui/file_commands_ui.h"

#include "base/texts.h"
#include "formats/file_accessor_manager.h"
#include "shell/settings_ui/settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace quillet {
namespace {

// The file dialogs by the title the routines give them: the caption shown and the settings value that
// keeps the folder between runs (the image-series dialogs share the image folders).
struct DialogPlace {
    const char* title;
    const char* captionKey;
    // Points to the TDirectories member holding this dialog's folder; Folder() returns a reference
    // through it, so updates go straight into the settings.
    QString TDirectories::*folder;
};
// Titles must match the routines' strings exactly; an unlisted title keeps its own text as caption
// and gets an in-memory folder.
const DialogPlace kPlaces[] = {
    {"Open Frame/Picture", "STRING_CONST.filecmd.dialog.openImage", &TDirectories::FrameLoadDir},
    {"Save Frame/Picture", "STRING_CONST.filecmd.dialog.saveImage", &TDirectories::FrameSaveDir},
    {"Open Animation", "STRING_CONST.filecmd.dialog.openAnimation", &TDirectories::AniLoadDir},
    {"Merge Animation", "STRING_CONST.filecmd.dialog.mergeAnimation", &TDirectories::AniLoadDir},
    {"Save Animation", "STRING_CONST.filecmd.dialog.saveAnimation", &TDirectories::AniSaveDir},
    {"Open RGB-Table", "STRING_CONST.filecmd.dialog.openPalette", &TDirectories::PalLoadDir},
    {"Save RGB-Table", "STRING_CONST.filecmd.dialog.savePalette", &TDirectories::PalSaveDir},
    {"Load Animation as single Images", "STRING_CONST.filecmd.dialog.loadFramesTitle", &TDirectories::FrameLoadDir},
    {"Save as Image Series", "STRING_CONST.filecmd.dialog.saveFramesTitle", &TDirectories::FrameSaveDir},
};

// Linear search by exact string; null for an unknown title.
const DialogPlace* PlaceOf(const std::string& title) {
    for (const DialogPlace& place : kPlaces)
        if (title == place.title) return &place;
    return nullptr;
}

QString Caption(const std::string& title) {
    const DialogPlace* place = PlaceOf(title);
    // An unknown title is shown as it stands, untranslated.
    return QString::fromStdString(place ? Text(place->captionKey) : title);
}

// The three dialog methods run their dialog modally and write the out-parameters only when it is
// accepted; a cancel returns false and leaves them as given.
class QtFileDialogs final : public IFileDialogs {
public:
    QString OpenFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    }
    QString SaveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                         QString& selected) override {
        // The routines ask the overwrite question themselves, after adding the format's extension.
        return QFileDialog::getSaveFileName(parent, title, start, filter, &selected,
                                            QFileDialog::DontConfirmOverwrite);
    }
    bool Quantize(QWidget* parent, TQuantizeSettings& settings) override {
        TQuantizeDlg dialog(settings, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        settings = dialog.Settings();
        return true;
    }
    bool LoadAsFrames(QWidget* parent, const TLoadAsFramesSetup& setup, TLoadAsFramesParams& params,
                      QString& folder) override {
        TLoadasFramesDlg dialog(setup, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        params = dialog.Params();
        folder = dialog.Folder();
        return true;
    }
    bool SaveAsFrames(QWidget* parent, const TSaveAsFramesSetup& setup, TSaveAsFramesParams& params) override {
        TSaveAsFramesDlg dialog(setup, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        params = dialog.Params();
        return true;
    }
};

} // namespace

std::unique_ptr<IFileDialogs> MakeQtFileDialogs() {
    return std::make_unique<QtFileDialogs>();
}

TReductionSettings ReductionFromSettings(const TSettings& settings) {
    const TPresets& p = settings.presets;
    TReductionSettings reduction;
    // The stored count is clamped: 300 becomes 256 and 0 becomes 2.
    reduction.colours = std::clamp(p.ReduceNumColors, 2, 256);
    reduction.option = p.ErrorDiffusion != 0 ? TReductionOption::ErrorDiffusion : TReductionOption::NearestColor;
    // The target palette is used only when the custom flag is set and the optimized flag is clear;
    // with both set, the optimized palette wins.
    reduction.useTargetPalette = p.CustomPalette != 0 && p.OptimizedPalette == 0;
    return reduction;
}

// Both pairs of opposite flags are written so they never disagree; reading the result back with
// ReductionFromSettings gives the same option, palette choice and clamped count.
void StoreReduction(const TReductionSettings& reduction, TSettings& settings) {
    TPresets& p = settings.presets;
    const bool diffusion = reduction.option == TReductionOption::ErrorDiffusion;
    p.ErrorDiffusion = diffusion ? 1 : 0;
    p.NearestColor = diffusion ? 0 : 1;
    p.ReduceNumColors = std::clamp(reduction.colours, 2, 256);
    p.OptimizedPalette = reduction.useTargetPalette ? 0 : 1;
    p.CustomPalette = reduction.useTargetPalette ? 1 : 0;
}

TQtFileCommandHost::TQtFileCommandHost(const TFileAccessorManager& registry, QWidget* parent,
                                       IFileDialogs& dialogs, TSettings* settings)
    : registry_(registry), parent_(parent), dialogs_(dialogs), settings_(settings) {}

// A reference is returned so callers update the folder in place; folders_[title] creates an empty
// entry for a new title.
QString& TQtFileCommandHost::Folder(const std::string& title) {
    const DialogPlace* place = PlaceOf(title);
    if (settings_ && place) return settings_->dirs.*place->folder;
    return folders_[title];
}

bool TQtFileCommandHost::AskOpenFile(const std::string& title, const std::string& filter, std::string& path) {
    QString& folder = Folder(title);
    const QString chosen = dialogs_.get().OpenFileName(parent_, Caption(title), folder,
                                                       QString::fromStdString(QtFilterFromPairs(filter)));
    if (chosen.isEmpty()) return false;
    // Only a chosen file updates the folder; a cancel leaves it untouched.
    folder = QFileInfo(chosen).absolutePath();
    path = chosen.toStdString();
    return true;
}

// The n-th entry of a save filter is taken to be the n-th accessor of the matching registry list,
// so the two orders must agree; other filters, and negative or out-of-range indices, give an empty
// key.
std::string TQtFileCommandHost::KeyOfFilterEntry(const std::string& filter, int index) const {
    if (index < 0) return {};
    if (filter == registry_.SaveImageFilter()) {
        const auto& list = registry_.WritableImages();
        return index < int(list.size()) ? list[size_t(index)]->GetTypeKey() : std::string();
    }
    if (filter == registry_.SaveAnimationFilter()) {
        const auto& list = registry_.WritableAnimations();
        return index < int(list.size()) ? list[size_t(index)]->GetTypeKey() : std::string();
    }
    if (filter == registry_.PaletteFilter() && index < registry_.GetPaletteAccessorCount())
        return registry_.GetPaletteAccessor(index)->GetTypeKey();
    return {};
}

bool TQtFileCommandHost::AskSaveFile(const std::string& title, const std::string& filter, std::string& path,
                                     std::string& typeKey) {
    const QStringList entries = QString::fromStdString(QtFilterFromPairs(filter)).split(";;");
    int preselected = -1;
    // typeKey picks the entry to preselect; when several match, the last one wins.
    for (int i = 0; i < entries.size(); ++i)
        if (KeyOfFilterEntry(filter, i) == typeKey) preselected = i;
    QString selected = preselected >= 0 ? entries[preselected] : QString();
    QString& folder = Folder(title);
    QString start = QString::fromStdString(path);
    // A name without a folder (a new project's) starts in the folder this dialog used last.
    if (!start.contains('/') && !folder.isEmpty()) start = QDir(folder).filePath(start);
    const QString chosen =
        dialogs_.get().SaveFileName(parent_, Caption(title), start, entries.join(";;"), selected);
    if (chosen.isEmpty()) return false;
    folder = QFileInfo(chosen).absolutePath();
    path = chosen.toStdString();
    // The format is read from the entry the dialog left in selected; when that entry maps to no
    // key (indexOf -1 included), the caller's typeKey is kept.
    const std::string key = KeyOfFilterEntry(filter, int(entries.indexOf(selected)));
    if (!key.empty()) typeKey = key;
    return true;
}

// The dialog shows diffusion as a flag and the optimized palette as the inverse of
// useTargetPalette, with the count clamped both ways. On accept, the result is also stored in the
// presets when the host has settings; on cancel, settings is left unchanged.
bool TQtFileCommandHost::AskReduction(TReductionSettings& settings) {
    TQuantizeSettings shown;
    shown.errorDiffusion = settings.option == TReductionOption::ErrorDiffusion;
    shown.colours = std::clamp(settings.colours, 2, 256);
    shown.optimizedPalette = !settings.useTargetPalette;
    if (!dialogs_.get().Quantize(parent_, shown)) return false;
    settings.option = shown.errorDiffusion ? TReductionOption::ErrorDiffusion : TReductionOption::NearestColor;
    settings.colours = std::clamp(shown.colours, 2, 256);
    settings.useTargetPalette = !shown.optimizedPalette;
    if (settings_) StoreReduction(settings, *settings_);
    return true;
}

bool TQtFileCommandHost::AskLoadAsFrames(bool canAppend, TReductionSettings& reduction,
                                         TLoadAsFramesParams& params) {
    // This title maps to the frame-load folder through kPlaces.
    const std::string title = "Load Animation as single Images";
    QString& folder = Folder(title);
    TLoadAsFramesSetup setup;
    // With no remembered folder, the dialog starts in the process's current directory.
    setup.folder = folder.isEmpty() ? QDir::currentPath() : folder;
    setup.types = FileTypeEntries(registry_.OpenImageFilter());
    setup.canAppend = canAppend;
    // The setup dialog can open the quantize dialog through this callback, which writes into the
    // caller's reduction; AskReduction's result is ignored, so a cancel there leaves reduction
    // unchanged.
    setup.quantize = [this, &reduction] { AskReduction(reduction); };
    QString chosenFolder = setup.folder;
    if (!dialogs_.get().LoadAsFrames(parent_, setup, params, chosenFolder)) return false;
    // The folder chosen in the dialog is remembered even when no files end up selected.
    if (!chosenFolder.isEmpty()) folder = chosenFolder;
    // Accepting with no files counts as a cancel.
    return !params.files.empty();
}

bool TQtFileCommandHost::AskSaveAsFrames(int frameCount, int currentFrame, const std::string& typeKey,
                                         TSaveAsFramesParams& params) {
    const std::string title = "Save as Image Series";
    QString& folder = Folder(title);
    TSaveAsFramesSetup setup;
    // At least one frame is offered, even when frameCount is 0.
    setup.frameCount = std::max(1, frameCount);
    // Several frames start the range at 1; a single frame starts at the current frame, at least 1.
    // Example: frameCount 1, currentFrame 0 gives first 1, last 1; frameCount 5 gives first 1,
    // last 5.
    setup.initial.first = frameCount > 1 ? 1 : std::max(1, currentFrame);
    setup.initial.last = setup.frameCount;
    setup.initial.folder = (folder.isEmpty() ? QDir::currentPath() : folder).toStdString();
    setup.initial.typeKey = typeKey;
    // The types come from the writable image accessors, one extension pattern each, so every type
    // key the dialog can return is one the registry knows.
    for (const TImageFileAccessor* accessor : registry_.WritableImages())
        setup.types.push_back({QString::fromStdString(accessor->GetDescription()),
                               {"*." + QString::fromStdString(accessor->GetExtension())},
                               accessor->GetTypeKey()});
    if (!dialogs_.get().SaveAsFrames(parent_, setup, params)) return false;
    // An accepted dialog without a format or a folder is treated as cancelled, and the folder is
    // not stored.
    if (params.typeKey.empty() || params.folder.empty()) return false;
    folder = QString::fromStdString(params.folder);
    return true;
}

} // namespace quillet
