/*
 * Builds the modal Qt dialogs for the shape tools' settings: line spacing, shape fill style, flood
 * fill, spray, lock grid with symmetry, and pattern drawing. Each dialog's constructor copies the
 * given values into named widgets whose ranges hold them in bounds. Its `Values()` (or `Value()`)
 * reads the widgets back into a fresh settings record, usually finished by the record's own
 * `Clamp`. `ModalShapeDialogs` runs a dialog with `exec()` and writes the result into the caller's
 * values only when the dialog is accepted, so Cancel leaves them as they were.
 */
#include "shell/shapes_ui/shape_dialogs.h"

#include "base/numeric.h"
#include "base/texts.h"
#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "shell/ui_common/qt_text.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace quillet {

namespace {

// The initial value goes through `Clamp` with the same bounds before `setValue`, and `QSpinBox`
// itself holds any value inside `[low, high]`. So `Spin(2, 1024, 0, …)` starts at 2.
QSpinBox* Spin(int low, int high, int value, QWidget* parent, const char* name) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    spin->setValue(Clamp(value, low, high));
    return spin;
}

QRadioButton* Radio(const QString& caption, const char* name, QWidget* parent) {
    auto* radio = new QRadioButton(caption, parent);
    radio->setObjectName(name);
    return radio;
}

// An out-of-range `current` (negative, or not below the item count) selects item 0. With no items
// at all, the combo is left without a current item.
QComboBox* Combo(const std::vector<std::string>& items, int current, const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const std::string& item : items)
        combo->addItem(QString::fromStdString(item));
    combo->setCurrentIndex(current >= 0 && current < combo->count() ? current : 0);
    return combo;
}

// The checked button's index; `fallback` when none is checked.
template <size_t N> int Checked(const std::array<QRadioButton*, N>& radios, int fallback) {
    // Returns the first checked button. Buttons sharing a parent are auto-exclusive in Qt, so
    // normally at most one is checked.
    for (size_t i = 0; i < N; ++i)
        if (radios[i]->isChecked()) return int(i);
    return fallback;
}

// Checks button `index`, or button `fallback` when the index is not one of them.
template <size_t N> void Check(const std::array<QRadioButton*, N>& radios, int index, int fallback) {
    // `fallback` is used unchecked, so it must itself be a valid index. For example, `Check(type,
    // 5, kLineContinuous)` checks the continuous button.
    radios[size_t(index >= 0 && index < int(N) ? index : fallback)]->setChecked(true);
}

