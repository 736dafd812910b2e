// The preferences dialog and the plain logic behind its buttons. The dialog only shows and returns a
// TPreferencesValues; TPreferencesController checks and stores them.
#pragma once

#include "drawing/tool_state.h"
#include "shell/settings_ui/settings.h"
#include "shell/settings_ui/shortcuts.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace quillet {

struct TPreferencesValues {
    TPreferences prefs;
    TAppPreferences app;
    TProjectDefaults project;
    std::vector<TShortcutRow> shortcuts;
    std::vector<bool> fileTypes; // one per RegisterableFileTypes() entry
    // The key for "next frame" strokes and square shapes (kToolAlt or kToolCtrl; Alt+drag is often the
    // window manager's).
    int frameModifier = kToolAlt;
};

// Undo spill files (and the program's other temporary files) are made in a private folder under
// `folder` from now on; those made before keep their places until they go. False when no folder can be
// made there (the one before stays in use).
bool UseUndoFolder(const QString& folder);

class TPreferencesController {
public:
    TPreferencesController(TSettingsStore& store, TSettings& settings, IMessages& messages);

    // Loads a palette file as the default palette; returns an error text. Unset: nothing is loaded.
    std::function<std::string(const QString&)> loadDefaultPalette;
    // The undo folder changed: by default UseUndoFolder, so later spill files go there.
    std::function<void(const QString&)> undoFolderChanged = [](const QString& folder) { UseUndoFolder(folder); };

    TPreferencesValues Current() const;

    enum class Outcome { Accepted, StayOnFirstPage, Stay };
    // OK: checks the folders, takes the values into the settings and writes the whole store once.
    Outcome Confirm(const TPreferencesValues& values);
    // "Reset entire Settings": true when the user agreed and everything was reset (the dialog then closes).
    bool ResetEntireSettings(const QString& temporaryFolder);
    // "Reset to default" of the shortcut page: the factory shortcuts.
    void LoadFactoryShortcuts(std::vector<TShortcutRow>& rows) const;
    // "Reset Hints/Questions".
    bool ResetHintsQuestions();

private:
    TSettingsStore& store_;
    TSettings& settings_;
    IMessages& messages_;
};

// A folder usable for undo files: an existing, writable directory. Tested in place; the working
// directory of the process is never changed.
bool IsUsableUndoFolder(const QString& folder);

class TPreferencesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPreferencesDlg(QWidget* parent = nullptr);

    void Load(const TPreferencesValues& values);
    TPreferencesValues Values() const;

    QTabWidget* Pages() const { return pages_; }
    TShortcutTable& Shortcuts() { return shortcuts_; }
    // Commits what the key field holds to the selected shortcut row.
    void CommitKeyField(IMessages& messages);
    void SelectShortcutRow(int row);
    void SetKeyField(int shortcut);

signals:
    void okRequested();
    // The key field was left or one of the extra-key buttons pressed.
    void commitRequested();
    void resetEntireSettingsRequested();
    void resetHintsRequested();
    void saveFileTypesRequested();
    void exportShortcutsRequested();
    void importShortcutsRequested();
    void factoryShortcutsRequested();

private:
    void RefreshShortcutRow(int row);
    void RefreshExtraKeyButtons();

    QTabWidget* pages_;
    QWidget* hiddenPages_;
    QTreeWidget* shortcutList_;
    QKeySequenceEdit* keyField_;
    QList<QWidget*> extraKeyButtons_;
    QListWidget* fileTypes_;
    QLineEdit* undoDir_;
    QLineEdit* defaultPalette_;
    QLineEdit* patternColor1_;
    QLineEdit* patternColor2_;
    QComboBox* frameModifier_;
    TShortcutTable shortcuts_;
    int extraKey_ = 0; // a Windows or menu key put into the field by its button
    int loadedColor1_ = 0, loadedColor2_ = 0;
    TPreferencesValues loaded_;
};

// Runs the dialog modally over `parent` with OK and the buttons wired to `controller`; the shortcut
// rows come from and go back to `menuBarActions`. Returns true when confirmed.
bool RunPreferences(QWidget* parent, TPreferencesController& controller, IMessages& messages,
                    const QList<QAction*>& menuBarActions, class TFileTypeRegistrar& registrar);

} // namespace quillet
