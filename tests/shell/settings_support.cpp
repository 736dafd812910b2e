#include "shell/settings_support.h"

#include <QStandardPaths>

namespace quillet::testing {

QApplication& SettingsTestApp() {
    static QTemporaryDir home;
    static bool once = [] {
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        return true;
    }();
    (void)once;
    static int argc = 1;
    static char name[] = "shell_settings_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

} // namespace quillet::testing

// Qt's font database and the font libraries under it keep caches alive past exit; LeakSanitizer would
// fail every test that draws text. Our own allocations are still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libglib-"
           "2.0.so\n";
}