// OK is wired to `accept` and Cancel to `reject`, which is what `exec()` in `Run` tests. The
// button box is added last, so it sits below the dialog's other widgets.
void AddButtons(QDialog* dialog, QBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

// Colour references keep red in the low byte.
QColor FromReference(uint32_t reference) {
    // For example, reference 0x0000FF gives pure red (255, 0, 0). Bits above the low three bytes
    // are ignored.
    return QColor(int(reference & 0xFF), int((reference >> 8) & 0xFF), int((reference >> 16) & 0xFF));
}

// This is the inverse of `FromReference`, and the top byte is always zero. For example, green (0,
// 255, 0) gives 0x00FF00.
uint32_t ToReference(const QColor& colour) {
    return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TSpacingDlg::TSpacingDlg(const TLineSettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName("TSpacingDlg");
    setWindowTitle(QText("STRING_CONST.shapeui.title.lineDrawing"));
    auto* layout = new QVBoxLayout(this);
    // `names[i]` is indexed for every button, so `LineTypeNames()` must return at least as many
    // names as `type` has buttons.
    const std::vector<std::string> names = LineTypeNames();
    static const char* const kNames[] = {"rbContinuous", "rbEveryNth", "rbTotalN"};
    for (size_t i = 0; i < type.size(); ++i) {
        type[i] = Radio(QString::fromStdString(names[i]), kNames[i], this);
        layout->addWidget(type[i]);
    }
    type[kLineContinuous]->setToolTip(QText("STRING_CONST.shapeui.hint.continuous"));
    // A stored type that is not a button index falls back to the continuous button.
    Check(type, settings.type, kLineContinuous);
    auto* form = new QFormLayout;
    spacing = Spin(2, 1024, settings.spacing, this, "seSpacing");
    form->addRow(QText("STRING_CONST.shapeui.label.spacing"), spacing);
    layout->addLayout(form);
    // N means nothing to continuous lines.
    auto follow = [this] { spacing->setEnabled(!type[kLineContinuous]->isChecked()); };
    // Only the continuous button's `toggled` is watched. Moving between the other two types never
    // changes that button's state, while entering or leaving continuous always toggles it.
    connect(type[kLineContinuous], &QRadioButton::toggled, this, follow);
    // This is called once by hand because the initial check was made before the connection, so no
    // `toggled` signal reached `follow`.
    follow();
    AddButtons(this, layout);
}

// The record starts fresh, so any field not read from a widget keeps its default before `Clamp`
// runs.
TLineSettings TSpacingDlg::Values() const {
    TLineSettings settings;
    settings.type = Checked(type, kLineContinuous);
    settings.spacing = spacing->value();
    settings.Clamp();
    return settings;
}

// ---------------------------------------------------------------------------------------------

TFillStyleDlg::TFillStyleDlg(int initial, QWidget* parent) : QDialog(parent) {
    setObjectName("TFillStyleDlg");
    setWindowTitle(QText("STRING_CONST.shapeui.title.fillStyle"));
    auto* layout = new QVBoxLayout(this);
    const std::vector<std::string> names = ShapeFillStyleNames();
    static const char* const kNames[] = {"rbSingleColor", "rbBrushPattern", "rbBrushWrap"};
    static const char* const kHints[] = {"STRING_CONST.shapeui.hint.singleColor",
                                         "STRING_CONST.shapeui.hint.brushPattern",
                                         "STRING_CONST.shapeui.hint.brushWrap"};
    for (size_t i = 0; i < style.size(); ++i) {
        style[i] = Radio(QString::fromStdString(names[i]), kNames[i], this);
        style[i]->setToolTip(QText(kHints[i]));
        layout->addWidget(style[i]);
    }
    // An unknown initial style opens with the single-colour button checked.
    Check(style, initial, kShapeFillSingleColor);
    AddButtons(this, layout);
}

int TFillStyleDlg::Value() const {
    return Checked(style, kShapeFillSingleColor);
}

// ---------------------------------------------------------------------------------------------

TGFillDialog::TGFillDialog(const TFloodFillDialogValues& values, QWidget* parent) : QDialog(parent) {
    setObjectName("TGFillDialog");
    setWindowTitle(QText("STRING_CONST.shapeui.title.fillStyle"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The combo index is the stored style itself. An out-of-range style opens at the first entry.
    style = Combo(FloodFillStyleNames(), values.fill.style, "cbStyle", this);
    tolerance = Spin(0, 255, values.fill.tolerance, this, "seTolerance");
    tolerance->setToolTip(QText("STRING_CONST.shapeui.hint.tolerance"));
    dithering = Combo(FillDitheringNames(), values.fill.dithering, "cbDithering", this);
    isolated = new QCheckBox(QText("STRING_CONST.shapeui.check.isolated"), this);
    isolated->setObjectName("cbIsolated");
    isolated->setToolTip(QText("STRING_CONST.shapeui.hint.isolated"));
    isolated->setChecked(values.fill.isolated);
    // The repeat count allows 0 to 9998. `Values()` clamps it to the same range again.
    repeat = Spin(0, 9998, values.repeat, this, "seRepeat");
    form->addRow(QText("STRING_CONST.shapeui.label.fillStyle"), style);
    form->addRow(QText("STRING_CONST.shapeui.label.tolerance"), tolerance);
    form->addRow(QText("STRING_CONST.shapeui.label.dithering"), dithering);
    form->addRow(isolated);
    form->addRow(QText("STRING_CONST.shapeui.label.fillRepeat"), repeat);
    layout->addLayout(form);
    AddButtons(this, layout);
}

TFloodFillDialogValues TGFillDialog::Values() const {
    TFloodFillDialogValues values;
    values.fill.style = style->currentIndex();
    values.fill.tolerance = tolerance->value();
    values.fill.dithering = dithering->currentIndex();
    values.fill.isolated = isolated->isChecked();
    // Only the four fill fields are clamped by the fill record. The repeat count is clamped
    // separately on the next line.
    values.fill.Clamp();
    values.repeat = Clamp(repeat->value(), 0, 9998);
    return values;
}

// ---------------------------------------------------------------------------------------------

TSprayDialog::TSprayDialog(const TSpraySettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName("TSprayDialog");
    setWindowTitle(QText("STRING_CONST.shapeui.title.spray"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The step starts at 1, while radius and pressure may be 0.
    radius = Spin(0, 64, settings.radius, this, "seRadius");
    pressure = Spin(0, 100, settings.pressure, this, "sePressure");
    step = Spin(1, 100, settings.step, this, "seStep");
    form->addRow(QText("STRING_CONST.shapeui.label.radius"), radius);
    form->addRow(QText("STRING_CONST.shapeui.label.pressure"), pressure);
    form->addRow(QText("STRING_CONST.shapeui.label.step"), step);
    layout->addLayout(form);
    // The two radios share the dialog as parent, so they are exclusive. The spray brush is checked
    // whenever `settings.airbrush` is false.
    airbrush = Radio(QText("STRING_CONST.shapeui.radio.airbrush"), "rbAirbrush", this);
    sprayBrush = Radio(QText("STRING_CONST.shapeui.radio.sprayBrush"), "rbSprayBrush", this);
    (settings.airbrush ? airbrush : sprayBrush)->setChecked(true);
    flat = new QCheckBox(QText("STRING_CONST.shapeui.check.flat"), this);
    flat->setObjectName("cbFlat");
    flat->setToolTip(QText("STRING_CONST.shapeui.hint.flat"));
    flat->setChecked(settings.flat);
    layout->addWidget(airbrush);
    layout->addWidget(sprayBrush);
    layout->addWidget(flat);
    AddButtons(this, layout);
}

TSpraySettings TSprayDialog::Values() const {
    TSpraySettings settings;
    settings.radius = radius->value();
    settings.pressure = pressure->value();
    settings.step = step->value();
    // Only the airbrush button is read: the spray brush being checked is stored as `airbrush ==
    // false`.
    settings.airbrush = airbrush->isChecked();
    settings.flat = flat->isChecked();
    settings.Clamp();
    return settings;
}

// ---------------------------------------------------------------------------------------------

TLockGridDlg::TLockGridDlg(const TLockGridDialogValues& values, QWidget* parent)
    : QDialog(parent), brushWidth_(values.brushWidth), brushHeight_(values.brushHeight) {
    setObjectName("TLockGridDlg");
    setWindowTitle(QText("STRING_CONST.shapeui.title.lockGrid"));
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    auto* gridPage = new QWidget(tabs);
    auto* gridForm = new QFormLayout(gridPage);
    // Cell size ranges are 0–1024 and 0–768. The alignment offsets run from -32768 to 32768.
    cellWidth = Spin(0, 1024, values.grid.cellWidth, gridPage, "seCellWidth");
    cellHeight = Spin(0, 768, values.grid.cellHeight, gridPage, "seCellHeight");
    alignLeft = Spin(-32768, 32768, values.grid.alignLeft, gridPage, "seAlignLeft");
    alignTop = Spin(-32768, 32768, values.grid.alignTop, gridPage, "seAlignTop");
    enableGrid = new QCheckBox(QText("STRING_CONST.shapeui.check.enableGrid"), gridPage);
    enableGrid->setObjectName("cbEnableGrid");
    dotLines = new QCheckBox(QText("STRING_CONST.shapeui.check.dotLines"), gridPage);
    dotLines->setObjectName("cbDotLines");
    dotLines->setToolTip(QText("STRING_CONST.shapeui.hint.dotLines"));
    dotLines->setChecked(values.grid.dotLines);
    fromBrush = new QPushButton(QText("STRING_CONST.shapeui.button.fromBrush"), gridPage);
    fromBrush->setObjectName("btnFromBrush");
    // Without this, the button could become the dialog's default, and Enter would fill the cell
    // size instead of pressing OK. The same applies to `place` below.
    fromBrush->setAutoDefault(false);
    gridForm->addRow(QText("STRING_CONST.shapeui.label.cellWidth"), cellWidth);
    gridForm->addRow(QText("STRING_CONST.shapeui.label.cellHeight"), cellHeight);
    gridForm->addRow(QText("STRING_CONST.shapeui.label.alignLeft"), alignLeft);
    gridForm->addRow(QText("STRING_CONST.shapeui.label.alignTop"), alignTop);
    gridForm->addRow(enableGrid);
    gridForm->addRow(dotLines);
    gridForm->addRow(fromBrush);
    tabs->addTab(gridPage, QText("STRING_CONST.shapeui.tab.lockGrid"));

    auto* symmetryPage = new QWidget(tabs);
    auto* symmetryForm = new QFormLayout(symmetryPage);
    centreX = Spin(TSymmetry::kMinCentre, TSymmetry::kMaxCentre, values.centreX, symmetryPage, "seCenterX");
    centreY = Spin(TSymmetry::kMinCentre, TSymmetry::kMaxCentre, values.centreY, symmetryPage, "seCenterY");
    dots = Spin(1, TSymmetry::kMaxDots, values.dots, symmetryPage, "seDots");
    // The array is indexed by the `TSymmetry` constants, so `Checked(kind, …)` returns the
    // constant itself. These constants must therefore be distinct indices covering the array.
    kind[TSymmetry::kOff] = Radio(QText("STRING_CONST.shapeui.radio.symmetryOff"), "rbOff", symmetryPage);
    kind[TSymmetry::kMirror] = Radio(QText("STRING_CONST.shapeui.radio.mirror"), "rbMirror", symmetryPage);
    kind[TSymmetry::kCyclic] = Radio(QText("STRING_CONST.shapeui.radio.cyclic"), "rbCyclic", symmetryPage);
    place = new QPushButton(QText("STRING_CONST.shapeui.button.place"), symmetryPage);
    place->setObjectName("btnPlace");
    place->setAutoDefault(false);
    symmetryForm->addRow(QText("STRING_CONST.shapeui.label.centreX"), centreX);
    symmetryForm->addRow(QText("STRING_CONST.shapeui.label.centreY"), centreY);
    symmetryForm->addRow(QText("STRING_CONST.shapeui.label.dots"), dots);
    for (QRadioButton* radio : kind)
        symmetryForm->addRow(radio);
    symmetryForm->addRow(place);
    tabs->addTab(symmetryPage, QText("STRING_CONST.shapeui.tab.symmetry"));
    AddButtons(this, layout);

    // A stored record may name both; the symmetry wins, as in the tools.
    Check(kind, values.symmetryKind, TSymmetry::kOff);
    // The grid box starts checked only when the record enables the grid and no symmetry is
    // checked. For example, grid enabled with kind Mirror opens with the grid box cleared.
    enableGrid->setChecked(values.grid.enabled && Checked(kind, 0) == TSymmetry::kOff);

    // Grid and symmetry are never on together: switching one on switches the other off.
    connect(enableGrid, &QCheckBox::toggled, this, [this](bool on) {
        if (on) kind[TSymmetry::kOff]->setChecked(true);
    });
    // Off is not connected, since switching symmetry off needs no change to the grid.
    for (int k : {TSymmetry::kMirror, TSymmetry::kCyclic})
        connect(kind[size_t(k)], &QRadioButton::toggled, this, [this](bool on) {
            if (on) enableGrid->setChecked(false);
        });
    // The brush size comes from the values the dialog was opened with. The spin boxes cap it at
    // 1024 and 768.
    connect(fromBrush, &QPushButton::clicked, this, [this] {
        cellWidth->setValue(brushWidth_);
        cellHeight->setValue(brushHeight_);
    });
    // The flag is set before `accept()`, so `Run` copies `Values()` with `place` true. An OK press
    // returns whatever `place_` holds.
    connect(place, &QPushButton::clicked, this, [this] {
        place_ = true;
        accept();
    });
}

// `brushWidth_` and `brushHeight_` are passed back unchanged.
TLockGridDialogValues TLockGridDlg::Values() const {
    TLockGridDialogValues values;
    values.grid.cellWidth = cellWidth->value();
    values.grid.cellHeight = cellHeight->value();
    values.grid.alignLeft = alignLeft->value();
    values.grid.alignTop = alignTop->value();
    values.grid.dotLines = dotLines->isChecked();
    values.grid.Clamp();
    values.symmetryKind = Checked(kind, TSymmetry::kOff);
    values.dots = Clamp(dots->value(), 1, TSymmetry::kMaxDots);
    values.centreX = Clamp(centreX->value(), TSymmetry::kMinCentre, TSymmetry::kMaxCentre);
    values.centreY = Clamp(centreY->value(), TSymmetry::kMinCentre, TSymmetry::kMaxCentre);
    // `symmetryOn` and `enabled` are assigned after `grid.Clamp()`, so the values derived here are
    // the ones returned. The grid is reported off whenever a symmetry is chosen, whatever the box
    // shows.
    values.grid.symmetryOn = values.symmetryKind != TSymmetry::kOff;
    values.grid.enabled = enableGrid->isChecked() && !values.grid.symmetryOn;
    values.brushWidth = brushWidth_;
    values.brushHeight = brushHeight_;
    values.place = place_;
    return values;
}

// ---------------------------------------------------------------------------------------------

TPatternDrawDlg::TPatternDrawDlg(const TPatternDrawValues& values, QWidget* parent) : QDialog(parent) {
    setObjectName("TPatternDrawDlg");
    setWindowTitle(QText("STRING_CONST.shapeui.title.pattern"));
    auto* layout = new QVBoxLayout(this);

    auto* repeats = new QGroupBox(QText("STRING_CONST.shapeui.label.repeats"), this);
    auto* repeatRow = new QHBoxLayout(repeats);
    // Both repeat counts share the processor's own minimum and maximum.
    repeatX = Spin(TPatternDrawProcessor::kMinRepeats, TPatternDrawProcessor::kMaxRepeats, values.repeatX,
                   repeats, "seRepeatX");
    repeatY = Spin(TPatternDrawProcessor::kMinRepeats, TPatternDrawProcessor::kMaxRepeats, values.repeatY,
                   repeats, "seRepeatY");
    repeatRow->addWidget(repeatX);
    repeatRow->addWidget(repeatY);
    layout->addWidget(repeats);

    auto* shifting = new QGroupBox(QText("STRING_CONST.shapeui.label.shifting"), this);
    auto* shiftForm = new QFormLayout(shifting);
    // Index 0 is no shift, 1 is horizontal and 2 is vertical. An unknown stored mode falls back to
    // no shift.
    shiftMode[0] = Radio(QText("STRING_CONST.shapeui.radio.shiftNone"), "rbShiftNone", shifting);
    shiftMode[1] = Radio(QText("STRING_CONST.shapeui.radio.shiftHorizontal"), "rbShiftHorizontal", shifting);
    shiftMode[2] = Radio(QText("STRING_CONST.shapeui.radio.shiftVertical"), "rbShiftVertical", shifting);
    for (QRadioButton* radio : shiftMode)
        shiftForm->addRow(radio);
    Check(shiftMode, values.shiftMode, 0);
    // Item 0 is the individual shift, and items 1–7 are the fractions 1/2 to 1/8.
    std::vector<std::string> relations{Text("STRING_CONST.shapeui.radio.individual")};
    for (int d = 2; d <= 8; ++d)
        relations.push_back("1/" + std::to_string(d));
    // A stored relation d from 2 to 8 selects item d − 1, so relation 4 selects "1/4". Any other
    // value selects the individual shift.
    relation = Combo(relations, values.relation >= 2 && values.relation <= 8 ? values.relation - 1 : 0,
                     "cbRelation", shifting);
    shift = Spin(1, 32768, values.shift, shifting, "sePixels");
    shiftForm->addRow(relation);
    shiftForm->addRow(QText("STRING_CONST.shapeui.label.pixels"), shift);
    layout->addWidget(shifting);

    showGrid = new QCheckBox(QText("STRING_CONST.shapeui.check.showGrid"), this);
    showGrid->setObjectName("cbShowGrid");
    showGrid->setChecked(values.showGrid);
    layout->addWidget(showGrid);
    auto* colourForm = new QFormLayout;
    colour = new QPushButton(this);
    colour->setObjectName("btnGridColor");
    colour->setAutoDefault(false);
    colourForm->addRow(QText("STRING_CONST.shapeui.label.gridColour"), colour);
    layout->addLayout(colourForm);
    // This must follow the creation of `colour`, because `SetGridColour` styles that button.
    SetGridColour(values.gridColour);
    AddButtons(this, layout);

    // The pixel count only counts for the individual shift, and neither for no shift at all.
    auto follow = [this] {
        const bool shifted = !shiftMode[0]->isChecked();
        relation->setEnabled(shifted);
        shift->setEnabled(shifted && relation->currentIndex() == 0);
    };
    for (QRadioButton* radio : shiftMode)
        connect(radio, &QRadioButton::toggled, this, follow);
    // A fraction in the relation combo disables the pixel count, and only the individual item
    // enables it.
    connect(relation, &QComboBox::currentIndexChanged, this, follow);
    follow();
    // `getColor` returns an invalid colour when its dialog is cancelled, so the previous colour is
    // kept.
    connect(colour, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(FromReference(gridColour_), this,
                                                     QText("STRING_CONST.shapeui.label.gridColour"));
        if (chosen.isValid()) SetGridColour(ToReference(chosen));
    });
}

void TPatternDrawDlg::SetGridColour(uint32_t reference) {
    // Only the low three bytes are kept, matching what `FromReference` reads.
    gridColour_ = reference & 0xFFFFFF;
    // The button shows the colour through a style sheet, using the colour's `#rrggbb` name.
    colour->setStyleSheet(QStringLiteral("background-color: %1;").arg(FromReference(gridColour_).name()));
}

TPatternDrawValues TPatternDrawDlg::Values() const {
    TPatternDrawValues values;
    values.repeatX = repeatX->value();
    values.repeatY = repeatY->value();
    values.shiftMode = Checked(shiftMode, 0);
    // The pixel count is never below 1, even though the spin box already starts at 1.
    values.shift = std::max(shift->value(), 1);
    // This inverts the mapping made in the constructor: item 0 gives 0 and item 3 gives relation
    // 4. A combo without a current item (-1) also gives 0.
    values.relation = relation->currentIndex() <= 0 ? 0 : relation->currentIndex() + 1;
    values.showGrid = showGrid->isChecked();
    values.gridColour = gridColour_;
    return values;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Each `Edit…` method returns true only when its dialog was accepted, and only then writes the
// dialog's values into the reference argument.
class ModalShapeDialogs final : public IShapeDialogs {
public:
    bool EditLine(TLineSettings& values, QWidget* parent) override {
        return Run<TSpacingDlg>(values, parent);
    }
    // This is written out instead of using `Run` because the fill style dialog takes and returns a
    // plain int through `Value()`.
    bool EditShapeFill(int& style, QWidget* parent) override {
        TFillStyleDlg dialog(style, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        style = dialog.Value();
        return true;
    }
    bool EditFloodFill(TFloodFillDialogValues& values, QWidget* parent) override {
        return Run<TGFillDialog>(values, parent);
    }
    bool EditSpray(TSpraySettings& values, QWidget* parent) override {
        return Run<TSprayDialog>(values, parent);
    }
    bool EditLockGrid(TLockGridDialogValues& values, QWidget* parent) override {
        return Run<TLockGridDlg>(values, parent);
    }
    bool EditPattern(TPatternDrawValues& values, QWidget* parent) override {
        return Run<TPatternDrawDlg>(values, parent);
    }

private:
    // `Dialog` must be constructible from `(values, parent)` and have a `Values()` that assigns to
    // `Values`. The dialog lives on the stack for the duration of `exec()`.
    template <class Dialog, class Values> static bool Run(Values& values, QWidget* parent) {
        Dialog dialog(values, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        values = dialog.Values();
        return true;
    }
};

} // namespace

// Each call returns a new, independent instance.
std::unique_ptr<IShapeDialogs> MakeModalShapeDialogs() {
    return std::make_unique<ModalShapeDialogs>();
}

} // namespace quillet
