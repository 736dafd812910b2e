/*
 * Builds the Brush Container window: 256 TBrushCell widgets in a scroll area, each painting a
 * thumbnail that TBrushForms caches in thumbs_ and passing its pointer releases and its "C" button
 * back to the forms. Choose picks the container to show, and Follow subscribes to that container's
 * changed signal, so a change to one slot redraws one thumbnail and a negative slot redraws all of
 * them. Store, pick-up, swap, clear, save and load all act on shown_, which the constructor sets
 * through Choose. Pick-ups also copy the brush into the base and restore slots of the program-wide
 * container.
 */
#include "shell/brush_ui/brush_forms.h"

#include "base/services.h"
#include "brushes/brush_container_file.h"
#include "drawing/brush.h"
#include "drawing/brush_container.h"
#include "model/frame.h"
#include "model/project.h"
#include "shell/ui_common/qt_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillet {

// One slot: the thumbnail in a 66 x 66 bevel with the "C" button in its top-left corner. The pointer
// acts on release, as the window's cells always have.
class TBrushCell : public QWidget {
public:
    // The object names carry the slot number so that each cell and its clear button can be found
    // by name. The 9 x 9 button at (1, 1) sits inside the bevel, over the thumbnail's top-left
    // corner.
    TBrushCell(TBrushForms& forms, int slot, QWidget* parent) : QWidget(parent), forms_(forms), slot_(slot) {
        setObjectName(QStringLiteral("cell%1").arg(slot));
        setFixedSize(66, 66);
        clear_ = new QToolButton(this);
        clear_->setObjectName(QStringLiteral("clear%1").arg(slot));
        clear_->setText(QStringLiteral("C"));
        QFont small = clear_->font();
        small.setPointSize(6);
        clear_->setFont(small);
        clear_->setAutoRaise(true);
        clear_->setGeometry(1, 1, 9, 9);
        connect(clear_, &QToolButton::clicked, this, [this] { forms_.ClearCell(slot_); });
    }
    QToolButton* ClearButton() const { return clear_; }

protected:
    // The outline covers pixels 0 to 65. The 64 x 64 thumbnail drawn at (1, 1) fills pixels 1 to
    // 64 inside it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(0, 0, 65, 65);
        painter.drawImage(1, 1, forms_.Thumbnail(slot_));
    }
    // A release outside the cell does nothing, so a press that is dragged off the cell is
    // cancelled. Right stores the brush, left takes it, and Shift + left swaps. Other buttons are
    // ignored.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) return;
        if (event->button() == Qt::RightButton)
            forms_.StoreInto(slot_);
        else if (event->button() == Qt::LeftButton)
            forms_.PickUp(slot_, event->modifiers() & Qt::ShiftModifier);
    }

private:
    TBrushForms& forms_;
    int slot_;
    QToolButton* clear_;
};

// Saving uses a dialog object so that "brc" is appended when the typed name has no suffix. Loading
// uses the static dialog. Both return an empty string when cancelled.
std::string IBrushFormsHost::AskBrushContainerFile(bool save, QWidget* parent) {
    const QString filter = QStringLiteral("Brush Container (*.brc)");
    if (!save)
        return S(QFileDialog::getOpenFileName(parent, QText("STRING_CONST.brushContainer.title.load"), {}, filter));
    QFileDialog dialog(parent, QText("STRING_CONST.brushContainer.title.save"), {}, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("brc"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return S(dialog.selectedFiles().front());
}

QImage SlotThumbnail(const TBrushSlot& slot, int size) {
    // Black is the background, so an empty slot and the margins beside a non-square brush stay
    // black. The checkerboard only shows under the brush itself.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    if (slot.Empty()) return image;
    // The frame number is clamped to 1..FrameCount and then made zero-based, so an out-of-range
    // currentFrame still picks an existing frame.
    const int index = std::clamp(slot.currentFrame, 1, slot.FrameCount()) - 1;
    const TFrame& frame = *slot.frames[size_t(index)];
    const TFrame* alpha = slot.HasAlpha() ? slot.alpha[size_t(index)].get() : nullptr;
    // The scale only ever shrinks. For example, a 128 x 32 brush at size 64 gives s = min(1, 2,
    // 0.5) = 0.5, so w = 64, h = 16, left = 0 and top = 24.
    const double s = std::min({1.0, double(size) / frame.Height(), double(size) / frame.Width()});
    // The floor of 1 keeps thin brushes visible. A 1000 x 1 brush gives s = 0.064 and trunc(0.064)
    // = 0, which becomes 1.
    const int w = std::max(1, int(std::trunc(frame.Width() * s)));
    const int h = std::max(1, int(std::trunc(frame.Height() * s)));
    const int left = (size - w) / 2, top = (size - h) / 2;
    const TPaletteEntries& colours = frame.Palette();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(top + y));
        // Nearest-neighbour sampling. The 64-bit product avoids overflow, and the min keeps the
        // index inside the frame. In the 128 x 32 example, sx = x * 128 / 64 = 2x.
        const int32_t sy = std::min(frame.Height() - 1, int32_t(int64_t(y) * frame.Height() / h));
        for (int x = 0; x < w; ++x) {
            const int32_t sx = std::min(frame.Width() - 1, int32_t(int64_t(x) * frame.Width() / w));
            const uint8_t p = frame.GetPixel(sx, sy);
            int level = 255;
            // The alpha frame's palette entry (its red component) gives the opacity. Without
            // alpha, only the transparent colour is fully see-through.
            if (alpha)
                level = alpha->Palette()[alpha->GetPixel(sx, sy)].red;
            else if (p == slot.transparentColor)
                level = 0;
            // The checkerboard of 8-pixel squares, white and light grey, counted from the thumbnail.
            const int checker = ((left + x) / 8 + (top + y) / 8) % 2 ? 0xC0 : 0xFF;
            // This blends the brush colour over the checker square. A level of 255 gives the
            // colour and 0 gives the checker. Colour 0 at level 128 over 0xC0 gives (0 + 192 *
            // 127) / 255 = 95.
            const auto mix = [&](int c) { return (c * level + checker * (255 - level)) / 255; };
            row[left + x] = qRgb(mix(colours[p].red), mix(colours[p].green), mix(colours[p].blue));
        }
    }
    return image;
}

