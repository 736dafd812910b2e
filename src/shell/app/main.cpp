#include "base/services.h"
#include "base/texts.h"
#include "formats/plugin_accessor.h"
#include "model/project_manager.h"
#include "shell/app/mainwindow.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup_ui.h"
#include "shell/core/batch.h"
#include "shell/core/session.h"
#include "shell/settings_ui/language.h"
#include "shell/settings_ui/messages.h"
#include "shell/settings_ui/settings.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <exception>

namespace {

// An error escaping an event handler must not take the user's work with it: every modified project is
// written to the user's data folder, and the project manager tells the user where.
class Application final : public QApplication {
public:
    using QApplication::QApplication;
    quillet::TMainForm* form = nullptr;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillet: internal error: %s\n", e.what());
            Rescue();
        } catch (...) {
            Rescue();
        }
        return false;
    }

private:
    void Rescue() {
        if (!form) return;
        const std::string folder = quillet::UserDataFolder();
        if (!folder.empty()) form->Workspace().WriteEmergencyBackups(folder);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Format plug-ins come from the install's plug-in folder and the user's, for the editor and the batch.
    quillet::SetPlugInFolders(quillet::DefaultPlugInFolders());
    if (quillet::IsBatchInvocation(argc, argv))
        return quillet::RunBatch(std::vector<std::string>(argv + 1, argv + argc));

    // A running editor takes our files (made absolute against our folder) and we end.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QStringList files = quillet::AbsoluteArguments(args);
    const QString socketPath = quillet::InstanceSocketPath();
    if (quillet::HandOverToRunningInstance(socketPath, files)) return 0;

    Application app(argc, argv);
    QApplication::setOrganizationName("Ostrel");
    QApplication::setApplicationName("Quillet 6");

    // The built-in texts first (a missing key must already be reportable), then the language files,
    // all before the first window is made so every window is translated as it is created.
    (void)quillet::TextTable();
    quillet::LoadLanguages(quillet::LanguageFolders());

    // Questions and messages go through message boxes from now on; hint answers live in the store.
    quillet::TSettingsStore store;
    quillet::TQtMessages messages(store);
    quillet::Services replacement = quillet::services();
    replacement.messages = &messages;
    quillet::ScopedServices scope(replacement);

    // A screen of fewer than 256 colours cannot show the palette; say so once and go on.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        quillet::CheckDisplayDepth(screen->depth(), messages);

    quillet::MainFormOptions options;
    options.store = &store;
    options.quitAtFirstIdle = qEnvironmentVariableIsSet("QUILLET_QUIT_AT_IDLE");
    // The splash goes by itself at the main window's first idle moment (or at a click).
    quillet::TIntroForm* splash = nullptr;
    if (quillet::SplashWanted(store.ReadBool("Preferences", "showSplashScreen", true),
                              options.quitAtFirstIdle)) {
        splash = new quillet::TIntroForm;
        splash->SetStatus(QString::fromStdString(quillet::Text("STRING_CONST.shell.splash.initialization")));
        splash->show();
        QCoreApplication::processEvents(); // mapped and painted before the slow part begins
        splash->SetStatus(QString::fromStdString(quillet::Text("STRING_CONST.shell.splash.preferences")));
    }
    quillet::TMainForm window(options);
    app.form = &window;
    if (splash) {
        splash->SetStatus(QString::fromStdString(quillet::Text("STRING_CONST.shell.splash.plugins")));
        window.SetSplash(splash);
    }
    messages.SetParent(&window);
    // Long operations report on the status line's gauges, and Escape there cancels them. Declared after
    // the window, so the window's gauges are uninstalled before they go.
    quillet::Services withProgress = quillet::services();
    withProgress.progress = &window.Progress();
    quillet::ScopedServices progressScope(withProgress);

    quillet::TInstanceServer server;
    server.Listen(socketPath);
    QObject::connect(&server, &quillet::TInstanceServer::HandOverReceived, &window,
                     &quillet::TMainForm::ReceiveHandOver);

    window.AddPendingFiles(files);
    window.StartUp();
    int code = app.exec();
    app.form = nullptr;
    return code;
}
