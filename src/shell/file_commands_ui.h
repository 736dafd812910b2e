// The Qt side of the File menu's routines: file dialogs with the registry's filters, each dialog
// remembering the folder of its last file, and the format chosen in a save dialog as its type key.
#pragma once

#include "shell/commands/file_commands.h"

#include <QString>

#include <map>
#include <string>

class QWidget;

namespace quillet {

class TFileAccessorManager;

class TQtFileCommandHost : public IFileCommandHost {
public:
    TQtFileCommandHost(const TFileAccessorManager& registry, QWidget* parent)
        : registry_(registry), parent_(parent) {}

    bool AskOpenFile(const std::string& title, const std::string& filter, std::string& path) override;
    bool AskSaveFile(const std::string& title, const std::string& filter, std::string& path,
                     std::string& typeKey) override;
    // Until the "Quantize Colors" dialog is wired here the stored settings are used as they are.
    bool AskReduction(TReductionSettings& settings) override { return true; }

private:
    // The type key behind the n-th entry of a save filter.
    std::string KeyOfFilterEntry(const std::string& filter, int index) const;

    const TFileAccessorManager& registry_;
    QWidget* parent_;
    std::map<std::string, QString> folders_; // last folder per dialog title
};

} // namespace quillet