TBrushForms::TBrushForms(TZBrush& brush, IBrushFormsHost& host, QWidget* parent)
    : QWidget(parent), brush_(brush), host_(host) {
    setObjectName(QStringLiteral("BrushForms"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    struct Button {
        const char* name;
        const char* text;
        const char* hint;
        void (TBrushForms::*run)();
    };
    const Button buttons[] = {
        {"btnSave", "STRING_CONST.brushContainer.button.save", "STRING_CONST.brushContainer.hint.save",
         &TBrushForms::Save},
        {"btnLoad", "STRING_CONST.brushContainer.button.load", "STRING_CONST.brushContainer.hint.load",
         &TBrushForms::Load},
        {"btnClear", "STRING_CONST.brushContainer.button.clear", "STRING_CONST.brushContainer.hint.clear",
         &TBrushForms::ClearAllSlots},
    };
    for (const Button& b : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QText(b.text));
        button->setToolTip(QText(b.hint));
        // Each button calls its member function through the pointer copied from the table.
        connect(button, &QToolButton::clicked, this, [this, run = b.run] { (this->*run)(); });
        top->addWidget(button);
    }
    global_ = new QCheckBox(QText("STRING_CONST.brushContainer.check.global"), this);
    global_->setObjectName(QStringLiteral("cbGlobal"));
    global_->setToolTip(QText("STRING_CONST.brushContainer.hint.global"));
    // clicked fires only on user clicks, not on setChecked, which is why SetGlobal calls Choose
    // itself.
    connect(global_, &QCheckBox::clicked, this, [this] { Choose(); });
    top->addWidget(global_);
    top->addStretch(1);
    layout->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox"));
    auto* grid = new QWidget(scroll);
    // There are 16 rows of 16 cells on a 72-pixel pitch: 4 + 72 * 16 = 1156 pixels each way. Each
    // 66-pixel cell is followed by a 6-pixel gap.
    grid->setFixedSize(4 + 72 * kColumns, 4 + 72 * (256 / kColumns));
    for (int i = 0; i < 256; ++i) {
        cells_[size_t(i)] = new TBrushCell(*this, i, grid);
        cells_[size_t(i)]->move(4 + 72 * (i % kColumns), 4 + 72 * (i / kColumns));
    }
    scroll->setWidget(grid);
    layout->addWidget(scroll, 1);
    setMaximumSize(1164, 1164);
    // shown_ is still null here, so this first Choose always reaches Follow.
    Choose();
}

TBrushForms::~TBrushForms() = default;

bool TBrushForms::Global() const {
    return global_->isChecked();
}

void TBrushForms::SetGlobal(bool global) {
    global_->setChecked(global);
    Choose();
}

// Without a project, the program-wide container is shown even when the box is unticked. The early
// return keeps the existing connection and thumbnails when nothing changes.
void TBrushForms::Choose() {
    TProject* project = host_.CurrentProject();
    TBrushContainer& wanted =
        Global() || !project ? host_.ProgramContainer() : BrushContainerOf(*project);
    if (&wanted == shown_) return;
    Follow(wanted);
}

// Only the container on display matters here; forgetting any other container does nothing.
void TBrushForms::Forget(const TBrushContainer* container) {
    if (container == shown_) Follow(host_.ProgramContainer());
}

// link_ holds the connection to the shown container's changed signal. Slot numbers of 256 and
// above have no cell and are ignored.
void TBrushForms::Follow(TBrushContainer& container) {
    shown_ = &container;
    link_ = container.changed.Connect([this](int slot) {
        if (slot < 0)
            RedrawAll();
        else if (slot < 256)
            Redraw(slot);
    });
    RedrawAll();
}

// The project may have changed while the window was hidden, so the container is chosen again each
// time it is shown.
void TBrushForms::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Choose();
}

