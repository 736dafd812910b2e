/*
 * Qt file dialogs for the File menu routines, with the folder remembered per dialog title in
 * folders_ for the object's lifetime. Open and save dialogs start in the folder last used under
 * the same title, and a chosen file stores its folder again. A save dialog preselects the filter
 * entry whose registry type key equals the incoming typeKey, and returns the key of the entry the
 * user left selected.
 */
#include "shell/file_commands_ui.h"

#include "formats/file_accessor_manager.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace quillet {

bool TQtFileCommandHost::AskOpenFile(const std::string& title, const std::string& filter, std::string& path) {
    // For a title not seen before, folders_[title] creates an empty entry.
    const QString chosen =
        QFileDialog::getOpenFileName(parent_, QString::fromStdString(title), folders_[title],
                                     QString::fromStdString(QtFilterFromPairs(filter)));
    // An empty result is a cancel; path and the stored folder stay as they were.
    if (chosen.isEmpty()) return false;
    folders_[title] = QFileInfo(chosen).absolutePath();
    path = chosen.toStdString();
    return true;
}

// The n-th entry of a save filter is taken to be the n-th accessor of the matching registry list,
// so entry order and list order must agree; any other filter, or a negative or out-of-range index,
// gives an empty key.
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
    for (int i = 0; i < entries.size(); ++i)
        if (KeyOfFilterEntry(filter, i) == typeKey) preselected = i;
    QString selected = preselected >= 0 ? entries[preselected] : QString();
    QString start = QString::fromStdString(path);
    // A bare file name (its folder part is ".") is placed in the remembered folder; a path with a
    // folder is used as given.
    if (QFileInfo(start).path() == "." && !folders_[title].isEmpty())
        start = folders_[title] + "/" + QFileInfo(start).fileName();
    // The routines ask the overwrite question themselves, after adding the format's extension.
    const QString chosen =
        QFileDialog::getSaveFileName(parent_, QString::fromStdString(title), start, entries.join(";;"),
                                     &selected, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return false;
    folders_[title] = QFileInfo(chosen).absolutePath();
    path = chosen.toStdString();
    // When the selected text is not among the entries, indexOf gives -1, the key is empty and
    // typeKey stays as it was.
    const std::string key = KeyOfFilterEntry(filter, int(entries.indexOf(selected)));
    if (!key.empty()) typeKey = key;
    return true;
}

} // namespace quillet
