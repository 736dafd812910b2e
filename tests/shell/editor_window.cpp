#include "shell/editor_window.h"

#include "model/project.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/magnify_window.h"
#include "shell/workspace.h"

#include <QApplication>
#include <QDockWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace quillet::testing {

bool EditorWindow::MakeWindow(bool show) {
    MainFormOptions options;
    options.settingsFile = dir.filePath("settings.ini");
    options.sessionFile = dir.filePath("session.cfg");
    form = std::make_unique<TMainForm>(options);
    if (!show) return true;
    form->show();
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
    if (!project || !project->Undo() || !magnify || magnify->View()->Project() != project) {
        ADD_FAILURE() << "the new project is not current, has no history or is not in the magnify view";
        return false;
    }
    view = magnify->View();
    dock->resize(400, 300);
    QApplication::processEvents();
    view->SetZoom(8, TPoint{0, 0});
    view->ScrollTo(0, 0);
    return true;
}

void EditorWindow::Close() {
    form.reset();
    QApplication::processEvents();
}

} // namespace quillet::testing