QWidget* TBrushForms::Cell(int slot) const {
    return cells_[size_t(slot)];
}

const QImage& TBrushForms::Thumbnail(int slot) const {
    return thumbs_[size_t(slot)];
}

// An occupied slot reads, for example, "32x16 [3] " followed by the occupied text.
QString TBrushForms::CellHint(int slot) const {
    const TBrushSlot& s = shown_->Slot(slot);
    if (s.Empty()) return QText("STRING_CONST.brushContainer.hint.empty");
    return QStringLiteral("%1x%2 [%3] ").arg(s.Width()).arg(s.Height()).arg(s.FrameCount()) +
           QText("STRING_CONST.brushContainer.hint.occupied");
}

// The thumbnail is rebuilt at the default kThumb size, and the tooltip is refreshed with it.
void TBrushForms::Redraw(int slot) {
    thumbs_[size_t(slot)] = SlotThumbnail(shown_->Slot(slot));
    cells_[size_t(slot)]->setToolTip(CellHint(slot));
    cells_[size_t(slot)]->update();
}

void TBrushForms::RedrawAll() {
    for (int i = 0; i < 256; ++i)
        Redraw(i);
}

// The question is asked only when the slot already holds a brush, and any answer but Yes cancels.
// The "no memory" error follows a failed store.
void TBrushForms::StoreInto(int slot) {
    TBrushContainer& container = *shown_;
    if (!container.Slot(slot).Empty() &&
        services().messages->Hint("brushContainerOverwrite",
                                  Text("STRING_CONST.brushContainer.confirmation.overwrite"), true) != Answer::Yes)
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool stored = container.StoreBrush(slot, brush_);
    QApplication::restoreOverrideCursor();
    if (!stored)
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.brushContainer.error.noMemory"),
                                  Text("STRING_CONST.000B"));
}

// A plain click on an empty slot does nothing, but a swap goes ahead. The program-wide copies are
// made only after success, and because of the &&, a failed base store skips the restore store.
// Each failure kind has its own message. BrushPickedUp runs only on success, while BrushChanged
// runs in every case that got past the first check.
void TBrushForms::PickUp(int slot, bool swap) {
    TBrushContainer& container = *shown_;
    if (container.Slot(slot).Empty() && !swap) return;
    host_.BeforeBrushCommand();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool done = swap ? container.SwapWithBrush(slot, brush_) : container.TakeBrush(slot, brush_);
    TBrushContainer& program = host_.ProgramContainer();
    const bool kept = done && program.StoreBrush(TBrushContainer::kBaseSlot, brush_) &&
                      program.StoreBrush(TBrushContainer::kRestoreSlot, brush_);
    QApplication::restoreOverrideCursor();
    if (!done)
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.0016"), Text("STRING_CONST.000B"));
    else if (!kept)
        services().messages->Show(MessageKind::Error, Text("STRING_CONST.brushContainer.error.noMemory"),
                                  Text("STRING_CONST.000B"));
    if (done) host_.BrushPickedUp();
    host_.BrushChanged();
}

void TBrushForms::ClearCell(int slot) {
    shown_->ClearSlot(slot);
}

// A container with a file name is saved there without asking; only an unnamed one opens the save
// dialog.
void TBrushForms::Save() {
    TBrushContainer& container = *shown_;
    std::string path = container.FileName();
    if (path.empty()) path = host_.AskBrushContainerFile(true, this);
    if (path.empty()) return;
    std::string error;
    if (!SaveBrushContainer(container, path, error))
        services().messages->Show(MessageKind::Error, error, Text("STRING_CONST.000B"));
}

// Every cell is redrawn whether or not loading succeeded, before any error message is shown.
void TBrushForms::Load() {
    const std::string path = host_.AskBrushContainerFile(false, this);
    if (path.empty()) return;
    std::string error;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool loaded = LoadBrushContainer(*shown_, path, error);
    QApplication::restoreOverrideCursor();
    RedrawAll();
    if (!loaded) services().messages->Show(MessageKind::Error, error, Text("STRING_CONST.000B"));
}

void TBrushForms::ClearAllSlots() {
    shown_->ClearAll();
}

} // namespace quillet
