// TBrushHostBinder: the brush in the running editor. The Brush and Mode menus are bound by brush_ui's
// TBrushMenuBinder; this binder answers what that one asks of the main window (the current project, the
// tools, the drawing colours, the restore and base slots of the brush) and connects the brush items that
// live in other menus (AnimBrush playback, Colors > Remap Brush, Brush to Gradient, Swap > Brush, the
// brush-size keys, the fixed single-pixel and circle brushes, Mask > Create Mask by drawing).
#pragma once

#include <QObject>

#include <memory>

namespace quillet {

class IEditorHost;
class TBrushMenuBinder;
class TEditorWiring;
class TWiringBrushHost;

class TBrushHostBinder : public QObject {
    Q_OBJECT
public:
    TBrushHostBinder(TEditorWiring& wiring, IEditorHost& form);
    ~TBrushHostBinder() override;

    TBrushMenuBinder* Menus() const { return menus_; }
    // Remap Colors > Brush: the brush takes the shared palette.
    void RemapBrushToPalette();
    // A drawing tool grabbed a new brush: it goes into the restore and base slots as a menu grab's does.
    void BrushGrabbed();
    // A brush tool replaced the brush: the brush indicator follows.
    void BrushChanged();
    // Increase / Decrease Brush Size by `percent` (0: the longer side moves by one pixel). Image brushes
    // start again from the base slot, so repeated steps never resample a resampled brush.
    bool StepBrushSize(bool increase, int percent);

private:
    TEditorWiring& w_;
    IEditorHost& form_;
    std::unique_ptr<TWiringBrushHost> host_;
    TBrushMenuBinder* menus_ = nullptr;
};

} // namespace quillet
