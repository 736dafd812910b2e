// The shell's message boxes: the core's IMessages on QMessageBox, with the hint box's answers kept in the
// settings store.
#pragma once

#include "base/services.h"

#include <QMessageBox>

namespace quillet {

class TSettingsStore;

class TQtMessages : public IMessages {
public:
    TQtMessages(TSettingsStore& store, QWidget* parent = nullptr);

    void Show(MessageKind kind, const std::string& text, const std::string& title = {}) override;
    Answer AskYesNo(const std::string& text, const std::string& title = {}) override;
    Answer AskYesNoCancel(const std::string& text, const std::string& title = {}) override;
    // Yes/No hints never remember a No: the question comes back next time.
    Answer Hint(const std::string& name, const std::string& text, bool withQuestion) override;

    void SetParent(QWidget* parent) { parent_ = parent; }

protected:
    // Runs a prepared box modally and returns the button pressed; tests override it to answer.
    virtual QMessageBox::StandardButton Run(QMessageBox& box);

private:
    Answer Ask(const std::string& text, const std::string& title, QMessageBox::StandardButtons buttons);
    TSettingsStore& store_;
    QWidget* parent_;
};

} // namespace quillet
