// What the user sees while the editor starts: the splash, the screen-depth warning and the tips dialog;
// and the frames of the floating tool windows, one class per window so that a language file can name
// each window's caption on its own ("TToolbox.Caption", "TBrushForms.Caption"…).
#pragma once

#include <QDialog>
#include <QDockWidget>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace quillet {

class IMessages;

// The splash stays away when the preference says so and while start-up is being timed.
bool SplashWanted(bool showSplashPreference, bool quitAtFirstIdle);

// True when the screen shows at least 256 colours. A shallower screen gets one warning (the editor still
// starts: a Linux display of that depth is a remote or unusual setup, not a reason to refuse).
bool CheckDisplayDepth(int bitsPerPixel, IMessages& messages);

// The splash: a frameless box centred on the screen with a status line. It goes at a click or when the
// main window reaches its first idle moment (Finish).
class TIntroForm : public QWidget {
    Q_OBJECT
public:
    TIntroForm();
    void SetStatus(const QString& text);
    QString Status() const;
    void Finish();

signals:
    void Finished();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* status_ = nullptr;
    bool finished_ = false;
};

// Number of tips in the text table ("STRING_CONST.tips.tip.1", ".2"… up to the first missing one).
int TipCount();

// "Useful Tips": one tip at a time with Previous/Next and the start-up choice.
class TDlgStartupTips : public QDialog {
    Q_OBJECT
public:
    // `first`: 1-based tip to start with (wrapped into the tips there are).
    TDlgStartupTips(bool showAtStartup, int first, QWidget* parent = nullptr);
    int CurrentTip() const { return tip_; }
    bool ShowAtStartup() const;
    void Step(int by);

private:
    void ShowTip();
    QLabel* text_ = nullptr;
    QLabel* number_ = nullptr;
    QCheckBox* atStartup_ = nullptr;
    int tip_ = 1;
};

// The floating tool windows' frames. They differ only in their class name, which starts their
// translation keys.
namespace docks {

class TToolbox : public QDockWidget {
    Q_OBJECT
public:
    using QDockWidget::QDockWidget;
};
class TAnimationWindow : public QDockWidget {
    Q_OBJECT
public:
    using QDockWidget::QDockWidget;
};
class TBrushForms : public QDockWidget {
    Q_OBJECT
public:
    using QDockWidget::QDockWidget;
};
class TDlgFloatingPalette : public QDockWidget {
    Q_OBJECT
public:
    using QDockWidget::QDockWidget;
};
class TmagnifyWindow : public QDockWidget {
    Q_OBJECT
public:
    using QDockWidget::QDockWidget;
};

} // namespace docks

// A tool window frame of the given object name ("Toolbox", "AnimationWindow", "BrushForms",
// "DlgFloatingPalette", "magnifyWindow"); a plain QDockWidget for other names.
QDockWidget* MakeToolWindow(const QString& objectName, const QString& caption, QWidget* parent);

} // namespace quillet
