#include "shell/mainwindow.h"

#include "base/version.h"

namespace quillet {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    setWindowTitle(QString::fromUtf8(kProductName));
    resize(1024, 768);
}

TMainForm::~TMainForm() = default;

} // namespace quillet
