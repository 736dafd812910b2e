// The yardstick for start-up time: a bare Qt main window, built like the editor, that quits at its
// first idle moment. Compare with QUILLET_QUIT_AT_IDLE=1 quillet under hyperfine.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    window.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
