/*
 * Builds three modal dialogs for format options: the column and row grid of a strip image, the row
 * count of a strip to be written, and the AVI form with its key-frame interval. TQtFormatDialogs
 * runs each one and copies the result back into the caller's struct only when the dialog is
 * accepted. The strip dialogs check their values when OK is pressed through the shared Buttons
 * helper; when the grid does not fit, TryAccept shows an error and the dialog stays open. Each
 * dialog keeps the incoming query, and Result writes the edited fields over a copy of it, so
 * fields without a widget pass through unchanged.
 */
#include "shell/files_ui/format_dialogs_ui.h"

#include "base/services.h"
#include "base/texts.h"
#include "formats/strip_codec.h"
#include "shell/ui_common/qt_text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The value is clamped into the box's range, so 0 or a negative count shows as 1 and an oversized
// one shows as kStripMaxSide.
QSpinBox* SideBox(const char* name, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(1, kStripMaxSide);
    box->setValue(std::clamp(value, 1, kStripMaxSide));
    return box;
}

// OK runs `accept` (which may refuse with a message); Cancel rejects.
QDialogButtonBox* Buttons(QDialog* dialog, const std::function<bool()>& accept) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // When accept returns false, OK does nothing and the dialog stays open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, accept] {
        if (accept()) dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ---- AnimStrip Settings -------------------------------------------------------------------------

