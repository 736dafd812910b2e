/*
 * Builds the editor's toolbox as a grid of tool buttons taken from ToolButtonDefs, followed by an
 * anti-aliasing toggle and four command buttons, with every picture drawn by QPainter. Clicking a
 * tool button passes the state of its current variant to onToolChosen. The button is checked only
 * when ShowTool later reports that tool as the one in force. Buttons with several variants open a
 * palette on a left double click, through runPalette when it is set and through a TToolPaletteDlg
 * popup otherwise. An event filter on every button handles double clicks and right clicks, and the
 * same pictures also make the tool cursors.
 */
#include "shell/editor_ui/toolbox.h"

#include "base/texts.h"
#include "drawing/framework.h"
#include "drawing/paint_mode.h"
#include "drawing/tool_state.h"
#include "shell/settings_ui/settings.h"
#include "shell/ui_common/qt_text.h"

#include <QAction>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Base icon edge in pixels. ToolIcon also adds a picture of twice this size.
constexpr int kIconSize = 24;

// The picture of a tool, drawn into a square of `size` pixels.
void DrawTool(QPainter& p, int state, int size) {
    // All coordinates below lie on a 24-unit square. Scaling by size/24 draws them at any size,
    // for example 0.5 for a 12-pixel picture or 2 for a 48-pixel one.
    const double s = size / 24.0;
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QBrush fill(QColor(40, 90, 200));
    auto dashed = [&p] {
        QPen d(Qt::black, 1.2, Qt::DashLine);
        p.setPen(d);
    };
    // Switches on ToolBaseState(state), so all states with the same base share one picture.
    switch (ToolBaseState(state)) {
    case kToolFreehand: {
        QPainterPath path(QPointF(3, 18));
        path.cubicTo(7, 2, 12, 24, 21, 6);
        p.drawPath(path);
        break;
    }
    case kToolDots:
        p.setBrush(Qt::black);
        for (const QPointF& c : {QPointF(5, 18), QPointF(10, 11), QPointF(15, 15), QPointF(20, 6)})
            p.drawEllipse(c, 1.6, 1.6);
        break;
    case kToolLine:
        p.drawLine(QPointF(3, 20), QPointF(21, 4));
        break;
    case kToolPolygon:
        p.drawPolyline(QPolygonF({QPointF(3, 19), QPointF(8, 4), QPointF(14, 14), QPointF(21, 5)}));
        break;
    case kToolFilledPolygon:
        p.setBrush(fill);
        p.drawPolygon(
            QPolygonF({QPointF(3, 20), QPointF(8, 4), QPointF(14, 12), QPointF(21, 6), QPointF(19, 20)}));
        break;
    case kToolCurve: {
        QPainterPath path(QPointF(3, 20));
        path.quadTo(6, 0, 21, 18);
        p.drawPath(path);
        break;
    }
    // Each filled variant sets the brush and falls through to its outline case, so the two draw
    // the same shape.
    case kToolFilledBox:
        p.setBrush(fill);
        [[fallthrough]];
    case kToolBox:
        p.drawRect(QRectF(4, 6, 16, 12));
        break;
    case kToolFilledCircle:
        p.setBrush(fill);
        [[fallthrough]];
    case kToolCircle:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        break;
    case kToolFilledRotatedEllipse:
        p.setBrush(fill);
        [[fallthrough]];
    case kToolRotatedEllipse:
        // Turning about the icon centre draws the ellipse at -35 degrees. The transform stays on
        // the painter, but nothing else is drawn after it.
        p.translate(12, 12);
        p.rotate(-35);
        p.drawEllipse(QPointF(0, 0), 10, 5);
        break;
    case kToolFill: {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(5, 10), QPointF(12, 3), QPointF(19, 10), QPointF(12, 17)}));
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(19, 18), 2.5, 3.5);
        break;
    }
    case kToolSpray:
        p.setBrush(Qt::black);
        p.drawRect(QRectF(3, 12, 6, 9));
        p.setPen(Qt::NoPen);
        for (const QPointF& c : {QPointF(13, 9), QPointF(16, 6), QPointF(19, 10), QPointF(15, 12),
                                 QPointF(20, 4), QPointF(18, 14)})
            p.drawEllipse(c, 0.9, 0.9);
        break;
    case kToolGetBrush:
        dashed();
        p.drawRect(QRectF(3, 5, 18, 14));
        break;
    case kToolGetFreehand: {
        dashed();
        QPainterPath path(QPointF(5, 6));
        path.cubicTo(20, 0, 24, 18, 12, 20);
        path.cubicTo(2, 22, 0, 12, 5, 6);
        p.drawPath(path);
        break;
    }
    case kToolGetPolygon:
        dashed();
        p.drawPolygon(QPolygonF({QPointF(3, 19), QPointF(6, 4), QPointF(20, 8), QPointF(14, 20)}));
        break;
    case kToolMagicWand:
        p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 20), QPointF(15, 9));
        p.setPen(QPen(QColor(220, 160, 0), 1.4));
        p.drawLine(QPointF(18, 2), QPointF(18, 10));
        p.drawLine(QPointF(14, 6), QPointF(22, 6));
        break;
    case kToolPipette:
        p.setPen(QPen(Qt::black, 1.4));
        p.drawLine(QPointF(3, 21), QPointF(13, 11));
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(13, 3, 6, 10), 2, 2);
        break;
    case kToolZoom:
        p.setPen(QPen(Qt::black, 1.8));
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        break;
    case kToolMoveCanvas:
        p.drawLine(QPointF(12, 2), QPointF(12, 22));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
        for (const auto& [a, b, c] : {std::tuple{QPointF(9, 5), QPointF(12, 2), QPointF(15, 5)},
                                      std::tuple{QPointF(9, 19), QPointF(12, 22), QPointF(15, 19)},
                                      std::tuple{QPointF(5, 9), QPointF(2, 12), QPointF(5, 15)},
                                      std::tuple{QPointF(19, 9), QPointF(22, 12), QPointF(19, 15)}})
            p.drawPolyline(QPolygonF({a, b, c}));
        break;
    case kToolCrop:
        p.setPen(QPen(Qt::black, 2));
        p.drawPolyline(QPolygonF({QPointF(6, 2), QPointF(6, 18), QPointF(22, 18)}));
        p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(18, 6), QPointF(18, 22)}));
        break;
    // Any state without a case here, including every state with no toolbox button, gets this
    // crosshair picture.
    default: {
        // Tools without a toolbox button (brush transforms, grip, symmetry centre, stencil, quick selection).
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawLine(QPointF(12, 3), QPointF(12, 8));
        p.drawLine(QPointF(12, 16), QPointF(12, 21));
        p.drawLine(QPointF(3, 12), QPointF(8, 12));
        p.drawLine(QPointF(16, 12), QPointF(21, 12));
        break;
    }
    }
}

