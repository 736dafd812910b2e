/*
 * Runs a batch command line without a GUI; otherwise opens the main window with the argument files
 * queued.
 */
#include "shell/batch.h"
#include "shell/mainwindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    if (quillet::IsBatchInvocation(argc, argv))
        return quillet::RunBatch(std::vector<std::string>(argv + 1, argv + argc));

    QApplication app(argc, argv);
    QApplication::setOrganizationName("Ostrel");
    QApplication::setApplicationName("Quillet 6");
    quillet::TMainForm window;
    window.SetPendingFiles(QApplication::arguments().mid(1));
    window.show();
    return app.exec();
}
