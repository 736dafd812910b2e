/*
 * Builds and drives the main window for widget tests. MakeWindow creates the form with its
 * settings and session files in the temporary folder and, when asked, waits until the window is
 * exposed. NewProject then takes the workspace's current project and the magnify dock's view,
 * sizes the dock and fixes zoom and scroll. Mouse and Drag turn frame pixels into paint-box
 * positions and send synthetic mouse events there. The calls need that order: NewProject
 * dereferences form, and Mouse falls back to view.
 */
#include "shell/editor_window.h"

#include "model/project.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/workspace.h"

#include <QApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace quillet::testing {

bool EditorWindow::MakeWindow(bool show) {
    MainFormOptions options;
    // Both files sit in the object's own temporary folder, so each EditorWindow starts from files
    // of its own.
    options.settingsFile = dir.filePath("settings.ini");
    options.sessionFile = dir.filePath("session.cfg");
    form = std::make_unique<TMainForm>(options);
    if (!show) return true;
    form->show();
    // Waits for the window system to expose the window; false once Qt Test's default timeout runs
    // out.
    if (QTest::qWaitForWindowExposed(form.get())) return true;
    ADD_FAILURE() << "the main window never showed";
    return false;
}

bool EditorWindow::NewProject(int32_t width, int32_t height, int frames) {
    if (!form->NewProject(width, height, frames, false)) {
        ADD_FAILURE() << "no new project";
        return false;
    }
    project = form->Workspace().Current();
    QDockWidget* dock = form->ToolWindow("magnifyWindow");
    auto* magnify = dock ? qobject_cast<TmagnifyWindow*>(dock->widget()) : nullptr;
    // The checks short-circuit left to right, so Undo() and View() are only called on pointers
    // already found non-null.
    if (!project || !project->Undo() || !magnify || magnify->View()->Project() != project) {
        ADD_FAILURE() << "the new project is not current, has no history or is not in the magnify view";
        return false;
    }
    view = magnify->View();
    dock->resize(400, 300);
    // Handles the resize's pending events before zoom and scroll are set below.
    QApplication::processEvents();
    view->SetZoom(8, TPoint{0, 0});
    view->ScrollTo(0, 0);
    return true;
}

void EditorWindow::Close() {
    // Destroying the form before processing events lets the deletions and events it queued run
    // now. The destructor calls this too, and a second call only resets a null pointer.
    form.reset();
    QApplication::processEvents();
}

void EditorWindow::Mouse(QEvent::Type type, TPoint pixel, Qt::MouseButton button, Qt::MouseButtons held,
                         Qt::KeyboardModifiers mods, TdrawingAreaFrame* on) {
    if (!on) on = view;
    const TPoint p = on->Geometry().ImageToScreenCentre(pixel.x, pixel.y);
    const QPointF local(p.x, p.y);
    // The event goes to the paint box, not the frame, with local and global positions that name
    // the same point.
    QMouseEvent event(type, local, on->PaintBox()->mapToGlobal(local), button, held, mods);
    QApplication::sendEvent(on->PaintBox(), &event);
}

void EditorWindow::Drag(const std::vector<TPoint>& path, Qt::KeyboardModifiers mods, TdrawingAreaFrame* on) {
    // front() and back() need a path of at least one point; a single point gives a press and a
    // release on the same pixel. Moves carry NoButton as the changed button but LeftButton as
    // held, as during a real drag.
    Mouse(QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton, mods, on);
    for (size_t i = 1; i < path.size(); ++i)
        Mouse(QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton, mods, on);
    Mouse(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton, mods, on);
}

} // namespace quillet::testing