QPixmap ToolPixmap(int state, int size) {
    QPixmap pixmap(size, size);
    // Starts transparent, so only the strokes show on the button or cursor.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    DrawTool(p, state, size);
    return pixmap;
}

// The command buttons' pictures, drawn with lines only (no font is needed for them).
QIcon CommandIcon(char kind) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (kind) {
    case 'A': // anti-aliasing: a hard staircase beside a smooth edge
        p.drawPolyline(QPolygonF({QPointF(3, 20), QPointF(3, 16), QPointF(7, 16), QPointF(7, 12),
                                  QPointF(11, 12), QPointF(11, 8)}));
        p.drawLine(QPointF(13, 20), QPointF(21, 6));
        break;
    case 'T': // text
        p.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(5, 5), QPointF(19, 5));
        p.drawLine(QPointF(12, 5), QPointF(12, 20));
        break;
    case 'M': // mask: a dashed outline over a filled area
        p.setBrush(QColor(40, 90, 200));
        p.drawRect(QRectF(4, 10, 10, 10));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1.2, Qt::DashLine));
        p.drawEllipse(QPointF(14, 10), 7, 7);
        break;
    case 'L': // layers: stacked sheets
        for (int i = 0; i < 3; ++i) {
            p.setBrush(i == 2 ? QBrush(QColor(40, 90, 200)) : QBrush(Qt::white));
            p.drawRect(QRectF(3 + 3 * i, 3 + 4 * i, 12, 9));
        }
        break;
    // Any letter other than A, T, M and L, including the 'F' of btnFixBackground, draws the pinned
    // sheet.
    default: // fixed background: a pin in a sheet
        p.drawRect(QRectF(3, 8, 18, 13));
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(12, 6), 3, 3);
        p.drawLine(QPointF(12, 9), QPointF(12, 15));
        break;
    }
    return QIcon(pixmap);
}

