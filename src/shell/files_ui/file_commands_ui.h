// The Qt side of the File menu's routines: file dialogs with the registry's filters, each dialog
// remembering the folder of its last file in the settings, the format chosen in a save dialog as its
// type key, and the "Quantize Colors" dialog for true-colour files. The modal dialogs themselves sit
// behind IFileDialogs so tests can answer them.
#pragma once

#include "shell/colours_ui/colour_dialogs.h"
#include "shell/core/file_commands.h"
#include "shell/files_ui/frames_dialogs.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QWidget;

namespace quillet {

class TFileAccessorManager;
struct TSettings;

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Each returns an empty name (or false) when the user cancels.
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    // `selected` comes in as the preselected filter entry and goes out as the chosen one.
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& start,
                                 const QString& filter, QString& selected) = 0;
    virtual bool Quantize(QWidget* parent, TQuantizeSettings& settings) = 0;
    // `folder` comes in as the start folder and goes out as the folder the files were chosen in.
    virtual bool LoadAsFrames(QWidget* parent, const TLoadAsFramesSetup& setup, TLoadAsFramesParams& params,
                              QString& folder) = 0;
    virtual bool SaveAsFrames(QWidget* parent, const TSaveAsFramesSetup& setup, TSaveAsFramesParams& params) = 0;
};

// The real modal dialogs.
std::unique_ptr<IFileDialogs> MakeQtFileDialogs();

// The program-wide reduction settings as the accessors take them, and back.
TReductionSettings ReductionFromSettings(const TSettings& settings);
void StoreReduction(const TReductionSettings& reduction, TSettings& settings);

class TQtFileCommandHost : public IFileCommandHost {
public:
    // Without `settings` the folders are remembered for this host's lifetime only.
    TQtFileCommandHost(const TFileAccessorManager& registry, QWidget* parent, IFileDialogs& dialogs,
                       TSettings* settings = nullptr);

    bool AskOpenFile(const std::string& title, const std::string& filter, std::string& path) override;
    bool AskSaveFile(const std::string& title, const std::string& filter, std::string& path,
                     std::string& typeKey) override;
    bool AskReduction(TReductionSettings& settings) override;

    // The image-series dialogs, remembering the folder like the file dialogs.
    bool AskLoadAsFrames(bool canAppend, TReductionSettings& reduction, TLoadAsFramesParams& params);
    bool AskSaveAsFrames(int frameCount, int currentFrame, const std::string& typeKey,
                         TSaveAsFramesParams& params);

    IFileDialogs& Dialogs() { return dialogs_; }
    void SetDialogs(IFileDialogs& dialogs) { dialogs_ = dialogs; }

private:
    // The type key behind the n-th entry of a save filter.
    std::string KeyOfFilterEntry(const std::string& filter, int index) const;
    // The remembered folder of a dialog (by its title).
    QString& Folder(const std::string& title);

    const TFileAccessorManager& registry_;
    QWidget* parent_;
    std::reference_wrapper<IFileDialogs> dialogs_;
    TSettings* settings_;
    std::map<std::string, QString> folders_; // dialogs with no place in the settings
};

} // namespace quillet
