/*
 * Holds the program's one formula set and its paint binding as function-local statics, and
 * implements the dialog that edits one formula record. LoadProgramFormulas fills the set, then
 * hands the binding to SetPaintFormula, so Formula mode paints from the same set the dialogs edit.
 * The dialog copies the record and places its fourteen expression strings on three tabs through
 * the kMembers table. accept checks for blank fields, calls Collect to write the widgets back into
 * that copy, then runs the set's Check, so Formula() holds the collected record once the dialog
 * closes accepted.
 */
#include "shell/brush_ui/formula_dialog.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/formula_host.h"
#include "shell/ui_common/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillet {

namespace {

using TProgramBinding = TFormulaBinding<TMathLib, TFormulaPixel>;

// Built on first call around the set from ProgramFormulas and kept for the program's life, so the
// pointer given to SetPaintFormula stays valid.
TProgramBinding& ProgramBinding() {
    static TProgramBinding binding(ProgramFormulas());
    return binding;
}

// The members behind the dialog's fields, in the order of TDlgFormulaSettings::Field.
constexpr std::string TFormula::*kMembers[] = {
    &TFormula::indexed,        &TFormula::indexedRight, &TFormula::red,          &TFormula::green,
    &TFormula::blue,           &TFormula::redRight,     &TFormula::greenRight,   &TFormula::blueRight,
    &TFormula::hue,            &TFormula::saturation,   &TFormula::brightness,   &TFormula::hueRight,
    &TFormula::saturationRight, &TFormula::brightnessRight,
};
// The constructor and Collect both index kMembers with Field values, so the table must match the
// enum in order as well as in length; this only catches a length mismatch at compile time.
static_assert(std::size(kMembers) == TDlgFormulaSettings::kFieldCount);

} // namespace

// One set for the whole program, created on first use; every caller gets the same object.
TMathLib& ProgramFormulas() {
    static TMathLib formulas;
    return formulas;
}

// Loading comes first, so the binding that wraps this same set is installed with the stored
// formulas already in it.
void LoadProgramFormulas(TPropertyContainerFacade& store) {
    ProgramFormulas().LoadFormulas(store);
    SetPaintFormula(&ProgramBinding());
}

void SaveProgramFormulas(TPropertyContainerFacade& store) {
    ProgramFormulas().SaveFormulas(store);
}