// A command button entry: the object name, which BindCommand matches, the tooltip text key and the
// CommandIcon letter.
struct CommandDef {
    const char* name;
    const char* hintKey;
    char picture;
};

const CommandDef kCommands[] = {
    {"btnText", "STRING_CONST.tool.hint.text", 'T'},
    {"btnMask", "STRING_CONST.tool.hint.mask", 'M'},
    {"btnLayers", "STRING_CONST.tool.hint.layers", 'L'},
    {"btnFixBackground", "STRING_CONST.tool.hint.fixBackground", 'F'},
};

} // namespace

// Built once on first call and kept as a function static, so the Slot::def pointers into it stay
// valid. Each entry holds a button name, a palette title key that is null for every single-variant
// button, and its variants. Each variant holds a tool state, a hint key and a palette tooltip key.
const std::vector<TToolButtonDef>& ToolButtonDefs() {
    static const std::vector<TToolButtonDef> defs = {
        {"btnFreehand", nullptr, {{kToolFreehand, "STRING_CONST.tool.hint.freehand", nullptr}}},
        {"btnDots", nullptr, {{kToolDots, "STRING_CONST.tool.hint.dots", nullptr}}},
        {"btnLine",
         "STRING_CONST.tool.palette.line",
         {{kToolLine, "STRING_CONST.tool.hint.line", "STRING_CONST.tool.palette.line.line"},
          {kToolPolygon, "STRING_CONST.tool.hint.polygon", "STRING_CONST.tool.palette.line.polygon"},
          {kToolFilledPolygon, "STRING_CONST.tool.hint.filledPolygon",
           "STRING_CONST.tool.palette.line.filledPolygon"},
          {kToolCurve, "STRING_CONST.tool.hint.curve", "STRING_CONST.tool.palette.line.curve"}}},
        {"btnBox",
         "STRING_CONST.tool.palette.box",
         {{kToolBox, "STRING_CONST.tool.hint.box", "STRING_CONST.tool.palette.box.box"},
          {kToolFilledBox, "STRING_CONST.tool.hint.filledBox", "STRING_CONST.tool.palette.box.filledBox"}}},
        {"btnCircle",
         "STRING_CONST.tool.palette.circle",
         {{kToolCircle, "STRING_CONST.tool.hint.circle", "STRING_CONST.tool.palette.circle.circle"},
          {kToolFilledCircle, "STRING_CONST.tool.hint.filledCircle",
           "STRING_CONST.tool.palette.circle.filledCircle"},
          {kToolRotatedEllipse, "STRING_CONST.tool.hint.rotatedEllipse",
           "STRING_CONST.tool.palette.circle.rotatedEllipse"},
          {kToolFilledRotatedEllipse, "STRING_CONST.tool.hint.filledRotatedEllipse",
           "STRING_CONST.tool.palette.circle.filledRotatedEllipse"}}},
        {"btnFill", nullptr, {{kToolFill, "STRING_CONST.tool.hint.fill", nullptr}}},
        {"btnSpray", nullptr, {{kToolSpray, "STRING_CONST.tool.hint.spray", nullptr}}},
        {"btnGetBrush", nullptr, {{kToolGetBrush, "STRING_CONST.tool.hint.getBrush", nullptr}}},
        {"btnGetFree",
         "STRING_CONST.tool.palette.capture",
         {{kToolGetFreehand, "STRING_CONST.tool.hint.getFreehand",
           "STRING_CONST.tool.palette.capture.freehand"},
          {kToolGetPolygon, "STRING_CONST.tool.hint.getPolygon", "STRING_CONST.tool.palette.capture.polygon"},
          {kToolMagicWand, "STRING_CONST.tool.hint.magicWand",
           "STRING_CONST.tool.palette.capture.magicWand"}}},
        {"btnPipette", nullptr, {{kToolPipette, "STRING_CONST.tool.hint.pipette", nullptr}}},
        {"btnZoom", nullptr, {{kToolZoom, "STRING_CONST.tool.hint.zoom", nullptr}}},
        {"btnMoveCanvas", nullptr, {{kToolMoveCanvas, "STRING_CONST.tool.hint.moveCanvas", nullptr}}},
        {"btnCrop", nullptr, {{kToolCrop, "STRING_CONST.tool.hint.crop", nullptr}}},
    };
    return defs;
}

