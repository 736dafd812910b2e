/*
 * Finds and loads the "quillet.lang" files and rewrites the visible texts of a window tree from
 * the loaded window texts. TranslationPrefix builds each object's key stem from its nearest root
 * (a window or a marked panel) and its object name. Translator walks the tree depth-first and
 * derives ".Caption", ".Hint", ".Text" or ".Items" keys from that stem. It replaces a text only
 * when the file has a non-empty entry for it. LoadLanguages has to run before TranslateWindow,
 * which does nothing while WindowTexts() gives no map.
 */
#include "shell/settings_ui/language.h"

#include "base/texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>

#include <functional>
#include <optional>

#ifndef QUILLET_DATA_DIR
// An empty data folder makes LanguageFolders skip it, which leaves only the user's config folder.
#define QUILLET_DATA_DIR ""
#endif

namespace quillet {
namespace {

const QString kFileName = QStringLiteral("quillet.lang");

// Strips the namespace from the class name: "a::b::TDlg" gives "TDlg". A name with no ':' stays
// whole, because lastIndexOf returns -1 and mid(0) keeps everything.
QString ClassName(const QObject* object) {
    QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// A root is any object with the root property set, or a top-level widget other than a menu. Popup
// menus are windows too, so without the menu test each menu would start its own keys.
bool IsRoot(const QObject* object) {
    if (object->property(kTranslationRootProperty).toBool()) return true;
    auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget);
}

class Translator {
public:
    explicit Translator(const TStringMap& texts) : texts_(texts) {}

    // Children are visited even when the no-translate property skips the object itself. Unnamed
    // objects lose only their own texts, never their children's.
    void Visit(QObject* object) {
        if (!object->property(kNoTranslateProperty).toBool()) {
            const QString prefix = TranslationPrefix(object);
            if (!prefix.isEmpty()) TranslateOne(object, prefix);
        }
        for (QObject* child : object->children())
            Visit(child);
    }

private:
    // The file's text for a key, or nothing when it has none: the English text then stays.
    std::optional<QString> Lookup(const QString& key) const {
        // An empty entry counts as no entry, so it keeps the English text.
        const std::string& text = texts_.get(key.toStdString());
        if (text.empty()) return std::nullopt;
        return QString::fromStdString(text);
    }

    template <typename Get, typename Set> void Property(const QString& key, Get get, Set set) {
        // Empty and single-character texts are never replaced.
        if (get().size() < 2) return;
        if (auto text = Lookup(key)) set(*text);
    }

    // Item lists are translated only when the "<key>-Count^" entry parses as a number equal to the
    // control's current item count. For a combo with 3 items, that entry must read 3; then
    // "<key>-0" to "<key>-2" are looked up one by one, and each missing one keeps its item.
    void List(const QString& key, int count, const std::function<void(int, const QString&)>& set) {
        bool ok = false;
        int stored =
            QString::fromStdString(texts_.get((key + QStringLiteral("-Count^")).toStdString())).toInt(&ok);
        if (!ok || stored != count) return;
        for (int i = 0; i < count; ++i)
            if (auto text = Lookup(key + QLatin1Char('-') + QString::number(i))) set(i, *text);
    }

    void TranslateOne(QObject* object, const QString& prefix) {
        const QString caption = prefix + QStringLiteral(".Caption");
        const QString hint = prefix + QStringLiteral(".Hint");
        // An action returns right after its caption and hint, and its hint goes to both the tool
        // tip and the status tip.
        if (auto* action = qobject_cast<QAction*>(object)) {
            Property(
                caption, [&] { return action->text(); }, [&](const QString& t) { action->setText(t); });
            Property(
                hint, [&] { return action->toolTip(); },
                [&](const QString& t) {
                    action->setToolTip(t);
                    action->setStatusTip(t);
                });
            return;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) return;
        // A marked panel that is not a window falls through to the widget-type branches below;
        // only a real window gets its title translated.
        if (IsRoot(widget) && widget->isWindow())
            Property(
                caption, [&] { return widget->windowTitle(); },
                [&](const QString& t) { widget->setWindowTitle(t); });
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            Property(
                caption, [&] { return button->text(); }, [&](const QString& t) { button->setText(t); });
        else if (auto* label = qobject_cast<QLabel*>(widget))
            Property(
                caption, [&] { return label->text(); }, [&](const QString& t) { label->setText(t); });
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            Property(
                caption, [&] { return group->title(); }, [&](const QString& t) { group->setTitle(t); });
        else if (auto* menu = qobject_cast<QMenu*>(widget))
            Property(
                caption, [&] { return menu->title(); }, [&](const QString& t) { menu->setTitle(t); });
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            Property(
                prefix + QStringLiteral(".Text"), [&] { return edit->text(); },
                [&](const QString& t) { edit->setText(t); });
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            List(prefix + QStringLiteral(".Items"), combo->count(),
                 [&](int i, const QString& t) { combo->setItemText(i, t); });
        else if (auto* list = qobject_cast<QListWidget*>(widget))
            List(prefix + QStringLiteral(".Items"), list->count(),
                 [&](int i, const QString& t) { list->item(i)->setText(t); });
        // A page of a tab widget carries the tab's caption, as a tab sheet does.
        if (auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget())) {
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                int index = tabs->indexOf(widget);
                if (index >= 0)
                    Property(
                        caption, [&] { return tabs->tabText(index); },
                        [&](const QString& t) { tabs->setTabText(index, t); });
            }
        }
        // Every widget, whatever its type, also takes its tool tip from the ".Hint" key.
        Property(
            hint, [&] { return widget->toolTip(); }, [&](const QString& t) { widget->setToolTip(t); });
    }

    const TStringMap& texts_;
};

} // namespace

// The order matters: LoadLanguages reads these in sequence and later files win, so the user's
// config folder overrides the install's data folder.
QStringList LanguageFolders() {
    QStringList folders;
    const QString data = QString::fromUtf8(QUILLET_DATA_DIR);
    if (!data.isEmpty()) folders << data;
    folders << QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folders;
}

int LoadLanguages(const QStringList& folders) {
    int loaded = 0;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(kFileName);
        if (!QFileInfo(path).isFile()) continue;
        LoadLanguageFile(path.toStdString());
        ++loaded;
    }
    return loaded;
}

// Examples: a window of class TDlg gives "TDlg", its child named "btnOk" gives "TDlg.btnOk", and a
// named object with no root above it gives "untitled.btnOk". Names starting with "qt_" get no key,
// like unnamed objects.
QString TranslationPrefix(const QObject* object) {
    if (IsRoot(object)) return ClassName(object);
    if (object->objectName().isEmpty() || object->objectName().startsWith(QLatin1String("qt_"))) return {};
    // The nearest root above wins, so a marked panel inside a window keys its children under the
    // panel's class, not the window's.
    for (const QObject* owner = object->parent(); owner; owner = owner->parent())
        if (IsRoot(owner)) return ClassName(owner) + QLatin1Char('.') + object->objectName();
    return QStringLiteral("untitled.") + object->objectName();
}

void TranslateWindow(QWidget* window) {
    if (const TStringMap* texts = WindowTexts()) Translator(*texts).Visit(window);
}

} // namespace quillet
