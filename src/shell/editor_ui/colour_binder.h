// TColourMenuBinder: the Colors menu in the running editor: remapping, counting, removing and compacting
// colours, swapping, Import Colors from Brush, and the items that ask first (Reduce Colors, One
// Palette, Change Color Channel Bits, the quantize settings). Each runs on the current project with its
// history as one command; the dialogs can be replaced by scripted ones.
#pragma once

#include <QObject>

namespace quillet {

class IColourDialogs;
class IEditorHost;
class TEditorWiring;

class TColourMenuBinder : public QObject {
    Q_OBJECT
public:
    TColourMenuBinder(TEditorWiring& wiring, IEditorHost& form);

    // Null: the modal dialogs.
    void SetDialogs(IColourDialogs* dialogs) { dialogs_ = dialogs; }
    bool AskQuantizeSettings();
    void ImportColoursFromBrush();

private:
    IColourDialogs& Dialogs();
    void ConnectCommands();
    void ConnectDialogCommands();

    TEditorWiring& w_;
    IEditorHost& form_;
    IColourDialogs* dialogs_ = nullptr;
};

} // namespace quillet
