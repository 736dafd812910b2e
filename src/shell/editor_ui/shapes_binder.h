// TShapeSettingsBinder: the settings windows of the drawing aids in the running editor: Lock Grid /
// Symmetry, Place Symmetry Center and the Processing menu, plus the line, fill-style, flood-fill and
// spray windows the toolbox opens. Results go to the tools' settings and the current project; spray
// and flood-fill presets and the grid steps for new projects go to the settings.
#pragma once

#include <QObject>

#include <memory>

namespace quillet {

class IEditorHost;
class IShapeDialogs;
class TEditorWiring;

class TShapeSettingsBinder : public QObject {
    Q_OBJECT
public:
    TShapeSettingsBinder(TEditorWiring& wiring, IEditorHost& form);
    ~TShapeSettingsBinder() override;

    // Null: the modal windows.
    void SetDialogs(IShapeDialogs* dialogs) { dialogs_ = dialogs; }
    void EditLineSettings();
    void EditShapeFillStyle();
    void EditFloodFillSettings();
    void EditSpraySettings();
    void EditLockGridSettings();
    void EditPatternSettings();
    void EnablePatternDrawing(bool on);
    void PlaceSymmetryCentre();
    // The tools take the current project's lock grid; the Processing menu shows its pattern state.
    void LoadProjectAids();

private:
    IShapeDialogs& Dialogs();

    TEditorWiring& w_;
    IEditorHost& form_;
    IShapeDialogs* dialogs_ = nullptr;
    std::shared_ptr<IShapeDialogs> modal_;
};

} // namespace quillet
