// TBrushHostBinder: the brush in the running editor. The Brush and Mode menus are bound by brush_ui's
// TBrushMenuBinder; this binder answers what that one asks of the main window (the current project, the
// tools, the drawing colours, the restore and base slots of the brush) and connects the brush items that
// live in other menus (AnimBrush playback, Colors > Remap Brush, Brush to Gradient, Swap > Brush).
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

private:
    TEditorWiring& w_;
    IEditorHost& form_;
    std::unique_ptr<TWiringBrushHost> host_;
    TBrushMenuBinder* menus_ = nullptr;
};

} // namespace quillet