QIcon ToolIcon(int state) {
    QIcon icon;
    // Holds a 24-pixel and a 48-pixel picture, so QIcon can choose the closer size for each
    // display.
    for (int size : {kIconSize, kIconSize * 2})
        icon.addPixmap(ToolPixmap(state, size));
    return icon;
}

QCursor ToolCursor(int state) {
    const int base = ToolBaseState(state);
    // Moving the canvas uses the standard open hand; every other tool gets a drawn cursor.
    if (base == kToolMoveCanvas) return QCursor(Qt::OpenHandCursor);
    // A thin cross with a white halo (visible on any colour), hot spot at its centre, and the tool's
    // picture beside it.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // c is the cross centre at (8,8). Each arm ends 2 pixels short of it, leaving the hot spot
    // itself clear.
    const int c = 8;
    // White 3-pixel strokes go first and 1-pixel black strokes on top, which forms the halo.
    for (const auto& [colour, width] : {std::pair{Qt::white, 3}, std::pair{Qt::black, 1}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(c, 0, c, c - 2);
        p.drawLine(c, c + 2, c, 2 * c);
        p.drawLine(0, c, c - 2, c);
        p.drawLine(c + 2, c, 2 * c, c);
    }
    // The tool picture is drawn 16 pixels wide at (15,15), the lower right of the cursor, on a
    // mostly opaque white rounded square.
    p.translate(15, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRectF(0, 0, 16, 16), 3, 3);
    DrawTool(p, base, 16);
    p.end();
    // The hot spot is the cross centre, not the picture.
    return QCursor(pixmap, c, c);
}

std::string ToolDescription(int state) {
    const int base = ToolBaseState(state);
    // A tool with a button takes the hint of the first variant matching its base state. Other
    // tools use the description keys below, and unknown states give an empty string.
    for (const TToolButtonDef& def : ToolButtonDefs())
        for (const auto& v : def.variants)
            if (v.state == base) return Text(v.hintKey);
    switch (base) {
    case kToolBrushResize:
        return Text("STRING_CONST.tool.description.brushResize");
    case kToolShearHorizontal:
    case kToolShearVertical:
        return Text("STRING_CONST.tool.description.shear");
    case kToolBendHorizontal:
    case kToolBendVertical:
        return Text("STRING_CONST.tool.description.bend");
    case kToolRotateFree:
        return Text("STRING_CONST.tool.description.rotate");
    case kToolStencilPick:
        return Text("STRING_CONST.tool.description.stencilPick");
    case kToolSetGrip:
        return Text("STRING_CONST.tool.description.grip");
    case kToolSymmetryCentre:
        return Text("STRING_CONST.tool.description.symmetryCentre");
    case kToolQuickSelection:
        return Text("STRING_CONST.tool.description.quickSelection");
    case kToolQuickStencil:
        return Text("STRING_CONST.tool.description.quickStencil");
    default:
        return {};
    }
}

std::string CanvasHint(int mode, int filter, bool dither, int state) {
    // The joining text is added even when the tool description is empty.
    return PaintModeLabel(mode, filter, dither) + Text("STRING_CONST.tool.canvasHint.join") +
           ToolDescription(state);
}

// ---- tool palette

TToolPaletteDlg::TToolPaletteDlg(const TToolButtonDef& def, int current, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ToolPalette"));
    // Only definitions with a palette key get a title.
    if (def.paletteKey) setWindowTitle(QText(def.paletteKey));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    for (size_t i = 0; i < def.variants.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("variant%1").arg(i));
        button->setIcon(ToolIcon(def.variants[i].state));
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setCheckable(true);
        // current is a variant index, and only that button starts checked.
        button->setChecked(int(i) == current);
        button->setAutoRaise(true);
        if (def.variants[i].paletteHintKey) button->setToolTip(QText(def.variants[i].paletteHintKey));
        // done(i + 1) makes exec return a 1-based index, leaving 0 for closing without a choice;
        // OpenPalette subtracts 1.
        connect(button, &QToolButton::clicked, this, [this, i] { done(int(i) + 1); });
        row->addWidget(button);
        buttons_.push_back(button);
    }
}