TDlgFormulaSettings::TDlgFormulaSettings(const TFormula& formula, TPalette& palette, QWidget* parent)
    : QDialog(parent), formula_(formula), palette_(palette) {
    setObjectName("TDlgFormulaSettings");
    setWindowTitle(QText("STRING_CONST.dlgFormulaSettings.caption"));
    title_ = new QLineEdit(QString::fromStdString(formula.title), this);
    title_->setMaxLength(int(kFormulaTitleMax));
    // The edits are all created before any page exists, because the page builders only place
    // edits_ entries into their forms.
    for (int i = 0; i < kFieldCount; ++i) {
        auto* edit = new QLineEdit(QString::fromStdString(formula.*kMembers[i]), this);
        // QLineEdit takes no line breaks; the length is the library's limit.
        edit->setMaxLength(int(kFormulaMaxLength));
        edits_[size_t(i)] = edit;
    }

    // Builds one label that lists a translated variable description on each line.
    auto variables = [](std::initializer_list<const char*> keys) {
        QStringList lines;
        for (const char* key : keys)
            lines << QText(key);
        auto* label = new QLabel(lines.join('\n'));
        return label;
    };
    const char* const vA = "STRING_CONST.dlgFormulaSettings.var.a";
    const char* const vB = "STRING_CONST.dlgFormulaSettings.var.b";
    const char* const vPlace[] = {"STRING_CONST.dlgFormulaSettings.var.xy", "STRING_CONST.dlgFormulaSettings.var.wihe",
                                  "STRING_CONST.dlgFormulaSettings.var.bxby",
                                  "STRING_CONST.dlgFormulaSettings.var.bwibhe"};

    // Tab order fixes the page index: 0 indexed, 1 RGB, 2 HSB; the opening tab and the type that
    // Collect stores both rely on it.
    pages_ = new QTabWidget(this);
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        form->addRow(QText("STRING_CONST.dlgFormulaSettings.label.formula"), edits_[kIndexed]);
        form->addRow(new QLabel(QText("STRING_CONST.dlgFormulaSettings.rightOne")));
        form->addRow(QText("STRING_CONST.dlgFormulaSettings.label.formula"), edits_[kIndexedRight]);
        form->addRow(variables({vA, vB, vPlace[0], vPlace[1], vPlace[2], vPlace[3],
                                "STRING_CONST.dlgFormulaSettings.var.fg", "STRING_CONST.dlgFormulaSettings.var.bg",
                                "STRING_CONST.dlgFormulaSettings.var.gs", "STRING_CONST.dlgFormulaSettings.var.ge"}));
        pages_->addTab(page, QText("STRING_CONST.dlgFormulaSettings.page.indexed"));
    }
    // Lays out six consecutive fields from first: three left expressions, then the three right
    // ones. For kRed that is edits 2 to 4, then 5 to 7; for kHue, 8 to 10, then 11 to 13. which
    // picks the limit_ and dither_ slot (0 RGB, 1 HSB); both pages start from the same stored
    // values.
    auto colourPage = [&](int first, const char* const labels[3], std::initializer_list<const char*> vars,
                          const char* pageKey, int which) {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        for (int c = 0; c < 3; ++c)
            form->addRow(QText(labels[c]), edits_[size_t(first + c)]);
        form->addRow(new QLabel(QText("STRING_CONST.dlgFormulaSettings.rightMany")));
        for (int c = 0; c < 3; ++c)
            form->addRow(QText(labels[c]), edits_[size_t(first + 3 + c)]);
        limit_[size_t(which)] = new QCheckBox(QText("STRING_CONST.dlgFormulaSettings.limit"));
        limit_[size_t(which)]->setChecked(formula_.limitToGradient);
        form->addRow(limit_[size_t(which)]);
        auto* dither = new QComboBox;
        dither->addItems({QText("STRING_CONST.dlgFormulaSettings.dither.none"),
                          QText("STRING_CONST.dlgFormulaSettings.dither.ordered"),
                          QText("STRING_CONST.dlgFormulaSettings.dither.random")});
        // A stored dither type above 2 shows as the last entry.
        dither->setCurrentIndex(std::min<int>(formula_.ditherType, 2));
        dither_[size_t(which)] = dither;
        form->addRow(QText("STRING_CONST.dlgFormulaSettings.dither"), dither);
        form->addRow(variables(vars));
        pages_->addTab(page, QText(pageKey));
        return form;
    };
    const char* const rgbLabels[3] = {"STRING_CONST.dlgFormulaSettings.label.red",
                                      "STRING_CONST.dlgFormulaSettings.label.green",
                                      "STRING_CONST.dlgFormulaSettings.label.blue"};
    const char* const hsbLabels[3] = {"STRING_CONST.dlgFormulaSettings.label.hue",
                                      "STRING_CONST.dlgFormulaSettings.label.saturation",
                                      "STRING_CONST.dlgFormulaSettings.label.brightness"};
    // The returned form lets the RGB page take an extra note row.
    QFormLayout* rgb = colourPage(kRed, rgbLabels,
                                  {vA, vB, "STRING_CONST.dlgFormulaSettings.var.argb",
                                   "STRING_CONST.dlgFormulaSettings.var.brgb", vPlace[0], vPlace[1], vPlace[2],
                                   vPlace[3], "STRING_CONST.dlgFormulaSettings.var.fgrgb",
                                   "STRING_CONST.dlgFormulaSettings.var.bgrgb"},
                                  "STRING_CONST.dlgFormulaSettings.page.rgb", 0);
    rgb->addRow(new QLabel(QText("STRING_CONST.dlgFormulaSettings.note.rgb")));
    colourPage(kHue, hsbLabels,
               {vA, vB, "STRING_CONST.dlgFormulaSettings.var.ahsb", "STRING_CONST.dlgFormulaSettings.var.bhsb",
                vPlace[0], vPlace[1], vPlace[2], vPlace[3], "STRING_CONST.dlgFormulaSettings.var.fghsb",
                "STRING_CONST.dlgFormulaSettings.var.bghsb"},
               "STRING_CONST.dlgFormulaSettings.page.hsb", 1);
    // A stored type above 2 opens the HSB tab.
    pages_->setCurrentIndex(std::min<int>(formula_.type, 2));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QFormLayout;
    top->addRow(QText("STRING_CONST.dlgFormulaSettings.title"), title_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
}

// Only one page's check box and dither box are read: index 1 when the type is kFormulaHsb,
// otherwise 0, so the indexed tab takes the RGB page's settings.
void TDlgFormulaSettings::Collect() {
    formula_.title = title_->text().toStdString();
    for (int i = 0; i < kFieldCount; ++i)
        formula_.*kMembers[i] = edits_[size_t(i)]->text().toStdString();
    formula_.type = uint8_t(pages_->currentIndex());
    const int page = formula_.type == kFormulaHsb ? 1 : 0;
    formula_.limitToGradient = limit_[size_t(page)]->isChecked();
    formula_.ditherType = uint8_t(std::clamp(dither_[size_t(page)]->currentIndex(), 0, 2));
}

// A built-in formula closes the dialog as rejected; every other failure shows a message and keeps
// it open.
void TDlgFormulaSettings::accept() {
    if (formula_.builtIn) {
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.dlgFormulaSettings.error.builtIn"));
        reject();
        return;
    }
    // The indexed and RGB pages need only their first expression; the HSB page needs all three.
    // Whitespace-only text counts as empty, and focus goes to the first such field.
    std::vector<Field> required{kIndexed};
    if (pages_->currentIndex() == kFormulaRgb) required = {kRed};
    if (pages_->currentIndex() == kFormulaHsb) required = {kHue, kSaturation, kBrightness};
    for (Field field : required)
        if (edits_[size_t(field)]->text().trimmed().isEmpty()) {
            services().messages->Show(MessageKind::Error, Text("STRING_CONST.dlgFormulaSettings.error.empty"));
            edits_[size_t(field)]->setFocus();
            return;
        }
    // Collect runs before the check, so formula_ already holds the edits even when the check
    // fails; the next OK collects again.
    Collect();
    const std::string error = TMathLib::Check(formula_, palette_);
    if (!error.empty()) {
        services().messages->Show(MessageKind::Error, error);
        return;
    }
    QDialog::accept();
}

} // namespace quillet
