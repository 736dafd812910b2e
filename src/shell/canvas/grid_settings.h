// TDlgDrawingGridSettings ("Grid Options"): edits the display grid layers of a project in place, with a
// preview; Cancel puts the grids back as they were on show.
#pragma once

#include "model/palette_entry.h"
#include "model/project_settings.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace quillet {

class TProject;

class TDlgDrawingGridSettings : public QDialog {
    Q_OBJECT
public:
    explicit TDlgDrawingGridSettings(TProject& project, QWidget* parent = nullptr);

    // The brush's current frame for "Get Brush Size" and "Get from Brush" (none: both disabled).
    void SetBrush(const uint8_t* pixels, int32_t width, int32_t height);
    // Colours of the pattern picture.
    void SetPalette(const TPaletteEntries& palette);
    // Picks a grid colour (colour reference in, colour reference out; nothing when cancelled). The
    // default asks with the platform's colour dialog.
    std::function<std::optional<uint32_t>(uint32_t)> pickColour;
    // Writes the grids as the defaults of new projects.
    std::function<void(const TDisplayGrids&)> saveDefault;
    // Projects that "Broadcast" copies the grids to (those never saved as a project file take them).
    std::vector<TProject*> otherProjects;

    QListWidget* LayerList() const { return list_; }
    void SelectLayer(int index);
    int SelectedLayer() const;
    void AddLayer();
    void DeleteLayer();
    void MoveLayer(int direction);
    void TakeBrushSize();
    void TakePatternFromBrush();
    const QImage& Preview() const { return preview_; }

    void accept() override;
    void reject() override;

signals:
    // Every change: the canvas views redraw.
    void GridsChanged();

private:
    TGridLayer* Selected();
    void Refill(int select);
    void LoadControls();
    void Changed();
    void DrawPattern();

    TProject& project_;
    TDisplayGrids saved_;
    TPaletteEntries palette_{};
    const uint8_t* brushPixels_ = nullptr;
    int32_t brushWidth_ = 0;
    int32_t brushHeight_ = 0;
    bool loading_ = false;
    QImage preview_;

    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QWidget* settings_ = nullptr;
    QPushButton* colour_ = nullptr;
    QRadioButton* box_ = nullptr;
    QRadioButton* pattern_ = nullptr;
    QCheckBox* vertical_ = nullptr;
    QCheckBox* horizontal_ = nullptr;
    QSpinBox* boxWidth_ = nullptr;
    QSpinBox* boxHeight_ = nullptr;
    QPushButton* brushSize_ = nullptr;
    QPushButton* fromBrush_ = nullptr;
    QLabel* patternImage_ = nullptr;
    QLabel* previewImage_ = nullptr;
    QCheckBox* broadcast_ = nullptr;
};

} // namespace quillet