// Places the palette 11 pixels right of and below the anchor, then clamps it inside desktop.
// right() + 1 is used because QRect::right() is the last pixel. For example, with a desktop
// 0..1919 wide, a palette 200 wide and an anchor x of 1800, 1811 becomes 1720. A palette wider
// than the desktop ends up at its left edge.
QPoint TToolPaletteDlg::Place(QPoint anchor, QSize size, const QRect& desktop) {
    QPoint at = anchor + QPoint(11, 11);
    at.setX(std::max(desktop.left(), std::min(at.x(), desktop.right() + 1 - size.width())));
    at.setY(std::max(desktop.top(), std::min(at.y(), desktop.bottom() + 1 - size.height())));
    return at;
}

void TToolPaletteDlg::keyPressEvent(QKeyEvent* event) {
    // Any key closes the palette with 0, which OpenPalette reads as no choice; accepting keeps the
    // key from going further.
    event->accept();
    done(0);
}

// ---- toolbox

TToolbox::TToolbox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ToolboxBody"));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(2, 2, 2, 2);
    grid_->setSpacing(1);
    // Every button gets the toolbox as its event filter, so eventFilter sees its double clicks and
    // right clicks.
    auto makeButton = [this](const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setAutoRaise(true);
        button->installEventFilter(this);
        return button;
    };
    slots_.reserve(ToolButtonDefs().size());
    for (const TToolButtonDef& def : ToolButtonDefs()) {
        QToolButton* button = makeButton(def.name);
        button->setCheckable(true);
        slots_.push_back(Slot{&def, button, 0});
        // The lambda finds the slot through SlotOf on each click, so it holds no pointer into
        // slots_.
        connect(button, &QToolButton::clicked, this, [this, button] {
            if (Slot* slot = SlotOf(button)) Choose(*slot);
        });
    }
    // Each tool button starts with the picture and hint of its first variant.
    for (Slot& slot : slots_) {
        slot.button->setIcon(ToolIcon(slot.def->variants[0].state));
        slot.button->setToolTip(QText(slot.def->variants[0].hintKey));
    }
    antialias_ = makeButton("btnAntialias");
    antialias_->setCheckable(true);
    antialias_->setIcon(CommandIcon('A'));
    antialias_->setToolTip(QText("STRING_CONST.tool.hint.antialias"));
    // A change of check from the user or from SetAntialias emits toggled, and with it
    // AntialiasToggled.
    connect(antialias_, &QToolButton::toggled, this, &TToolbox::AntialiasToggled);
    for (const CommandDef& c : kCommands) {
        QToolButton* button = makeButton(c.name);
        button->setIcon(CommandIcon(c.picture));
        button->setToolTip(QText(c.hintKey));
        // Stays disabled until BindCommand gives the button a click action.
        button->setEnabled(false);
        commands_.push_back(Command{button});
        // A click triggers the action bound to this button, if it has one.
        connect(button, &QToolButton::clicked, this, [this, button] {
            for (const Command& command : commands_)
                if (command.button == button && command.click) command.click->trigger();
        });
    }
    Relayout();
}

