/*
 * Edits the project's display grid layers in place. The dialog has a checkable list of layers, the
 * settings of the selected layer (box grid or brush pattern) and a 256×256 preview. Every edit
 * writes straight into project_.grids and then calls Changed, which turns grids on, refreshes the
 * list line, redraws both previews and emits GridsChanged. The loading_ flag is set while code
 * fills the widgets, so the signals they fire do not write back. saved_ is a snapshot restored on
 * reject, and accept may copy the grids to other projects. The caller supplies pickColour,
 * saveDefault, otherProjects and the brush and palette through SetBrush and SetPalette.
 */
#include "shell/canvas/grid_settings.h"

#include "base/services.h"
#include "base/texts.h"
#include "model/bitmap.h"
#include "model/project.h"
#include "shell/core/grid_settings_core.h"
#include "shell/ui_common/qt_text.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quillet {
namespace {

// Colour refs keep red in the low byte, green in the next and blue in the third, so 0x0000FF gives
// pure red; the top byte is ignored.
QColor FromColourRef(uint32_t ref) {
    return QColor(int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF));
}

// Inverse of FromColourRef; the top byte is always zero, so any alpha is dropped.
uint32_t ToColourRef(const QColor& colour) {
    return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

} // namespace

TDlgDrawingGridSettings::TDlgDrawingGridSettings(TProject& project, QWidget* parent)
    : QDialog(parent), project_(project), saved_(project.grids) {
    setObjectName("DlgDrawingGridSettings");
    setWindowTitle(QText("STRING_CONST.views.grid.caption"));
    // Default picker. A cancelled colour dialog yields an invalid colour, which becomes nullopt so
    // the layer keeps its colour.
    pickColour = [this](uint32_t current) -> std::optional<uint32_t> {
        const QColor chosen = QColorDialog::getColor(FromColourRef(current), this);
        if (!chosen.isValid()) return std::nullopt;
        return ToColourRef(chosen);
    };

    auto* columns = new QHBoxLayout;
    auto* layersBox = new QGroupBox(QText("STRING_CONST.views.grid.layers"), this);
    auto* layersLayout = new QVBoxLayout(layersBox);
    list_ = new QListWidget(layersBox);
    list_->setObjectName("CheckListBoxLayers");
    layersLayout->addWidget(list_);
    auto* listButtons = new QHBoxLayout;
    add_ = new QPushButton(QText("STRING_CONST.views.grid.add"), layersBox);
    delete_ = new QPushButton(QText("STRING_CONST.views.grid.delete"), layersBox);
    up_ = new QPushButton(QText("STRING_CONST.views.grid.up"), layersBox);
    down_ = new QPushButton(QText("STRING_CONST.views.grid.down"), layersBox);
    for (QPushButton* b : {add_, delete_, up_, down_})
        listButtons->addWidget(b);
    layersLayout->addLayout(listButtons);
    columns->addWidget(layersBox);

    auto* settingsBox = new QGroupBox(QText("STRING_CONST.views.grid.settings"), this);
    settings_ = settingsBox;
    auto* grid = new QGridLayout(settingsBox);
    colour_ = new QPushButton(QText("STRING_CONST.views.grid.colour"), settingsBox);
    colour_->setObjectName("GridColorShape");
    colour_->setToolTip(QText("STRING_CONST.views.grid.colourHint"));
    box_ = new QRadioButton(QText("STRING_CONST.views.grid.box"), settingsBox);
    pattern_ = new QRadioButton(QText("STRING_CONST.views.grid.pattern"), settingsBox);
    vertical_ = new QCheckBox(QText("STRING_CONST.views.grid.vertical"), settingsBox);
    horizontal_ = new QCheckBox(QText("STRING_CONST.views.grid.horizontal"), settingsBox);
    boxWidth_ = new QSpinBox(settingsBox);
    boxHeight_ = new QSpinBox(settingsBox);
    for (QSpinBox* s : {boxWidth_, boxHeight_})
        s->setRange(1, 16384);
    brushSize_ = new QPushButton(QText("STRING_CONST.views.grid.brushSize"), settingsBox);
    fromBrush_ = new QPushButton(QText("STRING_CONST.views.grid.fromBrush"), settingsBox);
    patternImage_ = new QLabel(settingsBox);
    patternImage_->setObjectName("imagePattern");
    patternImage_->setFixedSize(128, 128);
    grid->addWidget(colour_, 0, 0, 1, 3);
    grid->addWidget(box_, 1, 0);
    grid->addWidget(pattern_, 1, 1);
    grid->addWidget(vertical_, 2, 0);
    grid->addWidget(boxWidth_, 2, 1);
    grid->addWidget(new QLabel(QText("STRING_CONST.views.grid.pixels"), settingsBox), 2, 2);
    grid->addWidget(horizontal_, 3, 0);
    grid->addWidget(boxHeight_, 3, 1);
    grid->addWidget(new QLabel(QText("STRING_CONST.views.grid.pixels"), settingsBox), 3, 2);
    grid->addWidget(brushSize_, 4, 0);
    grid->addWidget(fromBrush_, 4, 1);
    grid->addWidget(patternImage_, 5, 0, 1, 3);
    columns->addWidget(settingsBox);

    auto* previewBox = new QGroupBox(QText("STRING_CONST.views.grid.preview"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewImage_ = new QLabel(previewBox);
    previewImage_->setObjectName("imagePreview");
    previewImage_->setFixedSize(256, 256);
    previewLayout->addWidget(previewImage_);
    columns->addWidget(previewBox);

    auto* main = new QVBoxLayout(this);
    main->addLayout(columns);
    auto* bottom = new QHBoxLayout;
    auto* saveDefaults = new QPushButton(QText("STRING_CONST.views.grid.saveDefault"), this);
    broadcast_ = new QCheckBox(QText("STRING_CONST.views.grid.broadcast"), this);
    broadcast_->setObjectName("CheckBoxUseAsGlobalDefault");
    broadcast_->setToolTip(QText("STRING_CONST.views.grid.broadcastHint"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bottom->addWidget(saveDefaults);
    bottom->addWidget(broadcast_);
    bottom->addStretch();
    bottom->addWidget(buttons);
    main->addLayout(bottom);

    connect(buttons, &QDialogButtonBox::accepted, this, &TDlgDrawingGridSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDlgDrawingGridSettings::reject);
    connect(saveDefaults, &QPushButton::clicked, this, [this] {
        // saveDefault is optional; it receives the current grids, edits made so far included.
        if (saveDefault) saveDefault(project_.grids);
    });
    connect(add_, &QPushButton::clicked, this, &TDlgDrawingGridSettings::AddLayer);
    connect(delete_, &QPushButton::clicked, this, &TDlgDrawingGridSettings::DeleteLayer);
    connect(up_, &QPushButton::clicked, this, [this] { MoveLayer(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { MoveLayer(1); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] { LoadControls(); });
    // Refill's setCheckState also fires this signal, hence the loading_ guard; the row is checked
    // against count before indexing.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (loading_) return;
        const int row = list_->row(item);
        if (row < 0 || row >= project_.grids.count) return;
        project_.grids.layers[size_t(row)].enabled = item->checkState() == Qt::Checked;
        Changed();
    });
    connect(colour_, &QPushButton::clicked, this, [this] {
        TGridLayer* layer = Selected();
        if (!layer || !pickColour) return;
        if (const auto chosen = pickColour(layer->color)) {
            layer->color = *chosen;
            Changed();
        }
    });
    // Touching any box-grid control selects the box grid.
    auto boxEdit = [this] {
        TGridLayer* layer = Selected();
        if (loading_ || !layer) return;
        layer->mode = 0;
        layer->verticalRule = vertical_->isChecked();
        layer->horizontalRule = horizontal_->isChecked();
        // All four box values are taken from the controls together. LoadControls then reads the
        // layer back, so the controls show what the layer actually holds.
        layer->SetBox(boxWidth_->value(), boxHeight_->value());
        LoadControls();
        Changed();
    };
    connect(box_, &QRadioButton::clicked, this, boxEdit);
    connect(vertical_, &QCheckBox::clicked, this, boxEdit);
    connect(horizontal_, &QCheckBox::clicked, this, boxEdit);
    // valueChanged also fires for LoadControls' own setValue calls; boxEdit's loading_ check skips
    // those.
    connect(boxWidth_, &QSpinBox::valueChanged, this, boxEdit);
    connect(boxHeight_, &QSpinBox::valueChanged, this, boxEdit);
    connect(pattern_, &QRadioButton::clicked, this, [this] {
        TGridLayer* layer = Selected();
        if (loading_ || !layer) return;
        // Only the mode flips here; the pattern cells come from TakePatternFromBrush.
        layer->mode = 1;
        Changed();
    });
    connect(brushSize_, &QPushButton::clicked, this, &TDlgDrawingGridSettings::TakeBrushSize);
    connect(fromBrush_, &QPushButton::clicked, this, &TDlgDrawingGridSettings::TakePatternFromBrush);

    // Selects the first layer (none if the list is empty) and draws the first preview; Changed
    // also sets grids.enabled as the dialog opens.
    Refill(0);
    Changed();
}

void TDlgDrawingGridSettings::SetBrush(const uint8_t* pixels, int32_t width, int32_t height) {
    // Only the pointer is stored, so the pixels must stay valid while the dialog can use them;
    // null disables both brush buttons.
    brushPixels_ = pixels;
    brushWidth_ = width;
    brushHeight_ = height;
    LoadControls();
}

void TDlgDrawingGridSettings::SetPalette(const TPaletteEntries& palette) {
    // Pattern cells are palette indices, so the pattern preview is redrawn in the new colours.
    palette_ = palette;
    DrawPattern();
}

TGridLayer* TDlgDrawingGridSettings::Selected() {
    const int row = list_->currentRow();
    // Lines beyond the 16th are shown but not edited.
    if (row < 0 || row >= project_.grids.count || row >= kMaxGridLayersInDialog) return nullptr;
    return &project_.grids.layers[size_t(row)];
}

int TDlgDrawingGridSettings::SelectedLayer() const {
    // Raw row: it can be -1, or a row past the editable limit that Selected rejects.
    return list_->currentRow();
}

void TDlgDrawingGridSettings::SelectLayer(int index) {
    list_->setCurrentRow(index);
}

void TDlgDrawingGridSettings::Refill(int select) {
    loading_ = true;
    list_->clear();
    const TDisplayGrids& grids = project_.grids;
    // At most kMaxLayers lines are listed even if count is larger.
    for (int i = 0; i < std::clamp(grids.count, 0, TDisplayGrids::kMaxLayers); ++i) {
        auto* item =
            new QListWidgetItem(QString::fromStdString(GridLayerLine(grids.layers[size_t(i)])), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(grids.layers[size_t(i)].enabled ? Qt::Checked : Qt::Unchecked);
    }
    loading_ = false;
    // select is clamped to the last row: with 3 layers, select 5 gives row 2; with no layers,
    // min(select, -1) clears the selection.
    list_->setCurrentRow(std::min(select, list_->count() - 1));
    LoadControls();
}

void TDlgDrawingGridSettings::LoadControls() {
    TGridLayer* layer = Selected();
    settings_->setEnabled(layer != nullptr);
    // The add limit matches the editing limit in Selected; delete is never offered for the only
    // layer.
    add_->setEnabled(project_.grids.count < kMaxGridLayersInDialog);
    delete_->setEnabled(project_.grids.count >= 2 && list_->currentRow() >= 0);
    brushSize_->setEnabled(brushPixels_ != nullptr);
    fromBrush_->setEnabled(brushPixels_ != nullptr);
    // Without an editable layer the controls keep their old values but are disabled.
    if (!layer) return;
    loading_ = true;
    box_->setChecked(layer->mode == 0);
    pattern_->setChecked(layer->mode == 1);
    vertical_->setChecked(layer->verticalRule);
    horizontal_->setChecked(layer->horizontalRule);
    // max(1, …) keeps zero sizes inside the spin boxes' range instead of letting Qt clamp them
    // silently.
    boxWidth_->setValue(std::max(1, layer->boxWidth));
    boxHeight_->setValue(std::max(1, layer->boxHeight));
    // The button background shows the layer's colour.
    colour_->setStyleSheet(QString("background-color: %1").arg(FromColourRef(layer->color).name()));
    loading_ = false;
    DrawPattern();
}

void TDlgDrawingGridSettings::Changed() {
    // Any edit switches the project's grids on.
    project_.grids.enabled = true;
    const int row = list_->currentRow();
    if (row >= 0 && row < project_.grids.count)
        if (QListWidgetItem* item = list_->item(row))
            item->setText(QString::fromStdString(GridLayerLine(project_.grids.layers[size_t(row)])));
    TBaseBitmap picture;
    // The QImage wraps the bitmap rows as 256 four-byte pixels each and copy() detaches it before
    // picture goes out of scope; if SetSize fails, the old preview stays.
    if (picture.SetSize(256, 256)) {
        DrawGridPreview(picture, project_.grids);
        preview_ =
            QImage(reinterpret_cast<const uchar*>(picture.Row(0)), 256, 256, 256 * 4, QImage::Format_ARGB32)
                .copy();
        previewImage_->setPixmap(QPixmap::fromImage(preview_));
    }
    DrawPattern();
    emit GridsChanged();
}

void TDlgDrawingGridSettings::DrawPattern() {
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(192, 192, 192));
    // Grey diagonals 8 pixels apart in both directions; k starts at -128 so lines entering from
    // outside still cover the whole square.
    for (int k = -128; k < 128; k += 8) {
        painter.drawLine(k, 0, k + 128, 128);
        painter.drawLine(k + 128, 0, k, 128);
    }
    painter.end();
    // The pattern is drawn over the top-left corner, clipped to 128×128; cells past patternCells
    // are skipped.
    if (const TGridLayer* layer = Selected(); layer && layer->patternWidth > 0) {
        for (int y = 0; y < std::min(128, layer->patternHeight); ++y)
            for (int x = 0; x < std::min(128, layer->patternWidth); ++x) {
                // Row-major index: width 10, x 3, y 2 gives 23.
                const size_t k = size_t(y) * size_t(layer->patternWidth) + size_t(x);
                if (k >= layer->patternCells.size()) continue;
                const TPaletteEntry& e = palette_[layer->patternCells[k]];
                image.setPixel(x, y, qRgb(e.red, e.green, e.blue));
            }
    }
    patternImage_->setPixmap(QPixmap::fromImage(image));
}

void TDlgDrawingGridSettings::AddLayer() {
    if (!AddGridLayer(project_.grids)) return;
    // After adding, the list is rebuilt with the first layer selected.
    Refill(0);
    Changed();
}

void TDlgDrawingGridSettings::DeleteLayer() {
    if (!DeleteGridLayer(project_.grids, list_->currentRow())) return;
    // After deleting, the last layer is selected.
    Refill(project_.grids.count - 1);
    Changed();
}

void TDlgDrawingGridSettings::MoveLayer(int direction) {
    const int row = list_->currentRow();
    const int moved = MoveGridLayer(project_.grids, row, direction);
    // MoveGridLayer returns the layer's new row; the same row means nothing moved, so nothing is
    // refreshed.
    if (moved == row) return;
    Refill(moved);
    Changed();
}

void TDlgDrawingGridSettings::TakeBrushSize() {
    TGridLayer* layer = Selected();
    if (!layer || !brushPixels_) return;
    layer->mode = 0;
    // Switches the layer to box mode with the brush's width and height as the box size.
    layer->SetBox(brushWidth_, brushHeight_);
    LoadControls();
    Changed();
}

void TDlgDrawingGridSettings::TakePatternFromBrush() {
    TGridLayer* layer = Selected();
    if (!layer || !brushPixels_) return;
    // The product is taken in 64 bits so large sizes cannot overflow: 70000 × 70000 is past 32-bit
    // range.
    if (int64_t(brushWidth_) * brushHeight_ > kMaxGridPatternPixels) {
        ShowError(Text("STRING_CONST.views.error.brushTooLargeForGrid"));
        return;
    }
    // If the pattern is not set, the controls and preview stay as they were.
    if (!SetGridPatternFrom(*layer, brushPixels_, brushWidth_, brushHeight_)) return;
    LoadControls();
    Changed();
}

void TDlgDrawingGridSettings::accept() {
    // Copies to each other listed project that is not saved, skipping null entries and this
    // project.
    if (broadcast_->isChecked())
        for (TProject* other : otherProjects)
            if (other && other != &project_ && !other->saved)
                CopyGridsKeepingEnabled(other->grids, project_.grids);
    QDialog::accept();
}

void TDlgDrawingGridSettings::reject() {
    // Restores the snapshot and emits, so listeners show the grids as they were before the dialog.
    project_.grids = saved_;
    emit GridsChanged();
    QDialog::reject();
}

} // namespace quillet
