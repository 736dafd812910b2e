// The settings windows of the drawing aids: line type, fill style of shapes, flood fill, spray can,
// lock grid / symmetry and pattern drawing. Each takes a plain struct, shows it (every value brought
// into the window's ranges first) and returns what the user confirmed, again within range. The
// windows never touch a project; the editor applies the result.
#pragma once

#include "drawing/fill.h"
#include "drawing/lockgrid.h"
#include "drawing/shapes.h"
#include "drawing/spray.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace quillet {

// "Line Drawing": line type and the N of the dotted types.
class TSpacingDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSpacingDlg(const TLineSettings& settings, QWidget* parent = nullptr);
    TLineSettings Values() const;
    std::array<QRadioButton*, 3> type{};
    QSpinBox* spacing = nullptr;
};

// "Fill Style" of filled boxes, circles and ellipses (kShapeFill…).
class TFillStyleDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFillStyleDlg(int style, QWidget* parent = nullptr);
    int Value() const;
    std::array<QRadioButton*, 3> style{};
};

// "Fill Style" of the flood fill, with the number of following frames the fill is repeated on.
struct TFloodFillDialogValues {
    TFloodFillSettings fill;
    int repeat = 0; // 0..9998
};
class TGFillDialog : public QDialog {
    Q_OBJECT
public:
    explicit TGFillDialog(const TFloodFillDialogValues& values, QWidget* parent = nullptr);
    TFloodFillDialogValues Values() const;
    QComboBox* style = nullptr;
    QSpinBox* tolerance = nullptr;
    QComboBox* dithering = nullptr;
    QCheckBox* isolated = nullptr;
    QSpinBox* repeat = nullptr;
};

// "Spray Can Settings".
class TSprayDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSprayDialog(const TSpraySettings& settings, QWidget* parent = nullptr);
    TSpraySettings Values() const;
    QSpinBox *radius = nullptr, *pressure = nullptr, *step = nullptr;
    QRadioButton *airbrush = nullptr, *sprayBrush = nullptr;
    QCheckBox* flat = nullptr;
};

// "Lockgrid / Symmetry Settings": the grid and the project's symmetry. `place` comes back set when the
// window was left with "Place" (the next click on the canvas sets the centre).
struct TLockGridDialogValues {
    TLockGrid grid;
    int symmetryKind = 0; // TSymmetry::Kind
    int dots = 6;         // 1..40
    int32_t centreX = 160, centreY = 100;
    int32_t brushWidth = 1, brushHeight = 1; // for "Get from Brush"
    bool place = false;
};
class TLockGridDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLockGridDlg(const TLockGridDialogValues& values, QWidget* parent = nullptr);
    TLockGridDialogValues Values() const;
    QTabWidget* tabs = nullptr;
    QSpinBox *cellWidth = nullptr, *cellHeight = nullptr, *alignLeft = nullptr, *alignTop = nullptr;
    QCheckBox *enableGrid = nullptr, *dotLines = nullptr;
    QPushButton* fromBrush = nullptr;
    QSpinBox *centreX = nullptr, *centreY = nullptr, *dots = nullptr;
    std::array<QRadioButton*, 3> kind{}; // Off, Mirror, Cyclic
    QPushButton* place = nullptr;

private:
    int32_t brushWidth_, brushHeight_;
    bool place_ = false;
};

// "Pattern Draw Settings": the processor's stored values and the border grid shown while drawing.
struct TPatternDrawValues {
    int32_t repeatX = 5, repeatY = 5; // 2..20
    int32_t shiftMode = 0;            // 0 none, 1 horizontal, 2 vertical
    int32_t shift = 1;                // pixels, >= 1
    int32_t relation = 0;             // 0 or 1: shift in pixels; 2..8: 1/relation of the cell
    bool showGrid = true;
    uint32_t gridColour = 0x808080; // colour reference: red in the low byte
};
class TPatternDrawDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPatternDrawDlg(const TPatternDrawValues& values, QWidget* parent = nullptr);
    TPatternDrawValues Values() const;
    // The grid colour (a colour reference) the swatch shows; the colour button opens a colour dialog.
    void SetGridColour(uint32_t reference);
    QSpinBox *repeatX = nullptr, *repeatY = nullptr, *shift = nullptr;
    std::array<QRadioButton*, 3> shiftMode{};
    // Index 0 "Individual:" (pixels), 1..7 the fractions 1/2..1/8.
    QComboBox* relation = nullptr;
    QCheckBox* showGrid = nullptr;
    QPushButton* colour = nullptr;

private:
    uint32_t gridColour_ = 0;
};

// How the editor runs the windows: modally by default; tests put in answers of their own. Each returns
// false when the user cancelled, leaving `values` as it was.
class IShapeDialogs {
public:
    virtual ~IShapeDialogs() = default;
    virtual bool EditLine(TLineSettings& values, QWidget* parent) = 0;
    virtual bool EditShapeFill(int& style, QWidget* parent) = 0;
    virtual bool EditFloodFill(TFloodFillDialogValues& values, QWidget* parent) = 0;
    virtual bool EditSpray(TSpraySettings& values, QWidget* parent) = 0;
    virtual bool EditLockGrid(TLockGridDialogValues& values, QWidget* parent) = 0;
    virtual bool EditPattern(TPatternDrawValues& values, QWidget* parent) = 0;
};
std::unique_ptr<IShapeDialogs> MakeModalShapeDialogs();

} // namespace quillet