// Takes every button out of the grid and puts them back in a fixed order: tool slots,
// anti-aliasing, then commands. Index i goes to line i/2 at position i%2, giving rows of two when
// vertical and columns of two when horizontal. For example, anti-aliasing comes after the 13 tool
// buttons at i = 13, so it lands at row 6, column 1 when vertical.
void TToolbox::Relayout() {
    std::vector<QToolButton*> all;
    for (const Slot& slot : slots_)
        all.push_back(slot.button);
    all.push_back(antialias_);
    for (const Command& command : commands_)
        all.push_back(command.button);
    for (QToolButton* button : all)
        grid_->removeWidget(button);
    for (size_t i = 0; i < all.size(); ++i) {
        const int along = int(i / 2), across = int(i % 2);
        if (horizontal_)
            grid_->addWidget(all[i], across, along);
        else
            grid_->addWidget(all[i], along, across);
    }
}

void TToolbox::SetHorizontal(bool on) {
    // Relayout runs only when the direction actually changes.
    if (on == horizontal_) return;
    horizontal_ = on;
    Relayout();
}

void TToolbox::SetAntialias(bool on) {
    // setChecked emits toggled only when the check changes, so setting the same value does not
    // emit AntialiasToggled.
    antialias_->setChecked(on);
}

// Finds the button by object name; an unknown name does nothing, and a null click action disables
// the button. A checkable action makes the button checkable and sets its check from the action's
// toggles. The button's own click still goes through trigger.
void TToolbox::BindCommand(const char* name, QAction* click, QAction* rightClick) {
    for (Command& command : commands_) {
        if (command.button->objectName() != QLatin1String(name)) continue;
        command.click = click;
        command.rightClick = rightClick;
        command.button->setEnabled(click != nullptr);
        if (click && click->isCheckable()) {
            command.button->setCheckable(true);
            command.button->setChecked(click->isChecked());
            connect(click, &QAction::toggled, command.button, &QToolButton::setChecked);
        }
    }
}

// Returns null for the anti-aliasing and command buttons, which have no slot.
TToolbox::Slot* TToolbox::SlotOf(QObject* button) {
    for (Slot& slot : slots_)
        if (slot.button == button) return &slot;
    return nullptr;
}

QToolButton* TToolbox::Button(const char* name) const {
    // Searches the toolbox's children by object name, so it also finds the anti-aliasing and
    // command buttons.
    return findChild<QToolButton*>(QString::fromLatin1(name));
}

QToolButton* TToolbox::ButtonFor(int state) const {
    // Returns the slot button whose variants contain the base state, or null for tools with no
    // button.
    const int base = ToolBaseState(state);
    for (const Slot& slot : slots_)
        for (const auto& v : slot.def->variants)
            if (v.state == base) return slot.button;
    return nullptr;
}

int TToolbox::Variant(const char* name) const {
    for (const Slot& slot : slots_)
        if (slot.button->objectName() == QLatin1String(name)) return slot.variant;
    // Returns -1 for unknown names and for the buttons that have no slot.
    return -1;
}

