/*
 * Builds the program's single QApplication on the first call, forcing the offscreen platform, and
 * returns that same object on every later call.
 */
#include "support/qt_app.h"

#include <QApplication>

#include <string>

namespace quillet::testing {

QApplication& OffscreenApplication(const char* programName) {
    // Only the first call's name is kept. argc and argv are static because QApplication goes on
    // referring to them.
    static std::string name = programName;
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace quillet::testing
