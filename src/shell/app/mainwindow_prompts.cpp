#include "shell/app/mainwindow.h"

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
#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillet {

// ---- File dialogs of the save flows ----

std::string TMainForm::AskProjectFileName(const TProject& project) {
    return S(QFileDialog::getSaveFileName(this, Command(cmd::miSaveProjectas)->text().remove('&'),
                                          Q(ShortName(project)), "Quillet Project (*.qlp)"));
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
    if (dialog.exec() != QDialog::Accepted) return false;
    choice = buttons[1]->isChecked()   ? SaveAllChoice::FilesElseNewProjectFiles
             : buttons[2]->isChecked() ? SaveAllChoice::FilesElseAskForFileName
                                       : SaveAllChoice::NewProjectFiles;
    return true;
}

} // namespace quillet