TDlgAnimStripSize::TDlgAnimStripSize(const TStripSizeQuery& query, QWidget* parent)
    : QDialog(parent), query_(query) {
    // The object names let findChild locate each widget by name.
    setObjectName("TDlgAnimStripSize");
    setWindowTitle(QText("STRING_CONST.strip.dialog.sizeTitle"));
    auto* form = new QFormLayout;
    form->addRow(QText("STRING_CONST.strip.dialog.imageSize"),
                 new QLabel(QString("%1 x %2").arg(query.imageWidth).arg(query.imageHeight), this));
    columns = SideBox("columns", query.columns, this);
    rows = SideBox("rows", query.rows, this);
    frames = new QLabel(this);
    frames->setObjectName("frames");
    frameSize = new QLabel(this);
    frameSize->setObjectName("frameSize");
    form->addRow(QText("STRING_CONST.strip.dialog.columns"), columns);
    form->addRow(QText("STRING_CONST.strip.dialog.rows"), rows);
    form->addRow(QText("STRING_CONST.strip.dialog.frames"), frames);
    form->addRow(QText("STRING_CONST.strip.dialog.frameSize"), frameSize);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons(this, [this] { return TryAccept(); }));
    connect(columns, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    connect(rows, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    // Called once here so the labels are filled before the user changes anything.
    Refresh();
}

// When the grid fits, the labels show the frame count and the integer size of one cell; for
// example, a 256 x 64 image with 4 columns and 1 row shows 4 frames of 64 x 64. Otherwise they
// show a message and dashes.
void TDlgAnimStripSize::Refresh() {
    const TStripSizeQuery q = Result();
    if (StripGridFits(q.imageWidth, q.imageHeight, q.columns, q.rows)) {
        frames->setText(QString::number(q.columns * q.rows));
        frameSize->setText(QString("%1 x %2").arg(q.imageWidth / q.columns).arg(q.imageHeight / q.rows));
    } else {
        frames->setText(QText("STRING_CONST.strip.noMatch"));
        frameSize->setText("---");
    }
}

TStripSizeQuery TDlgAnimStripSize::Result() const {
    TStripSizeQuery q = query_;
    q.columns = columns->value();
    q.rows = rows->value();
    return q;
}

bool TDlgAnimStripSize::TryAccept() {
    const TStripSizeQuery q = Result();
    if (StripGridFits(q.imageWidth, q.imageHeight, q.columns, q.rows)) return true;
    services().messages->Show(MessageKind::Error, Text("STRING_CONST.strip.error.sizeMismatch"));
    return false;
}

// ---- AnimStrip Layout ---------------------------------------------------------------------------

TDlgAnimStripLayout::TDlgAnimStripLayout(const TStripLayoutQuery& query, QWidget* parent)
    : QDialog(parent), query_(query) {
    setObjectName("TDlgAnimStripLayout");
    setWindowTitle(QText("STRING_CONST.strip.dialog.layoutTitle"));
    auto* form = new QFormLayout;
    rows = SideBox("rows", query.rows, this);
    grid = new QLabel(this);
    grid->setObjectName("grid");
    form->addRow(QText("STRING_CONST.strip.dialog.rows"), rows);
    form->addRow(QText("STRING_CONST.strip.dialog.grid"), grid);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons(this, [this] { return TryAccept(); }));
    connect(rows, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    Refresh();
}

// The column count is frames divided by rows, rounded up: 10 frames in 3 rows gives (10 + 2) / 3 =
// 4, shown as "4 x 3". A frame count of 0 counts as 1, and the box's range keeps r at 1 or more,
// so there is no division by zero.
void TDlgAnimStripLayout::Refresh() {
    const int r = rows->value();
    const int frames = std::max(query_.frames, 1);
    grid->setText(QString("%1 x %2").arg((frames + r - 1) / r).arg(r));
}

TStripLayoutQuery TDlgAnimStripLayout::Result() const {
    TStripLayoutQuery q = query_;
    q.rows = rows->value();
    return q;
}

bool TDlgAnimStripLayout::TryAccept() {
    // The check uses the query's own frame count, without the minimum of 1 that Refresh applies.
    if (StripRowsFit(query_.frames, rows->value())) return true;
    services().messages->Show(MessageKind::Error, Text("STRING_CONST.strip.error.rowsMismatch"));
    return false;
}

// ---- compressor ---------------------------------------------------------------------------------

namespace {
// Parallel tables: combo entry i stands for kForms[i] and is labelled by kFormNames[i], and the
// static_assert keeps the two the same length.
constexpr TAviForm kForms[] = {TAviForm::Rgb24, TAviForm::Rgb32, TAviForm::Rgb16, TAviForm::Indexed8, TAviForm::Rle8};
constexpr const char* kFormNames[] = {"STRING_CONST.avi.form.rgb24", "STRING_CONST.avi.form.rgb32",
                                      "STRING_CONST.avi.form.rgb16", "STRING_CONST.avi.form.indexed8",
                                      "STRING_CONST.avi.form.rle8"};
static_assert(std::size(kForms) == std::size(kFormNames));
} // namespace

TDlgAviCompressor::TDlgAviCompressor(const TAviCompressorOptions& options, QWidget* parent)
    : QDialog(parent), options_(options) {
    setObjectName("TDlgAviCompressor");
    setWindowTitle(QText("STRING_CONST.avi.dialog.title"));
    form = new QComboBox(this);
    form->setObjectName("form");
    // A handler whose form is not in the table leaves the combo on its first entry, which
    // QComboBox selects when the first item is added.
    const TAviForm current = AviFormOfHandler(options.handler);
    for (size_t i = 0; i < std::size(kForms); ++i) {
        form->addItem(QText(kFormNames[i]));
        if (kForms[i] == current) form->setCurrentIndex(int(i));
    }
    keyFrameEvery = new QSpinBox(this);
    keyFrameEvery->setObjectName("keyFrameEvery");
    keyFrameEvery->setRange(1, 9999);
    keyFrameEvery->setValue(std::max(options.keyFrameEvery, 1));
    auto* rows = new QFormLayout;
    rows->addRow(QText("STRING_CONST.avi.dialog.form"), form);
    rows->addRow(QText("STRING_CONST.avi.dialog.keyFrames"), keyFrameEvery);
    // The key-frame interval can be edited only for the Rle8 form; it is enabled or disabled again
    // on every change of form.
    auto refresh = [this] { keyFrameEvery->setEnabled(kForms[size_t(form->currentIndex())] == TAviForm::Rle8); };
    connect(form, &QComboBox::currentIndexChanged, this, refresh);
    refresh();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    // Any combination of form and interval is accepted.
    layout->addWidget(Buttons(this, [] { return true; }));
}

TAviCompressorOptions TDlgAviCompressor::Result() const {
    TAviCompressorOptions result = options_;
    // A current index of -1 is treated as the first form so that the table lookup stays in bounds.
    result.handler = AviHandlerOfForm(kForms[size_t(std::max(form->currentIndex(), 0))]);
    result.keyFrameEvery = keyFrameEvery->value();
    return result;
}

// ---- installed for the editor -------------------------------------------------------------------

TQtFormatDialogs::TQtFormatDialogs(QWidget* parent, std::function<void(const TAviCompressorOptions&)> remember)
    : parent_(parent), remember_(std::move(remember)) {}

// On cancel the query is returned exactly as it came in.
bool TQtFormatDialogs::AskStripSize(TStripSizeQuery& query) {
    TDlgAnimStripSize dialog(query, parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    query = dialog.Result();
    return true;
}

bool TQtFormatDialogs::AskStripLayout(TStripLayoutQuery& query) {
    TDlgAnimStripLayout dialog(query, parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    query = dialog.Result();
    return true;
}

bool TQtFormatDialogs::AskAviCompressor(TAviCompressorOptions& options) {
    TDlgAviCompressor dialog(options, parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    options = dialog.Result();
    // The callback runs only on OK, and only when one was given.
    if (remember_) remember_(options);
    return true;
}

} // namespace quillet
