/*
 * Holds the file-name prompts of the project save and open flows and the save-all options dialog.
 * The project prompts share projectFolder_, which remembers the folder of the last chosen project
 * file and otherwise falls back to the stored work folder. The image and animation prompts are
 * handed on to the file wiring. Every prompt returns an empty string on cancel.
 */
#include "shell/app/mainwindow.h"

#include "base/services.h"
#include "base/texts.h"
#include "base/version.h"
#include "drawing/brush.h"
#include "drawing/brush_commands.h"
#include "history/undo.h"
#include "shell/app/startup_ui.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/fullscreen_window.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/commands.h"
#include "shell/core/session.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/files_ui/file_wiring.h"
#include "shell/settings_ui/language.h"
#include "shell/settings_ui/preferences.h"
#include "shell/settings_ui/shortcuts.h"
#include "shell/ui_common/qt_text.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillet {

// ---- File dialogs of the save flows ----

namespace {

const char* const kProjectFilter = "Quillet Project (*.qlp)";

} // namespace

std::string TMainForm::AskProjectFileName(const TProject& project) {
    // The folder of the project's own file when it has one, else the folder used last.
    QString folder = projectFolder_.isEmpty() ? settings_.dirs.WorkDir : projectFolder_;
    // A project that already has a file overrides the remembered folder with its own.
    if (HasProjectFile(project)) folder = QFileInfo(Q(project.FileName())).absolutePath();
    // The suggested name is the short name without its last extension, so "scene.png" suggests
    // "scene".
    const QString suggested = QFileInfo(Q(ShortName(project))).completeBaseName();
    QString selected = kProjectFilter;
    // The Save Project As item's caption, with its '&' mnemonic markers removed, serves as the
    // dialog title.
    QString chosen = files_->Dialogs().SaveFileName(this, Command(cmd::miSaveProjectas)->text().remove('&'),
                                                    folder.isEmpty() ? suggested : folder + "/" + suggested,
                                                    kProjectFilter, selected);
    if (chosen.isEmpty()) return {};
    // A name typed without an extension gets ".qlp", so "scene" becomes "scene.qlp" before the
    // existence check.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".qlp";
    const std::string path = S(QFileInfo(chosen).absoluteFilePath());
    // Overwriting is confirmed here, and any answer other than Yes cancels with an empty path.
    if (QFileInfo::exists(chosen) &&
        services().messages->AskYesNo(Text("STRING_CONST.filecmd.question.exists", {path}),
                                      Text("STRING_CONST.filecmd.title.confirm")) != Answer::Yes)
        return {};
    // The folder is remembered only after the choice is confirmed.
    projectFolder_ = QFileInfo(chosen).absolutePath();
    return path;
}

std::string TMainForm::AskOpenProjectFileName() {
    const QString folder = projectFolder_.isEmpty() ? settings_.dirs.WorkDir : projectFolder_;
    const QString chosen = files_->Dialogs().OpenFileName(this, Q(Text("STRING_CONST.shell.title.openProject")),
                                                          folder, kProjectFilter);
    if (chosen.isEmpty()) return {};
    projectFolder_ = QFileInfo(chosen).absolutePath();
    return S(QFileInfo(chosen).absoluteFilePath());
}

std::string TMainForm::AskImageFileName(const TProject& project) {
    return files_->AskImageFileName(project);
}

std::string TMainForm::AskAnimationFileName(const TProject& project) {
    return files_->AskAnimationFileName(project);
}

std::string TMainForm::AskBrushContainerFileName() {
    return S(QFileDialog::getSaveFileName(this, Q(Text("STRING_CONST.shell.window.brushes")), {},
                                          "Brush Container (*.brc)"));
}

bool TMainForm::AskSaveAllOptions(SaveAllChoice& choice) {
    QDialog dialog(this);
    dialog.setObjectName("DlgSaveAllOptions");
    dialog.setWindowTitle(Q(Text("STRING_CONST.shell.saveAll.title")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* explanation = new QLabel(Q(Text("STRING_CONST.shell.saveAll.explanation")), &dialog);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    // There are three choices and the first is preselected: index 0 maps to NewProjectFiles, 1 to
    // FilesElseNewProjectFiles and 2 to FilesElseAskForFileName.
    QRadioButton* buttons[3];
    const char* keys[3] = {"newProjectFiles", "filesElseProjectFiles", "filesElseAsk"};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QRadioButton(Q(Text(std::string("STRING_CONST.shell.saveAll.") + keys[i])), &dialog);
        layout->addWidget(buttons[i]);
    }
    buttons[0]->setChecked(true);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    // Returns false on cancel and leaves choice untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    choice = buttons[1]->isChecked()   ? SaveAllChoice::FilesElseNewProjectFiles
             : buttons[2]->isChecked() ? SaveAllChoice::FilesElseAskForFileName
                                       : SaveAllChoice::NewProjectFiles;
    return true;
}

} // namespace quillet
