#pragma once

#include <QMainWindow>
#include <QStringList>

namespace quillet {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Files named on the command line, opened at the first idle moment.
    void SetPendingFiles(const QStringList& files) { pendingFiles_ = files; }

private:
    QStringList pendingFiles_;
};

} // namespace quillet
