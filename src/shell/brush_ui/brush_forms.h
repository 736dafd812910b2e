// TBrushForms, the "Brush Container" tool window: the 256 user slots of the container on display as
// 64 x 64 thumbnails in 16 columns, each with a "C" button that clears it; "Save", "Load", "Clear"
// and "Global Container" above them.
//
// The container on display is the program-wide one when "Global Container" is ticked or no project is
// open, otherwise the current project's own. Right button on a cell stores the brush (asking first
// before it overwrites); left button takes the slot's brush, Shift + left swaps brush and slot. Every
// brush picked up is also stored in the restore and base slots of the program-wide container. The
// window reaches the rest of the editor only through IBrushFormsHost.
#pragma once

#include "base/signal.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QCheckBox;

namespace quillet {

class TBrushContainer;
class TBrushCell;
class TProject;
class TZBrush;
struct TBrushSlot;

class IBrushFormsHost {
public:
    virtual ~IBrushFormsHost() = default;
    virtual TBrushContainer& ProgramContainer() = 0;
    virtual TProject* CurrentProject() { return nullptr; }
    // Before the brush changes: stop playback and take the brush preview off the canvas.
    virtual void BeforeBrushCommand() {}
    // After a pick-up from a slot (the single-dots preference, the tile modes) and after every change
    // of the brush: redraw its preview and indicators.
    virtual void BrushPickedUp() {}
    virtual void BrushChanged() {}
    // File dialogs of "Save" and "Load"; empty means cancelled.
    virtual std::string AskBrushContainerFile(bool save, QWidget* parent);
};

class TBrushForms : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 16;
    static constexpr int kThumb = 64;

    TBrushForms(TZBrush& brush, IBrushFormsHost& host, QWidget* parent = nullptr);
    ~TBrushForms() override;

    // The container shown now; chosen again by Choose (window shown, box clicked, project changed).
    TBrushContainer& Container() const { return *shown_; }
    void Choose();
    // A container about to go (its project closes): the program-wide one is shown instead.
    void Forget(const TBrushContainer* container);
    bool Global() const;
    void SetGlobal(bool global);

    // The pointer actions of a cell and the buttons, as the user reaches them.
    void StoreInto(int slot);
    void PickUp(int slot, bool swap);
    void ClearCell(int slot);
    void Save();
    void Load();
    void ClearAllSlots();

    // The thumbnail and hint a cell shows (for tests and the cells themselves).
    const QImage& Thumbnail(int slot) const;
    QString CellHint(int slot) const;
    QWidget* Cell(int slot) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Redraw(int slot);
    void RedrawAll();
    void Follow(TBrushContainer& container);

    TZBrush& brush_;
    IBrushFormsHost& host_;
    TBrushContainer* shown_ = nullptr;
    QCheckBox* global_ = nullptr;
    std::array<TBrushCell*, 256> cells_{};
    std::array<QImage, 256> thumbs_;
    TConnection link_;
};

// The thumbnail of a slot: the current frame scaled down to fit 64 x 64 (never enlarged), centred over
// the transparency checkerboard, drawn with its alpha frame or with its transparent colour left out.
// Black for an empty slot.
QImage SlotThumbnail(const TBrushSlot& slot, int size = TBrushForms::kThumb);

} // namespace quillet
