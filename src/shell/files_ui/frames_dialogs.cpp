/*
 * Builds the two image-series dialogs and the parser that turns a filter string into file-type
 * entries. The load dialog lists the files of a folder that match the chosen type and refills the
 * list whenever the folder is browsed or edited or the type changes; Params reads the selection
 * back as full paths. The save dialog gathers a frame range, destination, prefix, start index and
 * type. Both use FolderRow for the folder field and AddButtons for OK and Cancel, and each keeps
 * OK enabled only while its own Check finds the input usable.
 */
#include "shell/files_ui/frames_dialogs.h"

#include "base/texts.h"
#include "shell/ui_common/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {
namespace {

// A folder field with a button that browses for another folder; `changed` runs after browsing.
QLineEdit* FolderRow(QWidget* parent, QFormLayout* form, const QString& label, const QString& start,
                     const std::function<void(const QString&)>& changed) {
    // The edit and the browse button share one row widget so the form takes them as a single
    // field; zero margins keep it lined up with the other fields.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(start, row);
    edit->setObjectName("folder");
    auto* browse = new QToolButton(row);
    browse->setObjectName("browse");
    browse->setText("...");
    browse->setToolTip(QText("STRING_CONST.filecmd.dialog.browseFolder"));
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    form->addRow(label, row);
    // The dialog is the connection's context, so the connection ends with it. Browsing starts at
    // the folder currently typed, and a cancelled browse returns an empty string, which leaves
    // both the field and the callback untouched.
    QObject::connect(browse, &QToolButton::clicked, parent, [parent, edit, changed] {
        const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), edit->text());
        if (chosen.isEmpty()) return;
        edit->setText(chosen);
        // The callback is optional: the save dialog passes an empty function, so it is tested
        // before the call.
        if (changed) changed(chosen);
    });
    return edit;
}

// Returns the OK button so the caller's Check can enable or disable it.
QPushButton* AddButtons(QDialog* dialog, QVBoxLayout* layout) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(box);
    return box->button(QDialogButtonBox::Ok);
}

} // namespace

// Parts alternate between a description and its patterns. For example, "Images|*.png;*.bmp|All|*"
// gives ("Images", [*.png, *.bmp]) and ("All", [*]). A trailing description with no patterns part
// is dropped, because the loop needs i+1 in range. Empty patterns between semicolons are skipped,
// and typeKey stays empty.
std::vector<TFileTypeEntry> FileTypeEntries(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    std::vector<TFileTypeEntry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.push_back({parts[i], parts[i + 1].split(';', Qt::SkipEmptyParts), {}});
    return entries;
}

// ---- Load Animation as single Images

