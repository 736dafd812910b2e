// TEditorWiring: the glue between the main window and the finished pieces behind it. It puts the magnify
// and animation windows into their docks, owns the brush, the drawing framework and the playback
// driver, passes the views' pointer and key input to the framework (repainting what the tools change)
// and holds the state every menu shares. Each menu or area is bound by its own binder (colours,
// shapes and settings windows, playback, the brush host, canvas views, mask, edit); the binders reach
// the shared state through the public part below, and the forwarding members keep the callers that
// predate the binders working.
#pragma once

#include "base/signal.h"
#include "drawing/framework.h"
#include "shell/core/canvas_input.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QSpinBox;

namespace quillet {

class IColourDialogs;
class IShapeDialogs;
class TAnimationWindow;
class TBrushContainer;
class TBrushMenuBinder;
class TBrushHostBinder;
class TColourMenuBinder;
class TEditMenuBinder;
class IEditorHost;
class TPlaybackBinder;
class TShapeSettingsBinder;
class TPlaybackDriver;
class TPlaybackPanel;
class TToolboxWiring;
class TdrawingAreaFrame;
class TProject;
class TUndo;
class TViewMenuBinder;
class TMaskMenuBinder;
class TZBrush;
class TmagnifyWindow;
enum class TPlayMode : uint8_t;

class TEditorWiring : public QObject, public ICanvasInput, public IToolHost {
    Q_OBJECT
public:
    // Built at the end of the main window's constructor; hooks into its workspace notifications.
    explicit TEditorWiring(IEditorHost& form);
    ~TEditorWiring() override;

    // The workspace made another project current (or none).
    void CurrentProjectChanged();

    TZBrush& Brush() { return *brush_; }
    // The program-wide brush container (its restore and base slots serve the brush).
    TBrushContainer& Brushes() { return *brushes_; }
    TBrushHostBinder* BrushHost() const { return brushHost_.get(); }
    TDrawingFramework& Tools() { return *tools_; }
    TPlaybackDriver& Driver() { return *driver_; }
    TmagnifyWindow* Magnify() const { return magnify_; }
    TAnimationWindow* Animation() const { return animation_; }
    // The full-screen window's view while it is open (null otherwise): repainted with the others.
    void SetFullScreenView(TdrawingAreaFrame* view);
    // The toolbox, the Tools commands, pointer shapes and the tool preferences.
    TToolboxWiring& Toolbox() { return *toolbox_; }
    // After the preferences were read or confirmed.
    void ToolPreferencesChanged();
    TBrushMenuBinder* BrushMenus() const;
    // Increase / Decrease Brush Size (keys and wheel) by `percent`; false when the brush stayed.
    bool StepBrushSize(bool increase, int percent);
    // The dialogs the Colors menu asks (null: the modal ones). Tests put scripted answers in.
    void SetColourDialogs(IColourDialogs* dialogs);
    // Quantize Colors: asks with the stored reduction settings and stores what was confirmed.
    bool AskQuantizeSettings();

    // Settings windows of lines, shape fills, flood fill, spray, lock grid / symmetry and pattern drawing;
    // the toolbox opens them too. Null: the modal windows.
    void SetShapeDialogs(IShapeDialogs* dialogs);
    void EditLineSettings();
    void EditShapeFillStyle();
    void EditFloodFillSettings();
    void EditSpraySettings();
    void EditLockGridSettings();
    void EditPatternSettings();
    void EnablePatternDrawing(bool on);
    void PlaceSymmetryCentre();

    // The menu commands, also reachable by objectName through the QActions.
    void UndoStep(bool redo);
    // Undo All / Redo All: single steps until the history's start or end.
    void UndoAll(bool redo);
    bool Play(TPlayMode mode);
    void StopPlayback();
    void GoToFrame(int frame);
    // The range, delay, cycling and stepping buttons of the control panel.
    TPlaybackPanel* PlaybackPanel() const;
    // The canvas-view items of the Options menu.
    TViewMenuBinder* ViewMenus() const { return views_.get(); }
    void RefreshPlaybackPanel();

