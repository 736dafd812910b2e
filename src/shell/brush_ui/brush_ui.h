// Wires the Brush and Mode menus, Copy Brush / Get Brush and the Paint Mode Settings window to the brush
// and the paint-mode settings. The menus themselves come from the command table; the binder finds their
// actions by object name, so the main window only calls TBrushMenuBinder::Bind once after building them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <string>

class QAction;
class QActionGroup;
class QMainWindow;

namespace quillet {

class TPaintModeDialog;
class TPalette;
class TProject;
class TZBrush;

// What the binder needs from the main window. Every default does nothing.
class IBrushUiHost {
public:
    virtual ~IBrushUiHost() = default;
    virtual TProject* CurrentProject() { return nullptr; }
    // Before a Brush command: stop playback and take the brush preview off the canvas.
    virtual void BeforeBrushCommand() {}
    // After one: redraw the brush preview and the toolbox's brush indicator.
    virtual void BrushChanged() {}
    // A new brush was acquired (grab, Get Brush): store it in the restore slot (when `restoreSlot`) and
    // the base slot of the brush container. Rotations by 90 and 180 degrees store the base slot only.
    virtual void StoreBrushSlots(bool restoreSlot) { (void)restoreSlot; }
    // Double, Outline and Shrink left a brush of more than 4095 pixels: freehand becomes single dots.
    virtual void LargeBrush() {}
    // The paint mode changed (filter: the kernel index for kModeFilter, else -1); label for the main
    // window's paint-mode label.
    virtual void PaintModeChanged(int mode, int filter, const std::string& label) {
        (void)mode, (void)filter, (void)label;
    }
    // The paint-mode settings changed (Paint Mode Settings, Dither, Increase/Decrease Paint Mode Value).
    virtual void PaintModeSettingsChanged() {}
    // The palette the formula dialog checks formulas against; null disables the formula list.
    virtual TPalette* FormulaPalette() { return nullptr; }
    // The program's formula set changed in the Paint Mode Settings (to be saved).
    virtual void FormulasChanged() {}
    // "Autotransparency when creating a rectangular Brush".
    virtual bool AutoTransparency() { return false; }
    // The user agreed to import the pasted brush's colours into the palette.
    virtual void ImportBrushColours() {}
    // The colour the current gradient's cycle stands at (-1: none). In Color Cycle mode an outlined brush
    // paints in it.
    virtual int CycleColour() { return -1; }
    // The brush made `colour` the drawing colour (the main window's foreground follows).
    virtual void ForegroundChanged(int colour) { (void)colour; }
    // Brush commands owned by other windows and tools (interactive resize, free rotation, bend and
    // shear, custom grip placement, brush files, AnimBrush settings, Restore, transparent colour).
    virtual void RunBrushCommand(const std::string& name) { (void)name; }
};

class TBrushMenuBinder : public QObject {
    Q_OBJECT
public:
    // Creates the binder as a child of `window` and connects every action it knows that the window has.
    static TBrushMenuBinder* Bind(QMainWindow& window, TZBrush& brush, IBrushUiHost& host);

    // Names of every action the binder handles, and those it found and connected.
    static QStringList CommandNames();
    const QStringList& Connected() const { return connected_; }

    int Mode() const { return mode_; }
    int Filter() const { return filter_; }
    // Selects a mode as the Mode menu does (also for Mask > Create Mask by drawing).
    void SetMode(int mode, int filter = -1);
    // Increase / Decrease Paint Mode Value.
    void StepModeValue(int step);
    // The settings window (created on first use, modeless; OK applies).
    TPaintModeDialog* SettingsWindow();
    void ShowSettingsWindow();

    void CopyBrush();
    void GetBrush();

private:
    TBrushMenuBinder(QMainWindow& window, TZBrush& brush, IBrushUiHost& host);
    template <class F> void ConnectLambda(const char* name, F&& handler);
    void BindModes();
    // Runs a transformation with the menu's frame around it; failures show the memory warning.
    template <class F> void Transform(F&& transformation, bool mayGrow = false);
    void Grab(bool allFrames);
    void Outline(bool invert);
    void SetGrip(int grip);
    void RefreshModeChecks();

    QMainWindow& window_;
    TZBrush& brush_;
    IBrushUiHost& host_;
    QStringList connected_;
    QActionGroup* modeGroup_ = nullptr;
    QActionGroup* gripGroup_ = nullptr;
    QPointer<TPaintModeDialog> dialog_;
    int mode_ = 0;
    int filter_ = -1;
};

} // namespace quillet
