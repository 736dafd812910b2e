/*
 * Edits a copy of TPaintModeSettings and shows its dither slots as pattern previews. TDitherStrip
 * only draws the levels it is given and reports clicked slots. The dialog keeps the levels, the
 * selected slot and the inverse flag in values_ and pushes them to the strip through RefreshStrip
 * after each change. The percentages and check boxes stay in the widgets until Values() reads them
 * over values_. loading_ is raised while code sets widgets, so their signals do not emit changed.
 * The formula row works directly on a TMathLib set given by SetFormulas.
 */
#include "shell/brush_ui/paint_mode_dialog.h"

#include "base/texts.h"
#include "colour/formulas.h"
#include "model/dither.h"
#include "shell/brush_ui/formula_dialog.h"
#include "shell/ui_common/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

// Each preview is kCell pixels square with kGap pixels on every side, so one slot takes 20 pixels
// across and down.
constexpr int kCell = 16;
constexpr int kGap = 2;

QSpinBox* Spin(int low, int high, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    return box;
}

} // namespace

TDitherStrip::TDitherStrip(QWidget* parent) : QWidget(parent) {
    setToolTip(QText("STRING_CONST.brushui.hint.ditherStrip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TDitherStrip::SetLevels(const std::array<int, TPaintModeSettings::kDitherSlots>& levels, int selected,
                             bool inverse) {
    levels_ = levels;
    // Clamped so the highlight always lands on an existing slot.
    selected_ = std::clamp(selected, 0, TPaintModeSettings::kDitherSlots - 1);
    inverse_ = inverse;
    update();
}

QSize TDitherStrip::sizeHint() const {
    // One 20 x 20 cell per slot; with 10 slots this is 200 x 20.
    return {TPaintModeSettings::kDitherSlots * (kCell + 2 * kGap), kCell + 2 * kGap};
}

void TDitherStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The pattern a stroke would paint at this level: a pixel is kept where the level is above the
    // threshold (the complement when inverse).
    for (int s = 0; s < TPaintModeSettings::kDitherSlots; ++s) {
        QImage cell(kCell, kCell, QImage::Format_RGB32);
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                // XOR with inverse_: at level 128, a pixel whose threshold is 100 comes out black,
                // or white when inverse is set.
                const bool on = (levels_[size_t(s)] > DitherLevel16(x, y)) != inverse_;
                cell.setPixel(x, y, on ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
        const int left = s * (kCell + 2 * kGap);
        painter.drawImage(left + kGap, kGap, cell);
        if (s == selected_) {
            painter.setPen(palette().color(QPalette::Highlight));
            // The frame covers the whole 20-pixel slot; the -1 keeps the pen's right and bottom
            // edges inside it.
            painter.drawRect(left, 0, kCell + 2 * kGap - 1, kCell + 2 * kGap - 1);
        }
    }
}

void TDitherStrip::mousePressEvent(QMouseEvent* event) {
    // The slot comes from the x position: x = 45 gives 45 / 20 = slot 2. Clicks to the right of
    // the last slot are ignored.
    const int slot = int(event->position().x()) / (kCell + 2 * kGap);
    if (slot < 0 || slot >= TPaintModeSettings::kDitherSlots) return;
    selected_ = slot;
    update();
    emit slotClicked(slot);
}

TPaintModeDialog::TPaintModeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("TPaintModeDialog");
    setWindowTitle(QText("STRING_CONST.brushui.caption.paintModeSettings"));
    auto* form = new QFormLayout;
    // Brighten and translucent run from 0 to 100, saturation and hue from -100 to 100.
    brighten_ = Spin(0, 100, this);
    translucent_ = Spin(0, 100, this);
    saturation_ = Spin(-100, 100, this);
    hue_ = Spin(-100, 100, this);
    form->addRow(QText("STRING_CONST.brushui.label.brighten"), brighten_);
    form->addRow(QText("STRING_CONST.brushui.label.translucent"), translucent_);
    form->addRow(QText("STRING_CONST.brushui.label.saturation"), saturation_);
    form->addRow(QText("STRING_CONST.brushui.label.hue"), hue_);

    dither_ = new QCheckBox(this);
    inverse_ = new QCheckBox(QText("STRING_CONST.brushui.label.inverse"), this);
    auto* ditherRow = new QHBoxLayout;
    ditherRow->addWidget(dither_);
    ditherRow->addWidget(inverse_);
    ditherRow->addStretch();
    form->addRow(QText("STRING_CONST.brushui.label.dither"), ditherRow);

    strip_ = new TDitherStrip(this);
    form->addRow(QString(), strip_);
    // 0 to 256, the same range SetLevel clamps to.
    level_ = Spin(0, 256, this);
    levelBar_ = new QScrollBar(Qt::Horizontal, this);
    levelBar_->setRange(0, 256);
    level_->setToolTip(QText("STRING_CONST.brushui.hint.ditherLevel"));
    levelBar_->setToolTip(QText("STRING_CONST.brushui.hint.ditherLevel"));
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(level_);
    levelRow->addWidget(levelBar_, 1);
    form->addRow(QString(), levelRow);

    formula_ = new QComboBox(this);
    formulaAdd_ = new QPushButton(QText("STRING_CONST.brushui.button.formulaAdd"), this);
    formulaEdit_ = new QPushButton(QText("STRING_CONST.brushui.button.formulaEdit"), this);
    formulaDelete_ = new QPushButton(QText("STRING_CONST.brushui.button.formulaDelete"), this);
    auto* formulaRow = new QHBoxLayout;
    formulaRow->addWidget(formula_, 1);
    formulaRow->addWidget(formulaAdd_);
    formulaRow->addWidget(formulaEdit_);
    formulaRow->addWidget(formulaDelete_);
    form->addRow(QText("STRING_CONST.brushui.label.formula"), formulaRow);
    // activated fires only on a user choice, so refilling the box does not change the set's
    // current formula.
    connect(formula_, &QComboBox::activated, this, [this](int index) {
        if (!formulas_) return;
        formulas_->SetCurrent(index);
        emit formulasChanged();
    });
    // A new record starts as a default TFormula and is added only if the formula dialog was
    // accepted.
    connect(formulaAdd_, &QPushButton::clicked, this, [this] {
        TFormula formula;
        if (!formulas_ || !EditFormula(formula)) return;
        formulas_->Add(formula);
        RefillFormulas();
        emit formulasChanged();
    });
    // Edits a copy of the current formula and replaces it at the same index only on acceptance.
    connect(formulaEdit_, &QPushButton::clicked, this, [this] {
        if (!formulas_ || !formulas_->CurrentFormula()) return;
        TFormula formula = *formulas_->CurrentFormula();
        if (!EditFormula(formula)) return;
        formulas_->Replace(formulas_->Current(), formula);
        RefillFormulas();
        emit formulasChanged();
    });
    connect(formulaDelete_, &QPushButton::clicked, this, [this] {
        if (!formulas_ || !formulas_->CurrentFormula()) return;
        formulas_->Delete(formulas_->Current());
        RefillFormulas();
        emit formulasChanged();
    });
    // With no set, the formula widgets start disabled and the list empty.
    SetFormulas(nullptr, nullptr);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    auto notify = [this] {
        if (!loading_) emit changed();
    };
    for (QSpinBox* box : {brighten_, translucent_, saturation_, hue_})
        connect(box, &QSpinBox::valueChanged, this, notify);
    connect(dither_, &QCheckBox::toggled, this, notify);
    // Inverse is also written into values_, because the strip is drawn from values_ rather than
    // from the check box.
    connect(inverse_, &QCheckBox::toggled, this, [this, notify](bool on) {
        values_.ditherInverse = on;
        RefreshStrip();
        notify();
    });
    connect(strip_, &TDitherStrip::slotClicked, this, &TPaintModeDialog::SelectSlot);
    connect(level_, &QSpinBox::valueChanged, this, &TPaintModeDialog::SetLevel);
    connect(levelBar_, &QScrollBar::valueChanged, this, &TPaintModeDialog::SetLevel);
    // Pushes the default settings into the widgets so they start in step with values_.
    Load(values_);
}

void TPaintModeDialog::Load(const TPaintModeSettings& settings) {
    values_ = settings;
    // Clamping first keeps selectedSlot a valid index for the lookup below.
    values_.Clamp();
    // While loading_ is set, each setValue still runs its connected slots, SetLevel included, but
    // none of them emits changed.
    loading_ = true;
    brighten_->setValue(values_.brightenPercent);
    translucent_->setValue(values_.translucentPercent);
    saturation_->setValue(values_.saturationPercent);
    hue_->setValue(values_.huePercent);
    dither_->setChecked(values_.dither);
    inverse_->setChecked(values_.ditherInverse);
    const int level = values_.ditherSlots[size_t(values_.selectedSlot)];
    level_->setValue(level);
    levelBar_->setValue(level);
    RefreshStrip();
    loading_ = false;
}

TPaintModeSettings TPaintModeDialog::Values() const {
    // Widget values override the percentage and on/off fields; the levels and the selected slot
    // come from values_ as SetLevel and SelectSlot left them.
    TPaintModeSettings result = values_;
    result.brightenPercent = brighten_->value();
    result.translucentPercent = translucent_->value();
    result.saturationPercent = saturation_->value();
    result.huePercent = hue_->value();
    result.dither = dither_->isChecked();
    result.ditherInverse = inverse_->isChecked();
    result.Clamp();
    return result;
}

void TPaintModeDialog::SelectSlot(int slot) {
    values_.selectedSlot = std::clamp(slot, 0, TPaintModeSettings::kDitherSlots - 1);
    // The previous flag is restored rather than cleared, so an outer loading state survives.
    const bool was = loading_;
    loading_ = true;
    // Setting the level widgets calls SetLevel, which writes the same value back into the slot;
    // loading_ stops it from emitting, leaving the single changed below.
    level_->setValue(values_.ditherSlots[size_t(values_.selectedSlot)]);
    levelBar_->setValue(values_.ditherSlots[size_t(values_.selectedSlot)]);
    loading_ = was;
    RefreshStrip();
    if (!loading_) emit changed();
}

void TPaintModeDialog::SetLevel(int level) {
    level = std::clamp(level, 0, 256);
    values_.ditherSlots[size_t(values_.selectedSlot)] = level;
    // The spin box and the scroll bar follow each other; setValue of an equal value emits nothing.
    level_->setValue(level);
    // The other widget's signal re-enters SetLevel once with the same level, where both setValue
    // calls are no-ops, so the recursion stops.
    levelBar_->setValue(level);
    RefreshStrip();
    if (!loading_) emit changed();
}

void TPaintModeDialog::SetFormulas(TMathLib* formulas, TPalette* palette) {
    formulas_ = formulas;
    palette_ = palette;
    for (QWidget* w : std::initializer_list<QWidget*>{formula_, formulaAdd_, formulaEdit_, formulaDelete_})
        w->setEnabled(formulas_ && palette_);
    RefillFormulas();
}

void TPaintModeDialog::RefillFormulas() {
    formula_->clear();
    if (!formulas_) return;
    for (const TFormula& f : formulas_->Formulas()) {
        const QString title = QString::fromStdString(f.title);
        // A formula whose Broken() is true is listed under the broken-label text built from its
        // title.
        formula_->addItem(f.Broken() ? QString::fromStdString(Text("STRING_CONST.mathlib.label.broken", {f.title}))
                                     : title);
    }
    // Reselects the set's current entry, because clear and rebuild lose the selection.
    formula_->setCurrentIndex(formulas_->Current());
}

bool TPaintModeDialog::EditFormula(TFormula& formula) {
    if (!palette_) return false;
    // Modal; the caller's record stays untouched unless the dialog is accepted.
    TDlgFormulaSettings dialog(formula, *palette_, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    formula = dialog.Formula();
    return true;
}

void TPaintModeDialog::RefreshStrip() {
    strip_->SetLevels(values_.ditherSlots, values_.selectedSlot, values_.ditherInverse);
}

} // namespace quillet