    // ---- for the binders
    IEditorHost& Host() const { return form_; }
    TProject* Current() const;
    // Something plays: commands and input wait.
    bool Busy() const;
    // The project's history, attached on first use when the project came without one.
    TUndo* UndoOf(TProject& project);
    // After a command changed the model behind the tools: fresh clean copy, palette and every view.
    void ModelChanged();
    // Every open view draws its whole picture again (after a change of what they show, not of pixels).
    void RenderViews();
    // The view the tools zoom and scroll: the one whose window was activated last.
    TdrawingAreaFrame* ActiveView() const { return activeView_; }
    TdrawingAreaFrame* FullScreenView() const { return fullScreen_; }
    // Connects the menu item `name` to `handler` (nothing when the window has no such item).
    void OnCommand(const char* name, std::function<void()> handler);
    // A menu item running `command` on the current project and its history, after pending drawing
    // ended; every view follows.
    void ConnectProjectCommand(const char* name, std::function<void(TProject&, TUndo&)> command);
    void ImportColoursFromBrush();
    // Remap Colors > Brush: the brush takes the shared palette.
    void RemapBrushToPalette();

    // ICanvasInput
    bool InputLocked() const override;
    int ToolState() const override;
    void PointerDown(const TPointerEvent& event) override;
    void PointerMove(const TPointerEvent& event) override;
    void PointerUp(const TPointerEvent& event) override;
    void DoubleClick(const TPointerEvent& event) override;
    void PointerLeft() override;
    void KeyDown(int key, uint8_t modifiers) override;
    void KeyUp(int key, uint8_t modifiers) override;
    void ErasePreview() override;
    void DrawPreview() override {}

    // IToolHost
    void Invalidate(const TRectangle& rect) override;
    void ShowStatus(const std::string& text) override;
    void ColourPicked(int colour, bool background, bool inPalette) override;
    void FrameChanged(int frame) override;
    void ZoomStep(int32_t x, int32_t y, int direction) override;
    void ScrollBy(int32_t dx, int32_t dy) override;
    void ToolChanged(int state) override;
    void ZoomTo(const TRectangle& rect) override;
    void IdleWorkPending() override;
    void PaintColourChanged(int colour) override;
    void BrushChanged() override;
    void BrushGrabbed() override;
    void ToggleColourCycling() override;

private:
    void ShowFormulaError();
    // The brush paints the window's current foreground colour.
    void SyncColours();
    void ConnectMenus();
    // The info panel's "Opacity:" box: the alpha opacity of the drawing tools, 255 while it is off.
    void AddOpacityControl();
    int Opacity() const;

    IEditorHost& form_;
    std::unique_ptr<TZBrush> brush_;
    std::unique_ptr<TBrushContainer> brushes_;
    std::unique_ptr<TDrawingFramework> tools_;
    TPlaybackDriver* driver_ = nullptr;
    TmagnifyWindow* magnify_ = nullptr;
    TAnimationWindow* animation_ = nullptr;
    TProject* shown_ = nullptr;
    TdrawingAreaFrame* fullScreen_ = nullptr;
    TdrawingAreaFrame* activeView_ = nullptr;
    std::unique_ptr<TToolboxWiring> toolbox_;
    // Declared after the state they bind, so they go first.
    std::unique_ptr<TPlaybackBinder> playback_;
    std::unique_ptr<TColourMenuBinder> colours_;
    std::unique_ptr<TBrushHostBinder> brushHost_;
    std::unique_ptr<TShapeSettingsBinder> shapes_;
    std::unique_ptr<TViewMenuBinder> views_;
    std::unique_ptr<TMaskMenuBinder> mask_;
    std::vector<TConnection> workspaceLinks_;
    QCheckBox* opacityOn_ = nullptr;
    QSpinBox* opacity_ = nullptr;
};

} // namespace quillet
