// TBrushHostBinder: the brush in the running editor. The Brush and Mode menus are bound by brush_ui's
// TBrushMenuBinder; this binder answers what that one asks of the main window (the current project, the
// tools, the drawing colours, the restore and base slots of the program-wide brush container) and
// connects the brush items that live in other menus (AnimBrush playback, Colors > Remap Brush, Brush to
// Gradient, Swap > Brush, the brush-size keys, the fixed single-pixel and circle brushes, Mask > Create
// Mask by drawing). It also puts the Brush Container window into its dock and keeps the workspace's
// record of the program-wide container (unsaved changes, file name) in step with it.
#pragma once

#include "base/signal.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace quillet {

class IEditorHost;
class TBitmapFont;
class TBrushForms;
class TFontManager;
struct TTextRequest;
class TBrushMenuBinder;
class TEditorWiring;
class TWiringBrushHost;
class TWiringFormsHost;

class TBrushHostBinder : public QObject {
    Q_OBJECT
public:
    TBrushHostBinder(TEditorWiring& wiring, IEditorHost& form);
    ~TBrushHostBinder() override;

    TBrushMenuBinder* Menus() const { return menus_; }
    TBrushForms* Forms() const;
    // Remap Colors > Brush: the brush takes the shared palette.
    void RemapBrushToPalette();
    // The current project changed: the window chooses its container again.
    void ProjectChanged();
    // Replaces the Brush Container window's file dialogs (tests); empty: the dialogs.
    void SetFileDialogs(std::function<std::string(bool save)> ask);
    // Replaces the Create Text dialog (tests): fills the request with the fonts' names offered; false
    // is Cancel. Empty: the dialog.
    void SetTextDialog(std::function<bool(TTextRequest& request, const QStringList& fonts)> ask);
    // Tools > Text: the Create Text dialog, then the text brush.
    void CreateText();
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
    std::unique_ptr<TWiringFormsHost> formsHost_;
    TBrushMenuBinder* menus_ = nullptr;
    QPointer<TBrushForms> forms_;
    std::unique_ptr<TFontManager> fonts_;
    std::function<bool(TTextRequest&, const QStringList&)> askText_;
    TConnection programLink_;
    TConnection closingLink_;
};

} // namespace quillet