void TToolbox::Choose(Slot& slot) {
    const int state = slot.def->variants[size_t(slot.variant)].state;
    // Checked only once the framework confirms the tool (ShowTool).
    slot.button->setChecked(false);
    // When onToolChosen is unset, a click only clears the check.
    if (onToolChosen) onToolChosen(state);
}

void TToolbox::ShowTool(int state) {
    const int base = ToolBaseState(state);
    // Each slot is checked exactly when the base state is among its variants. A matching slot also
    // keeps that variant and shows its picture and hint, so its next plain click chooses it again.
    // Other slots keep their last variant.
    for (Slot& slot : slots_) {
        bool match = false;
        for (size_t i = 0; i < slot.def->variants.size(); ++i) {
            if (slot.def->variants[i].state != base) continue;
            match = true;
            slot.variant = int(i);
            slot.button->setIcon(ToolIcon(base));
            slot.button->setToolTip(QText(slot.def->variants[i].hintKey));
        }
        slot.button->setChecked(match);
    }
}

void TToolbox::OpenPalette(Slot& slot) {
    int chosen = -1;
    // runPalette, when set, replaces the popup and must return a 0-based index. The popup's exec
    // result is shifted down by one, so closing without a choice gives -1.
    if (runPalette) {
        chosen = runPalette(*slot.def, slot.variant, slot.button);
    } else {
        TToolPaletteDlg palette(*slot.def, slot.variant, this);
        palette.adjustSize();
        const QScreen* screen = slot.button->screen();
        // Without a screen the clamp uses a 32768-pixel square, so in practice only the 11-pixel
        // offset applies.
        const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
        palette.move(TToolPaletteDlg::Place(slot.button->mapToGlobal(QPoint(0, 0)), palette.size(), desktop));
        chosen = palette.exec() - 1;
    }
    // An out-of-range result keeps the previous variant. Choose runs either way, so closing the
    // palette still chooses the slot's tool.
    if (chosen >= 0 && chosen < int(slot.def->variants.size())) slot.variant = chosen;
    slot.button->setIcon(ToolIcon(slot.def->variants[size_t(slot.variant)].state));
    Choose(slot);
}

bool TToolbox::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only mouse presses, releases and double clicks are handled; other events pass on.
    if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* button = qobject_cast<QToolButton*>(watched);
    // Disabled buttons and non-button objects pass on untouched.
    if (!button || !button->isEnabled()) return QWidget::eventFilter(watched, event);
    Slot* slot = SlotOf(watched);
    // The zoom slot is recognised by the state of its first variant.
    const bool isZoom = slot && slot->def->variants[0].state == kToolZoom;

    // A left double click is always consumed: zoom asks for level 1, a button with a palette opens
    // it, and any other button ignores the second click.
    if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
        if (isZoom) {
            emit ZoomLevelRequested(1);
        } else if (slot && slot->def->paletteKey) {
            // The first click of the pair has chosen the tool already; the palette picks a variant.
            OpenPalette(*slot);
        }
        return true;
    }
    // Other left-button events pass on so normal clicks still work. Every right-button press,
    // release or double click is consumed.
    if (mouse->button() != Qt::RightButton) return QWidget::eventFilter(watched, event);
    // Acts only on a release inside the button, so dragging off cancels. Zoom asks for level 2, a
    // tool slot reports its current variant's state, and a command triggers its right-click
    // action.
    if (type == QEvent::MouseButtonRelease && button->rect().contains(mouse->position().toPoint())) {
        if (isZoom) {
            emit ZoomLevelRequested(2);
        } else if (slot) {
            emit RightClicked(slot->def->variants[size_t(slot->variant)].state);
        } else {
            for (const Command& command : commands_)
                if (command.button == button && command.rightClick) command.rightClick->trigger();
        }
    }
    return true;
}

} // namespace quillet
