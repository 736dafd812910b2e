// TMaskMenuBinder: the Mask menu's selection items and Options > Mask in the running editor: switching
// the mask on and off (built from the stencil when the user's stencil option asks for it), Select all,
// Select none (recorded for undo first) and Invert Selection (a mask-invert record when no stencil
// decides the mask). Every item redraws the views; the messages are shown here, once.
#pragma once

#include <QObject>

namespace quillet {

class IEditorHost;
class TEditorWiring;

class TMaskMenuBinder : public QObject {
    Q_OBJECT
public:
    TMaskMenuBinder(TEditorWiring& wiring, IEditorHost& form);

private:
    TEditorWiring& w_;
    IEditorHost& form_;
};

} // namespace quillet
