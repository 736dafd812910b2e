// TToolbox: the toolbox window's body. One button per tool; the line, box, circle and capture buttons
// carry several variants and pop up a tool palette (a borderless row of the variants) on a double click.
// The toolbox only reports choices (onToolChosen); the checked button follows ShowTool, which the
// wiring calls whenever the drawing framework reports a new tool state. Pictures and pointer shapes
// are drawn in code.
#pragma once

#include "shell/settings_ui/frame_modifier.h"

#include <QCursor>
#include <QDialog>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QGridLayout;
class QToolButton;

namespace quillet {

// One toolbox button: its variants (tool states) with the text-table keys of their hints and of their
// captions in the tool palette. A button without a palette has one variant.
struct TToolButtonDef {
    const char* name;       // object name of the button
    const char* paletteKey; // caption of the tool palette; null: no palette
    struct Variant {
        int state;
        const char* hintKey;
        const char* paletteHintKey;
    };
    std::vector<Variant> variants;
};

const std::vector<TToolButtonDef>& ToolButtonDefs();

// The picture of a tool state (also of the second stages, which show their first stage).
QIcon ToolIcon(int state);
// The pointer shape the canvas shows in a tool state.
QCursor ToolCursor(int state);
// What the canvas hint says about a tool: the hint of the toolbox variant or the menu item that enters it.
std::string ToolDescription(int state);
// The canvas hint: paint mode, a fixed text, the tool.
std::string CanvasHint(int mode, int filter, bool dither, int state);

// The borderless row of a button's variants. exec() returns the chosen index, or -1 when closed by a key
// or a click outside.
class TToolPaletteDlg : public QDialog {
    Q_OBJECT
public:
    TToolPaletteDlg(const TToolButtonDef& def, int current, QWidget* parent = nullptr);
    // Where it opens: 11 pixels right of and below `anchor`, moved back inside `desktop`.
    static QPoint Place(QPoint anchor, QSize size, const QRect& desktop);
    QToolButton* Button(int index) const { return buttons_[size_t(index)]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<QToolButton*> buttons_;
};

class TToolbox : public QWidget {
    Q_OBJECT
public:
    explicit TToolbox(QWidget* parent = nullptr);

    // Called with the tool state the user chose on a button or in a tool palette.
    std::function<void(int)> onToolChosen;
    // The palette of a button (null: none). Tests replace it to answer without a modal window; the
    // default runs TToolPaletteDlg.
    std::function<int(const TToolButtonDef&, int current, QToolButton* button)> runPalette;

    // The checked button follows the framework's tool state; a variant shown becomes the button's own.
    void ShowTool(int state);
    QToolButton* ButtonFor(int state) const;
    QToolButton* Button(const char* name) const;
    // The variant index a palette button remembers.
    int Variant(const char* name) const;
    // Vertical: two columns; horizontal: two rows.
    void SetHorizontal(bool on);
    bool Horizontal() const { return horizontal_; }
    // The anti-aliasing switch.
    void SetAntialias(bool on);
    // The command buttons (text, mask, layers, fixed background) run menu commands; one without its
    // command stays disabled.
    void BindCommand(const char* button, QAction* click, QAction* rightClick = nullptr);

signals:
    // Zoom button: double click 100 %, right click 200 %.
    void ZoomLevelRequested(int level);
    // Right click on a tool button other than zoom (settings of that tool; get-brush restores the brush).
    void RightClicked(int state);
    void AntialiasToggled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        const TToolButtonDef* def;
        QToolButton* button;
        int variant = 0;
    };
    void Choose(Slot& slot);
    void OpenPalette(Slot& slot);
    void Relayout();
    Slot* SlotOf(QObject* button);

    std::vector<Slot> slots_;
    struct Command {
        QToolButton* button;
        QAction* click = nullptr;
        QAction* rightClick = nullptr;
    };
    std::vector<Command> commands_;
    QToolButton* antialias_ = nullptr;
    QGridLayout* grid_ = nullptr;
    bool horizontal_ = false;
};

} // namespace quillet
