// The Paint Mode Settings window: the percentages of the colour modes, dither on/off and inverse, and
// the ten dither slots shown as a strip of 16 x 16 pattern previews. It edits a copy; the caller takes
// Values() back (on OK, or whenever `changed` fires for a live window).
#pragma once

#include "drawing/paint_mode.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollBar;
class QSpinBox;

namespace quillet {

class TMathLib;
class TPalette;
struct TFormula;

// The strip of dither previews; a click selects a slot.
class TDitherStrip : public QWidget {
    Q_OBJECT
public:
    explicit TDitherStrip(QWidget* parent = nullptr);
    void SetLevels(const std::array<int, TPaintModeSettings::kDitherSlots>& levels, int selected,
                   bool inverse);
    int Selected() const { return selected_; }
    QSize sizeHint() const override;

signals:
    void slotClicked(int slot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::array<int, TPaintModeSettings::kDitherSlots> levels_{};
    int selected_ = 0;
    bool inverse_ = false;
};

class TPaintModeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPaintModeDialog(QWidget* parent = nullptr);

    void Load(const TPaintModeSettings& settings);
    // The values shown, clamped into their ranges; fields the window does not edit keep what Load gave.
    TPaintModeSettings Values() const;

    QSpinBox* BrightenBox() const { return brighten_; }
    QSpinBox* TranslucentBox() const { return translucent_; }
    QSpinBox* SaturationBox() const { return saturation_; }
    QSpinBox* HueBox() const { return hue_; }
    QCheckBox* DitherBox() const { return dither_; }
    QCheckBox* InverseBox() const { return inverse_; }
    QSpinBox* LevelBox() const { return level_; }
    QScrollBar* LevelBar() const { return levelBar_; }
    TDitherStrip* Strip() const { return strip_; }

    // The formula list: choosing an entry makes it current; Add, Edit and Delete run on the set and
    // emit formulasChanged (the caller saves). palette: what the formula dialog's check uses.
    void SetFormulas(TMathLib* formulas, TPalette* palette);
    QComboBox* FormulaBox() const { return formula_; }
    QPushButton* FormulaAddButton() const { return formulaAdd_; }
    QPushButton* FormulaEditButton() const { return formulaEdit_; }
    QPushButton* FormulaDeleteButton() const { return formulaDelete_; }

signals:
    void changed();
    void formulasChanged();

private:
    void SelectSlot(int slot);
    void SetLevel(int level);
    void RefreshStrip();
    void RefillFormulas();
    // Opens the formula dialog on formula; true with the edited record when it was accepted.
    bool EditFormula(TFormula& formula);

    TPaintModeSettings values_;
    bool loading_ = false;
    QSpinBox* brighten_ = nullptr;
    QSpinBox* translucent_ = nullptr;
    QSpinBox* saturation_ = nullptr;
    QSpinBox* hue_ = nullptr;
    QCheckBox* dither_ = nullptr;
    QCheckBox* inverse_ = nullptr;
    QSpinBox* level_ = nullptr;
    QScrollBar* levelBar_ = nullptr;
    QComboBox* formula_ = nullptr;
    TDitherStrip* strip_ = nullptr;
    QPushButton* formulaAdd_ = nullptr;
    QPushButton* formulaEdit_ = nullptr;
    QPushButton* formulaDelete_ = nullptr;
    TMathLib* formulas_ = nullptr;
    TPalette* palette_ = nullptr;
};

} // namespace quillet
