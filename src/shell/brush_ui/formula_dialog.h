// The "Formula Settings" dialog, which edits one formula record, and the program-wide formula set that
// the Formula paint mode paints with. The dialog works on a copy: Formula() is the edited record, valid
// after the dialog was accepted. OK refuses built-in formulas (the dialog closes as cancelled), empty
// required expressions (focus goes to the field) and formulas the formula set's check rejects (the error
// is shown and the dialog stays open).
#pragma once

#include "colour/formulas.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace quillet {

class IPixelFormula;
class TPropertyContainerFacade;

// The formula set of the program and its binding to the Formula paint mode.
TMathLib& ProgramFormulas();
// Loads the set from the store's Formulas section and makes it the one Formula mode paints with.
void LoadProgramFormulas(TPropertyContainerFacade& store);
void SaveProgramFormulas(TPropertyContainerFacade& store);

class TDlgFormulaSettings : public QDialog {
    Q_OBJECT
public:
    // palette: the current palette the check evaluates against.
    TDlgFormulaSettings(const TFormula& formula, TPalette& palette, QWidget* parent = nullptr);

    const TFormula& Formula() const { return formula_; }

    // The expression fields in TFormula's order: indexed, indexed right, red, green, blue, their right
    // variants, hue, saturation, brightness and their right variants.
    enum Field : int {
        kIndexed = 0, kIndexedRight, kRed, kGreen, kBlue, kRedRight, kGreenRight, kBlueRight, kHue, kSaturation,
        kBrightness, kHueRight, kSaturationRight, kBrightnessRight, kFieldCount
    };
    QLineEdit* TitleEdit() const { return title_; }
    QLineEdit* Edit(Field field) const { return edits_[size_t(field)]; }
    QTabWidget* Pages() const { return pages_; }

    void accept() override;

private:
    void Collect();

    TFormula formula_;
    TPalette& palette_;
    QLineEdit* title_ = nullptr;
    std::array<QLineEdit*, kFieldCount> edits_{};
    QTabWidget* pages_ = nullptr;
    std::array<QCheckBox*, 2> limit_{};  // RGB and HSB page
    std::array<QComboBox*, 2> dither_{}; // RGB and HSB page
};

} // namespace quillet
