// The two dialogs of the File menu's image-series commands. Each fills a plain struct that
// TFileCommands takes; browsing and the "24Bit Images..." button are the only things they do themselves.
#pragma once

#include "shell/core/file_commands.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace quillet {

// One entry of a file-type list: the description and its name patterns ("*.png").
struct TFileTypeEntry {
    QString description;
    QStringList patterns;
    std::string typeKey; // empty for the "all types" entry of an open filter
};
// The registry's "description|pattern;pattern|..." filter as entries.
std::vector<TFileTypeEntry> FileTypeEntries(const std::string& filter);

struct TLoadAsFramesSetup {
    QString folder;
    std::vector<TFileTypeEntry> types; // the first one is preselected
    bool canAppend = false;            // a project is open
    std::function<void()> quantize;    // "24Bit Images...": the reduction settings of the run
};

// "Load Animation as single Images".
class TLoadasFramesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLoadasFramesDlg(const TLoadAsFramesSetup& setup, QWidget* parent = nullptr);
    // The selected files in the order the list shows them (alphabetical), with the options.
    TLoadAsFramesParams Params() const;
    QString Folder() const;
    // Lists the folder's files that match the chosen type.
    void ShowFolder(const QString& folder);

    QLineEdit* folder;
    QListWidget* files;
    QComboBox* type;
    QPushButton* quantize;
    QCheckBox* append;
    QSpinBox *alignX, *alignY;

private:
    void Check();
    std::vector<TFileTypeEntry> types_;
    QPushButton* ok_;
};

struct TSaveAsFramesSetup {
    int frameCount = 1;
    TSaveAsFramesParams initial;       // range, folder, prefix, start index and type shown first
    std::vector<TFileTypeEntry> types; // the writable image formats, each with its type key
};

// "Save as Image Series".
class TSaveAsFramesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSaveAsFramesDlg(const TSaveAsFramesSetup& setup, QWidget* parent = nullptr);
    TSaveAsFramesParams Params() const;
    bool OkEnabled() const;

    QSpinBox *first, *last;
    QLineEdit *folder, *prefix, *startIndex;
    QComboBox* type;

private:
    void Check();
    std::vector<TFileTypeEntry> types_;
    QPushButton* ok_;
};

} // namespace quillet
