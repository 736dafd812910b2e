// TEditorWiring: the glue between the main window and the finished pieces behind it. It puts the magnify
// and animation windows into their docks, owns the brush and the drawing framework, passes the
// magnify view's pointer and key input to the framework (repainting what the tools change), runs
// playback from the control panel and the Play menu, and connects the Undo/Redo and Colors-menu items
// to the project's history and the colour commands.
#pragma once

#include "base/signal.h"
#include "drawing/framework.h"
#include "shell/core/canvas_input.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quillet {

class IBrushUiHost;
class IColourDialogs;
class IShapeDialogs;
class TAnimationWindow;
class TBrushMenuBinder;
class IEditorHost;
class TPlaybackDriver;
class TPlaybackPanel;
class TToolboxWiring;
class TdrawingAreaFrame;
class TProject;
class TUndo;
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
    TBrushMenuBinder* BrushMenus() const { return brushMenus_; }
    // The dialogs the Colors menu asks (null: the modal ones). Tests put scripted answers in.
    void SetColourDialogs(IColourDialogs* dialogs) { dialogs_ = dialogs; }
    // Quantize Colors: asks with the stored reduction settings and stores what was confirmed.
    bool AskQuantizeSettings();

    // Settings windows of lines, shape fills, flood fill, spray, lock grid / symmetry and pattern drawing
    // (editor_wiring_shapes.cpp); the toolbox opens them too. Null: the modal windows.
    void SetShapeDialogs(IShapeDialogs* dialogs) { shapeDialogs_ = dialogs; }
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
    bool Play(TPlayMode mode);
    void StopPlayback();
    void GoToFrame(int frame);
    // The range, delay, cycling and stepping buttons of the control panel (editor_wiring_playback.cpp).
    TPlaybackPanel* PlaybackPanel() const { return playbackPanel_; }
    void RefreshPlaybackPanel();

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

private:
    TProject* Current() const;
    // Something plays: commands and input wait.
    bool Busy() const;
    // The project's history, attached on first use when the project came without one.
    TUndo* UndoOf(TProject& project);
    // The brush paints the window's current foreground colour.
    void SyncColours();
    // After a command changed the model behind the tools: fresh clean copy, palette and every view.
    void ModelChanged();
    void ConnectMenus();
    void ConnectPlaybackPanel();
    void ConnectColourCommands();
    // A menu item running `command` on the current project and its history.
    void ConnectProjectCommand(const char* name, std::function<void(TProject&, TUndo&)> command);
    void ConnectColourDialogCommands();
    void ConnectBrushCommands();
    void ImportColoursFromBrush();
    // Remap Colors > Brush: the brush takes the shared palette.
    void RemapBrushToPalette();
    IColourDialogs& Dialogs();
    friend class TWiringBrushHost;

    void ConnectShapeCommands();
    // The tools take the current project's lock grid; the Processing menu shows its pattern state.
    void LoadProjectAids();
    IShapeDialogs& ShapeDialogs();

    IEditorHost& form_;
    std::unique_ptr<TZBrush> brush_;
    std::unique_ptr<TDrawingFramework> tools_;
    TPlaybackDriver* driver_ = nullptr;
    TmagnifyWindow* magnify_ = nullptr;
    TAnimationWindow* animation_ = nullptr;
    TProject* shown_ = nullptr;
    TdrawingAreaFrame* fullScreen_ = nullptr;
    TPlaybackPanel* playbackPanel_ = nullptr;
    // The view the tools zoom and scroll: the one whose window was activated last.
    TdrawingAreaFrame* activeView_ = nullptr;
    std::unique_ptr<TToolboxWiring> toolbox_;
    std::shared_ptr<IBrushUiHost> brushHost_; // made where its type is complete
    TBrushMenuBinder* brushMenus_ = nullptr;
    IColourDialogs* dialogs_ = nullptr;
    IShapeDialogs* shapeDialogs_ = nullptr;
    std::shared_ptr<IShapeDialogs> modalShapeDialogs_; // made where its type is complete
    std::vector<TConnection> workspaceLinks_;
};

} // namespace quillet