TLoadasFramesDlg::TLoadasFramesDlg(const TLoadAsFramesSetup& setup, QWidget* parent)
    : QDialog(parent), types_(setup.types) {
    setObjectName("TLoadasFramesDlg");
    setWindowTitle(QText("STRING_CONST.filecmd.dialog.loadFramesTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    folder = FolderRow(this, form, QText("STRING_CONST.filecmd.dialog.folder"), setup.folder,
                       [this](const QString& chosen) { ShowFolder(chosen); });
    // Typing a folder refreshes the list only when editing finishes, not on every keystroke.
    connect(folder, &QLineEdit::editingFinished, this, [this] { ShowFolder(folder->text()); });
    type = new QComboBox(this);
    type->setObjectName("type");
    for (const TFileTypeEntry& entry : types_)
        type->addItem(entry.description);
    form->addRow(QText("STRING_CONST.filecmd.dialog.fileType"), type);

    auto* hint = new QLabel(QText("STRING_CONST.filecmd.dialog.selectImages"), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    files = new QListWidget(this);
    files->setObjectName("files");
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(files, 1);

    quantize = new QPushButton(QText("STRING_CONST.filecmd.dialog.quantize"), this);
    quantize->setObjectName("quantize");
    // The button works only when a callback was supplied. The lambda holds its own copy of the
    // function, so the setup need not outlive the dialog.
    quantize->setEnabled(bool(setup.quantize));
    layout->addWidget(quantize);
    connect(quantize, &QPushButton::clicked, this, [run = setup.quantize] {
        if (run) run();
    });
    append = new QCheckBox(QText("STRING_CONST.filecmd.dialog.append"), this);
    append->setObjectName("append");
    // Params also tests isEnabled, so a checked but disabled box never asks for appending.
    append->setEnabled(setup.canAppend);
    layout->addWidget(append);

    auto* alignRow = new QHBoxLayout;
    alignRow->addWidget(new QLabel(QText("STRING_CONST.filecmd.dialog.alignAt"), this));
    // The loop runs over the addresses of the two member pointers, so one body creates and stores
    // both spin boxes.
    for (QSpinBox** spin : {&alignX, &alignY}) {
        *spin = new QSpinBox(this);
        (*spin)->setRange(-32768, 32768);
        alignRow->addWidget(*spin);
    }
    alignX->setObjectName("alignX");
    alignY->setObjectName("alignY");
    alignX->setPrefix("X: ");
    alignY->setPrefix("Y: ");
    alignRow->addStretch(1);
    layout->addLayout(alignRow);
    ok_ = AddButtons(this, layout);

    connect(type, &QComboBox::currentIndexChanged, this, [this] { ShowFolder(folder->text()); });
    connect(files, &QListWidget::itemSelectionChanged, this, &TLoadasFramesDlg::Check);
    // The first listing comes last because ShowFolder reads type and files and then calls Check,
    // which needs ok_.
    ShowFolder(setup.folder);
}

// Clearing the list also clears the selection, so the closing Check disables OK until the user
// selects again.
void TLoadasFramesDlg::ShowFolder(const QString& path) {
    files->clear();
    QStringList patterns;
    const int index = type->currentIndex();
    // The index is -1 while the combo is empty. With no valid type, or a type without patterns,
    // every file is listed through "*".
    if (index >= 0 && index < int(types_.size())) patterns = types_[size_t(index)].patterns;
    if (patterns.isEmpty()) patterns << "*";
    QDir dir(path);
    // Alphabetical, as the frames will be loaded; name filters match regardless of case.
    QStringList names = dir.entryList(patterns, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    files->addItems(names);
    Check();
}

QString TLoadasFramesDlg::Folder() const {
    return folder->text();
}

TLoadAsFramesParams TLoadasFramesDlg::Params() const {
    TLoadAsFramesParams params;
    const QDir dir(folder->text());
    // Rows are walked in list order, not selection order, so the paths come out in the order
    // shown. Each name is joined to the folder text as it reads at this moment.
    for (int row = 0; row < files->count(); ++row)
        if (files->item(row)->isSelected())
            params.files.push_back(dir.filePath(files->item(row)->text()).toStdString());
    params.append = append->isEnabled() && append->isChecked();
    params.alignX = alignX->value();
    params.alignY = alignY->value();
    return params;
}

void TLoadasFramesDlg::Check() {
    // OK needs at least one selected file.
    ok_->setEnabled(!files->selectedItems().isEmpty());
}

// ---- Save as Image Series

TSaveAsFramesDlg::TSaveAsFramesDlg(const TSaveAsFramesSetup& setup, QWidget* parent)
    : QDialog(parent), types_(setup.types) {
    setObjectName("TSaveAsFramesDlg");
    setWindowTitle(QText("STRING_CONST.filecmd.dialog.saveFramesTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* range = new QGroupBox(this);
    auto* rangeForm = new QFormLayout(range);
    // A frame count below 1 is treated as 1, so both spin ranges are never empty.
    const int frames = std::max(1, setup.frameCount);
    first = new QSpinBox(range);
    first->setObjectName("first");
    last = new QSpinBox(range);
    last->setObjectName("last");
    for (QSpinBox* spin : {first, last})
        spin->setRange(1, frames);
    // Initial values are clamped into the range; with 5 frames, a first of 0 becomes 1 and a last
    // of 9 becomes 5.
    first->setValue(std::clamp(setup.initial.first, 1, frames));
    last->setValue(std::clamp(setup.initial.last, 1, frames));
    rangeForm->addRow(QText("STRING_CONST.filecmd.dialog.firstFrame"), first);
    rangeForm->addRow(QText("STRING_CONST.filecmd.dialog.lastFrame"), last);
    layout->addWidget(range);

    auto* form = new QFormLayout;
    layout->addLayout(form);
    folder = FolderRow(this, form, QText("STRING_CONST.filecmd.dialog.destination"),
                       QString::fromStdString(setup.initial.folder), {});
    prefix = new QLineEdit(QString::fromStdString(setup.initial.prefix), this);
    prefix->setObjectName("prefix");
    form->addRow(QText("STRING_CONST.filecmd.dialog.prefix"), prefix);
    // Shown in upper case and cut to 10 characters, the same limit setMaxLength enforces on later
    // edits.
    startIndex = new QLineEdit(QString::fromStdString(setup.initial.startIndex).toUpper().left(10), this);
    startIndex->setObjectName("startIndex");
    startIndex->setMaxLength(10);
    startIndex->setToolTip(QText("STRING_CONST.filecmd.hint.startIndex"));
    form->addRow(QText("STRING_CONST.filecmd.dialog.startIndex"), startIndex);
    // textEdited fires only for user edits, so the setText here does not re-enter the handler. The
    // cursor is restored because setText moves it to the end.
    connect(startIndex, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text == text.toUpper()) return;
        const int cursor = startIndex->cursorPosition();
        startIndex->setText(text.toUpper());
        startIndex->setCursorPosition(cursor);
    });
    type = new QComboBox(this);
    type->setObjectName("type");
    // The last entry whose typeKey matches is preselected, and without a match the first is. An
    // empty list gives -1, so Params yields an empty key and Check disables OK.
    int preselected = 0;
    for (size_t i = 0; i < types_.size(); ++i) {
        type->addItem(types_[i].description);
        if (types_[i].typeKey == setup.initial.typeKey) preselected = int(i);
    }
    type->setCurrentIndex(types_.empty() ? -1 : preselected);
    form->addRow(QText("STRING_CONST.filecmd.dialog.fileType"), type);
    ok_ = AddButtons(this, layout);
    connect(folder, &QLineEdit::textChanged, this, &TSaveAsFramesDlg::Check);
    connect(type, &QComboBox::currentIndexChanged, this, &TSaveAsFramesDlg::Check);
    Check();
}

TSaveAsFramesParams TSaveAsFramesDlg::Params() const {
    TSaveAsFramesParams params;
    // Sorting the two values turns a reversed range such as 7..3 into 3..7.
    params.first = std::min(first->value(), last->value());
    params.last = std::max(first->value(), last->value());
    params.folder = folder->text().toStdString();
    params.prefix = prefix->text().toStdString();
    params.startIndex = startIndex->text().toStdString();
    const int index = type->currentIndex();
    params.typeKey = index >= 0 && index < int(types_.size()) ? types_[size_t(index)].typeKey : std::string();
    return params;
}

bool TSaveAsFramesDlg::OkEnabled() const {
    return ok_->isEnabled();
}

void TSaveAsFramesDlg::Check() {
    const int index = type->currentIndex();
    // OK needs a folder that is not blank and a valid type index.
    ok_->setEnabled(!folder->text().trimmed().isEmpty() && index >= 0 && index < int(types_.size()));
}

} // namespace quillet
