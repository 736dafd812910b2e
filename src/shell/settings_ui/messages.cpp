/*
 * Implements the core's message calls on modal QMessageBox dialogs parented to parent_, and turns
 * the pressed button into an Answer through FromButton. Every box goes through the virtual Run, so
 * a test subclass can answer without showing anything. Hint boxes leave the remembering to RunHint
 * with the settings store. They supply only the box itself and the state of its "don't show again"
 * check box.
 */
#include "shell/settings_ui/messages.h"

#include "base/texts.h"
#include "shell/settings_ui/settings.h"
#include "shell/ui_common/qt_text.h"

#include <QCheckBox>

namespace quillet {
namespace {

// Every button value other than Yes, No or Ok becomes Cancel; Ask and Hint turn that into No where
// the box offers no Cancel.
Answer FromButton(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        return Answer::Cancel;
    }
}

} // namespace

TQtMessages::TQtMessages(TSettingsStore& store, QWidget* parent) : store_(store), parent_(parent) {}

QMessageBox::StandardButton TQtMessages::Run(QMessageBox& box) {
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TQtMessages::Show(MessageKind kind, const std::string& text, const std::string& title) {
    QMessageBox::Icon icon = QMessageBox::Information;
    std::string caption = title;
    switch (kind) {
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        // An empty title picks a default caption for each kind from the texts table.
        if (caption.empty()) caption = Text("STRING_CONST.000B");
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        if (caption.empty()) caption = Text("STRING_CONST.warning.title");
        break;
    case MessageKind::Information:
        if (caption.empty()) caption = Text("STRING_CONST.014B");
        break;
    }
    QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Ok, parent_);
    Run(box);
}

Answer TQtMessages::Ask(const std::string& text, const std::string& title,
                        QMessageBox::StandardButtons buttons) {
    const std::string caption = title.empty() ? Text("STRING_CONST.0013") : title;
    QMessageBox box(QMessageBox::Question, Q(caption), Q(text), buttons, parent_);
    Answer answer = FromButton(Run(box));
    // Closing the box with the window's close button means "no" where there is no Cancel.
    if (answer == Answer::Cancel && !(buttons & QMessageBox::Cancel)) answer = Answer::No;
    return answer;
}

Answer TQtMessages::AskYesNo(const std::string& text, const std::string& title) {
    return Ask(text, title, QMessageBox::Yes | QMessageBox::No);
}

Answer TQtMessages::AskYesNoCancel(const std::string& text, const std::string& title) {
    return Ask(text, title, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

Answer TQtMessages::Hint(const std::string& name, const std::string& text, bool withQuestion) {
    return RunHint(store_, Q(name), withQuestion, [&] {
        QMessageBox box(withQuestion ? QMessageBox::Question : QMessageBox::Information,
                        Q(Text("STRING_CONST.hint.title")), Q(text),
                        withQuestion ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent_);
        // The box owns the check box, so the check box is read before the box goes out of scope at
        // the end of the lambda.
        auto* dontShow = new QCheckBox(Q(Text("STRING_CONST.hint.dontShowAgain")), &box);
        dontShow->setObjectName(QStringLiteral("dontShowAgain"));
        box.setCheckBox(dontShow);
        Answer answer = FromButton(Run(box));
        // A question hint left without Yes or No reads as No, and a plain hint always answers Ok,
        // whatever the box returned.
        if (withQuestion && answer == Answer::Cancel) answer = Answer::No;
        if (!withQuestion) answer = Answer::Ok;
        return HintBoxResult{answer, dontShow->isChecked()};
    });
}

} // namespace quillet
