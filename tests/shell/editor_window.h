// The main window as the widget tests drive it: settings and session in a temporary folder, a new
// project, and the magnify view at zoom 8 scrolled to the top left corner so that frame pixel (x, y)
// sits at a known place on screen.
#pragma once

#include "model/rectangle.h"
#include "shell/app/mainwindow.h"

#include <QEvent>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace quillet {

class TProject;
class TdrawingAreaFrame;

namespace testing {

struct EditorWindow {
    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
    TProject* project = nullptr;
    TdrawingAreaFrame* view = nullptr; // the magnify window's view

    EditorWindow() = default;
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;
    ~EditorWindow() { Close(); }

    // The window, shown and exposed when `show`. False (with a test failure) when it does not come up.
    bool MakeWindow(bool show = true);
    // A new width x height project of `frames` frames, current, with its history; the magnify view
    // set up as above. False (with a test failure) when something is missing.
    bool NewProject(int32_t width, int32_t height, int frames);
    // Both at once.
    bool Open(int32_t width, int32_t height, int frames) {
        return MakeWindow() && NewProject(width, height, frames);
    }
    // The window goes, and the events it left behind are handled.
    void Close();

    // A mouse event at the centre of frame pixel `pixel` of `on` (the magnify view when null).
    void Mouse(QEvent::Type type, TPoint pixel, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier, TdrawingAreaFrame* on = nullptr);
    // Press at the first point, move through the others, release at the last.
    void Drag(const std::vector<TPoint>& path, Qt::KeyboardModifiers mods = Qt::NoModifier,
              TdrawingAreaFrame* on = nullptr);
};

} // namespace testing
} // namespace quillet
