/*
 * Builds the modal parameter dialogs of the colour commands and a single IColourDialogs object
 * that runs them. Each dialog takes its starting values in the constructor, lays out spin boxes,
 * check boxes and radio buttons, and reads them back as one struct through Params, Settings or
 * Depths. The reduce and single-palette dialogs re-validate on every change and disable OK for
 * values outside their limits. TModalColourDialogs writes a result into the caller's struct only
 * on acceptance and returns false on Cancel, leaving the struct unchanged.
 */
#include "shell/colours_ui/colour_dialogs.h"

#include "base/texts.h"
#include "shell/ui_common/qt_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The range is set before the value, so the value is clamped to the new range and not to the spin
// box's 0..99 default. For example, 128 set first would become 99.
QSpinBox* Spin(int low, int high, int value, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

// Returns the OK button so a dialog can enable and disable it. Cancel rejects the dialog.
QPushButton* AddButtons(QDialog* dialog, QLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons->button(QDialogButtonBox::Ok);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TReducecolDlg::TReducecolDlg(int frameCount, int currentFrame, QWidget* parent)
    : QDialog(parent), frameCount_(frameCount) {
    setWindowTitle(QText("STRING_CONST.colour.dialog.reduceTitle"));
    auto* form = new QFormLayout(this);
    // Starts at the current frame. 90000 is only the spin box limit; Check compares the value with
    // frameCount.
    first = Spin(1, 90000, currentFrame, this);
    useLast = new QCheckBox(QText("STRING_CONST.colour.dialog.lastFrame"), this);
    last = Spin(1, 90000, frameCount, this);
    // The last-frame field can be edited only while useLast is checked, but Params returns its
    // value either way.
    last->setEnabled(false);
    colours = Spin(2, 255, 128, this);
    dither = new QCheckBox(QText("STRING_CONST.colour.dialog.dither"), this);
    dither->setChecked(true);
    form->addRow(QText("STRING_CONST.colour.dialog.firstFrame"), first);
    form->addRow(useLast, last);
    form->addRow(QText("STRING_CONST.colour.dialog.reduceCount"), colours);
    form->addRow(dither);
    ok_ = AddButtons(this, form);
    connect(useLast, &QCheckBox::toggled, last, &QWidget::setEnabled);
    // Every edit re-runs Check.
    for (QSpinBox* spin : {first, last, colours})
        connect(spin, &QSpinBox::valueChanged, this, &TReducecolDlg::Check);
    connect(useLast, &QCheckBox::toggled, this, &TReducecolDlg::Check);
    // Run once so that OK matches the starting values. For example, current frame 5 of 3 frames
    // opens with OK disabled.
    Check();
}

TReduceColorsParams TReducecolDlg::Params() const {
    return {first->value(), useLast->isChecked(), last->value(), colours->value(), dither->isChecked()};
}

bool TReducecolDlg::OkEnabled() const {
    return ok_->isEnabled();
}

void TReducecolDlg::Check() {
    const TReduceColorsParams p = Params();
    // The last frame is checked only while useLast is on. For example, first 4 with last 2 and
    // useLast on disables OK.
    ok_->setEnabled(p.first <= frameCount_ && (!p.useLast || (p.first <= p.last && p.last <= frameCount_)) &&
                    p.colours >= 2 && p.colours <= 256);
}

// ---------------------------------------------------------------------------------------------

TOnePalDlg::TOnePalDlg(int frameCount, bool tileMap, QWidget* parent)
    : QDialog(parent), frameCount_(frameCount) {
    setWindowTitle(QText("STRING_CONST.colour.dialog.singlePaletteTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QText("STRING_CONST.colour.dialog.singlePaletteGroup"), this);
    auto* form = new QFormLayout(group);
    // Defaults to the full range, 1..frameCount.
    first = Spin(1, 9999, 1, group);
    last = Spin(1, 9999, frameCount, group);
    usePalette = new QRadioButton(QText("STRING_CONST.colour.dialog.useCurrentPalette"), group);
    optimized = new QRadioButton(QText("STRING_CONST.colour.dialog.optimizedPalette"), group);
    usePalette->setChecked(true);
    reduce = new QCheckBox(QText("STRING_CONST.colour.dialog.reduceTo"), group);
    colours = Spin(2, 255, 128, group);
    dither = new QCheckBox(QText("STRING_CONST.colour.dialog.dither"), group);
    dither->setChecked(true);
    form->addRow(QText("STRING_CONST.colour.dialog.firstFrame"), first);
    form->addRow(QText("STRING_CONST.colour.dialog.lastFrame"), last);
    form->addRow(usePalette);
    form->addRow(optimized);
    form->addRow(reduce, colours);
    form->addRow(dither);
    layout->addWidget(group);
    ok_ = AddButtons(this, layout);
    // Reduce applies only to an optimized palette, and the count only while reducing. Each call
    // ends in Check, so OK follows too.
    auto follow = [this] {
        reduce->setEnabled(optimized->isChecked());
        colours->setEnabled(optimized->isChecked() && reduce->isChecked());
        Check();
    };
    // Listening to optimized alone is enough: the two radio buttons share a parent and are
    // exclusive, so switching either way toggles optimized.
    connect(optimized, &QRadioButton::toggled, this, follow);
    connect(reduce, &QCheckBox::toggled, this, follow);
    for (QSpinBox* spin : {first, last, colours})
        connect(spin, &QSpinBox::valueChanged, this, &TOnePalDlg::Check);
    // A tile map always covers every frame and is never dithered, so those fields are fixed and
    // disabled.
    if (tileMap) {
        first->setValue(1);
        last->setValue(frameCount);
        first->setEnabled(false);
        last->setEnabled(false);
        dither->setChecked(false);
        dither->setEnabled(false);
    }
    // Run once so the enabled states and OK match the initial choices.
    follow();
}

TSinglePaletteParams TOnePalDlg::Params() const {
    return {first->value(),      last->value(),    usePalette->isChecked(),
            reduce->isChecked(), colours->value(), dither->isChecked()};
}

bool TOnePalDlg::OkEnabled() const {
    return ok_->isEnabled();
}

void TOnePalDlg::Check() {
    const TSinglePaletteParams p = Params();
    // The colour count is checked here even while its field is disabled, and the range needs first
    // ≤ last. For example, 3..2 disables OK.
    ok_->setEnabled(p.first <= p.last && p.last <= frameCount_ && p.colours >= 2 && p.colours <= 255);
}

// ---------------------------------------------------------------------------------------------

TQuantizeDlg::TQuantizeDlg(const TQuantizeSettings& settings, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QText("STRING_CONST.colour.dialog.quantizeGroup"));
    auto* layout = new QVBoxLayout(this);
    auto* method = new QGroupBox(QText("STRING_CONST.colour.dialog.reductionMethod"), this);
    auto* methodLayout = new QVBoxLayout(method);
    nearest = new QRadioButton(QText("STRING_CONST.colour.dialog.nearestColor"), method);
    nearest->setToolTip(QText("STRING_CONST.colour.hint.nearestColor"));
    diffusion = new QRadioButton(QText("STRING_CONST.colour.dialog.errorDiffusion"), method);
    diffusion->setToolTip(QText("STRING_CONST.colour.hint.errorDiffusion"));
    methodLayout->addWidget(nearest);
    methodLayout->addWidget(diffusion);
    auto* palette = new QGroupBox(QText("STRING_CONST.colour.dialog.palette"), this);
    auto* paletteLayout = new QFormLayout(palette);
    // Here the count may reach 256, while the other two dialogs stop at 255.
    colours = Spin(2, 256, settings.colours, palette);
    optimized = new QRadioButton(QText("STRING_CONST.colour.dialog.optimizedPalette"), palette);
    optimized->setToolTip(QText("STRING_CONST.colour.hint.optimizedPalette"));
    current = new QRadioButton(QText("STRING_CONST.colour.dialog.currentPalette"), palette);
    current->setToolTip(QText("STRING_CONST.colour.hint.currentPalette"));
    paletteLayout->addRow(QText("STRING_CONST.colour.dialog.reduceCount256"), colours);
    paletteLayout->addRow(optimized);
    paletteLayout->addRow(current);
    layout->addWidget(method);
    layout->addWidget(palette);
    (settings.errorDiffusion ? diffusion : nearest)->setChecked(true);
    (settings.optimizedPalette ? optimized : current)->setChecked(true);
    AddButtons(this, layout);
}

TQuantizeSettings TQuantizeDlg::Settings() const {
    return {diffusion->isChecked(), colours->value(), optimized->isChecked()};
}

// ---------------------------------------------------------------------------------------------

TDlgModifyColorChannel::TDlgModifyColorChannel(const TChannelDepths& depths, bool hasAlpha, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QText("STRING_CONST.colour.dialog.channelsTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QText("STRING_CONST.colour.dialog.channelsGroup"), this);
    auto* form = new QFormLayout(group);
    red = Spin(2, 8, depths.redBits, group);
    green = Spin(2, 8, depths.greenBits, group);
    blue = Spin(2, 8, depths.blueBits, group);
    // Without alpha, the field is disabled rather than hidden, and Depths still returns its value.
    alpha = Spin(2, 8, depths.alphaBits, group);
    alpha->setEnabled(hasAlpha);
    form->addRow(QText("STRING_CONST.colour.dialog.red"), red);
    form->addRow(QText("STRING_CONST.colour.dialog.green"), green);
    form->addRow(QText("STRING_CONST.colour.dialog.blue"), blue);
    form->addRow(QText("STRING_CONST.colour.dialog.alpha"), alpha);
    stretch = new QCheckBox(QText("STRING_CONST.colour.dialog.stretch"), this);
    stretch->setChecked(depths.stretch);
    autoProof = new QCheckBox(QText("STRING_CONST.colour.dialog.autoProof"), this);
    // Auto proof is on at every opening; it does not come from depths.
    autoProof->setChecked(true);
    auto* proof = new QPushButton(QText("STRING_CONST.colour.dialog.proof"), this);
    layout->addWidget(group);
    layout->addWidget(stretch);
    layout->addWidget(autoProof);
    layout->addWidget(proof);
    AddButtons(this, layout);
    // Proof sends the current depths whatever autoProof is set to. Edits send them only while
    // autoProof is checked.
    connect(proof, &QPushButton::clicked, this, [this] { emit ProofRequested(Depths()); });
    auto changed = [this] {
        if (autoProof->isChecked()) emit ProofRequested(Depths());
    };
    for (QSpinBox* spin : {red, green, blue, alpha})
        connect(spin, &QSpinBox::valueChanged, this, changed);
    connect(stretch, &QCheckBox::toggled, this, changed);
}

TChannelDepths TDlgModifyColorChannel::Depths() const {
    return {red->value(), green->value(), blue->value(), alpha->value(), stretch->isChecked()};
}

} // namespace quillet

// ---------------------------------------------------------------------------------------------

namespace quillet {

namespace {

class TModalColourDialogs final : public IColourDialogs {
public:
    // params is only written: its incoming contents are not read. The same holds for
    // AskSinglePalette.
    bool AskReduceColors(QWidget* parent, int frameCount, int currentFrame,
                         TReduceColorsParams& params) override {
        TReducecolDlg dialog(frameCount, currentFrame, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        params = dialog.Params();
        return true;
    }
    bool AskSinglePalette(QWidget* parent, int frameCount, bool tileMap,
                          TSinglePaletteParams& params) override {
        TOnePalDlg dialog(frameCount, tileMap, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        params = dialog.Params();
        return true;
    }
    // settings is both input and output. It seeds the dialog and is replaced on OK.
    bool AskQuantize(QWidget* parent, TQuantizeSettings& settings) override {
        TQuantizeDlg dialog(settings, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        settings = dialog.Settings();
        return true;
    }
    bool AskChannelDepths(QWidget* parent, bool hasAlpha,
                          const std::function<void(const TChannelDepths&)>& proof,
                          TChannelDepths& depths) override {
        TDlgModifyColorChannel dialog(depths, hasAlpha, parent);
        // The lambda captures proof by reference. The dialog, and with it the connection, is
        // destroyed before this method returns. A null proof is ignored.
        QObject::connect(&dialog, &TDlgModifyColorChannel::ProofRequested, &dialog,
                         [&proof](const TChannelDepths& shown) {
                             if (proof) proof(shown);
                         });
        if (dialog.exec() != QDialog::Accepted) return false;
        depths = dialog.Depths();
        return true;
    }
};

} // namespace

IColourDialogs& ModalColourDialogs() {
    // A function-local static, so one instance is created on the first call and shared by every
    // caller.
    static TModalColourDialogs dialogs;
    return dialogs;
}

} // namespace quillet
