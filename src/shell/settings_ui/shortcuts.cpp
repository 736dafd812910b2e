/*
 * Translates menu shortcuts between Qt key combinations and a stored integer form, whose low byte
 * is a virtual-key code and whose higher bits are the kShortcutShift, kShortcutCtrl and
 * kShortcutAlt flags. CollectShortcutRows flattens the menu tree into TShortcutRow entries,
 * TShortcutTable::Commit edits them while keeping each shortcut on one row, and ApplyShortcutRows
 * puts them back on the actions by object name. The rows are saved to and loaded from the
 * `ShortCuts` section of the settings store, with a "D_" key prefix for the factory set. They can
 * also be exported to and imported from a standalone INI file.
 */
#include "shell/settings_ui/shortcuts.h"

#include "base/string_map.h"
#include "base/texts.h"
#include "shell/settings_ui/settings.h"

#include <QAction>
#include <QFile>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QSaveFile>

namespace quillet {
namespace {

const QString kSection = QStringLiteral("ShortCuts");

// Packs the keypad flag into the key value, so that table entries for the number block differ from
// the main-keyboard keys with the same Qt::Key.
constexpr int Keypad(Qt::Key key) {
    return int(key) | int(Qt::KeypadModifier);
}

struct KeyPair {
    int vk;
    int key; // Qt::Key, with Qt::KeypadModifier for the number block
};

// Virtual-key code <-> Qt key. The first entry for a code is the one used when translating to Qt; the
// shifted symbols after it only translate back (Qt reports Shift+= as '+', and so on, on a US layout).
const KeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace},
    {0x09, Qt::Key_Tab},
    {0x0D, Qt::Key_Return},
    {0x13, Qt::Key_Pause},
    {0x14, Qt::Key_CapsLock},
    {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},
    {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},
    {0x2C, Qt::Key_Print},
    {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},
    {kVkLeftWin, Qt::Key_Super_L},
    {kVkRightWin, Qt::Key_Super_R},
    {kVkApps, Qt::Key_Menu},
    {0x6A, Keypad(Qt::Key_Asterisk)},
    {0x6B, Keypad(Qt::Key_Plus)},
    {0x6D, Keypad(Qt::Key_Minus)},
    {0x6E, Keypad(Qt::Key_Period)},
    {0x6F, Keypad(Qt::Key_Slash)},
    {0x90, Qt::Key_NumLock},
    {0x91, Qt::Key_ScrollLock},
    {0xBA, Qt::Key_Semicolon},
    {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},
    {0xBD, Qt::Key_Minus},
    {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},
    {0xC0, Qt::Key_QuoteLeft},
    {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash},
    {0xDD, Qt::Key_BracketRight},
    {0xDE, Qt::Key_Apostrophe},
    // Back-translation only.
    {0x0D, Keypad(Qt::Key_Enter)},
    {0x0D, Qt::Key_Enter},
    {0x09, Qt::Key_Backtab},
    {0xBA, Qt::Key_Colon},
    {0xBB, Qt::Key_Plus},
    {0xBC, Qt::Key_Less},
    {0xBD, Qt::Key_Underscore},
    {0xBE, Qt::Key_Greater},
    {0xBF, Qt::Key_Question},
    {0xC0, Qt::Key_AsciiTilde},
    {0xDB, Qt::Key_BraceLeft},
    {0xDC, Qt::Key_Bar},
    {0xDD, Qt::Key_BraceRight},
    {0xDE, Qt::Key_QuoteDbl},
    {0x30, Qt::Key_ParenRight},
    {0x31, Qt::Key_Exclam},
    {0x32, Qt::Key_At},
    {0x33, Qt::Key_NumberSign},
    {0x34, Qt::Key_Dollar},
    {0x35, Qt::Key_Percent},
    {0x36, Qt::Key_AsciiCircum},
    {0x37, Qt::Key_Ampersand},
    {0x38, Qt::Key_Asterisk},
    {0x39, Qt::Key_ParenLeft},
};

// Qt key (with the keypad flag) for a virtual-key code; 0 when there is none.
int VkToQtKey(int vk) {
    // Letters, digits, number-block digits and function keys are contiguous runs, computed by
    // offset rather than looked up; for example, 0x63 gives Qt::Key_3 with the keypad flag.
    if (vk >= 0x41 && vk <= 0x5A) return Qt::Key_A + (vk - 0x41);
    if (vk >= 0x30 && vk <= 0x39) return Qt::Key_0 + (vk - 0x30);
    if (vk >= 0x60 && vk <= 0x69) return (Qt::Key_0 + (vk - 0x60)) | Qt::KeypadModifier;
    if (vk >= 0x70 && vk <= 0x87) return Qt::Key_F1 + (vk - 0x70);
    // Linear search that stops at the first match, which is why the table lists the forward
    // mapping of each code before its back-translation entries.
    for (const auto& k : kKeys)
        if (k.vk == vk) return k.key;
    return 0;
}

int QtKeyToVk(int key, bool keypad) {
    // The keypad check must come before the plain digit range, or number-block digits would come
    // back as main-keyboard codes.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    // The table stores keypad keys with the flag folded in, so the lookup key needs the same form.
    const int wanted = key | (keypad ? int(Qt::KeypadModifier) : 0);
    for (const auto& k : kKeys)
        if (k.key == wanted) return k.vk;
    // A keypad key without a number-block code of its own (keypad arrows and the like) is the plain key.
    if (keypad) return QtKeyToVk(key, false);
    return 0;
}

QString WithoutFirstAmpersand(QString caption) {
    int amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0) caption.remove(amp, 1);
    return caption;
}

// Actions carry a property that marks them as having no command; a missing property reads as
// false, so such actions count as having a command.
bool HasCommand(const QAction* action) {
    return !action->property(kNoCommandProperty).toBool();
}

void Collect(const QList<QAction*>& actions, const QStringList& parents, std::vector<TShortcutRow>& rows) {
    for (QAction* action : actions) {
        if (action->isSeparator()) continue;
        // Submenus are checked before visibility, so the commands of a hidden menu are still
        // listed; its caption becomes one more level of the category, and levels are joined as
        // "File->Export".
        if (QMenu* menu = action->menu()) {
            // The hidden "Other Shortcuts" menu still lends its commands to the list.
            Collect(menu->actions(), parents + QStringList{WithoutFirstAmpersand(action->text())}, rows);
            continue;
        }
        // Visible actions without an object name are skipped, since the object name is the key
        // used to store and re-apply the shortcut.
        if (!action->isVisible() || action->objectName().isEmpty()) continue;
        TShortcutRow row;
        row.item = action->objectName();
        row.category = parents.join(QStringLiteral("->"));
        row.operation = WithoutFirstAmpersand(action->text());
        row.hint = action->statusTip().isEmpty() ? action->toolTip() : action->statusTip();
        // Only the first key of a multi-key sequence is kept, and a key that has no virtual-key
        // code becomes 0.
        row.shortcut = action->shortcut().isEmpty() ? 0 : KeyToShortcut(action->shortcut()[0]);
        row.hasCommand = HasCommand(action);
        rows.push_back(row);
    }
}

void Apply(const QList<QAction*>& actions, const QHash<QString, int>& shortcuts) {
    for (QAction* action : actions) {
        // Every action is visited, visible or not; an action whose object name is missing from the
        // map keeps its current shortcut.
        if (QMenu* menu = action->menu()) {
            Apply(menu->actions(), shortcuts);
            continue;
        }
        auto it = shortcuts.find(action->objectName());
        if (it == shortcuts.end()) continue;
        QKeyCombination key = ShortcutToKey(*it);
        // A row value of 0, or one that cannot be translated, clears the action's shortcut.
        action->setShortcut(key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key));
    }
}

std::string FileError(const char* key, const QString& path) {
    return Text(key) + " [" + path.toStdString() + "]";
}

} // namespace

QKeyCombination ShortcutToKey(int shortcut) {
    // Values that are not positive, or that do not fit in 16 bits, mean "no shortcut".
    if (shortcut <= 0 || shortcut > 0xFFFF) return QKeyCombination(Qt::Key_unknown);
    int key = VkToQtKey(shortcut & 0xFF);
    if (key == 0) return QKeyCombination(Qt::Key_unknown);
    // Only the keypad flag can come from the table value; the modifier bits are then stripped from
    // the key. For example, the low byte 0x6B with kShortcutCtrl gives Ctrl plus keypad '+'.
    Qt::KeyboardModifiers mods = Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask);
    if (shortcut & kShortcutShift) mods |= Qt::ShiftModifier;
    if (shortcut & kShortcutCtrl) mods |= Qt::ControlModifier;
    if (shortcut & kShortcutAlt) mods |= Qt::AltModifier;
    return QKeyCombination(mods, Qt::Key(key & ~Qt::KeyboardModifierMask));
}

int KeyToShortcut(QKeyCombination key) {
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    // Only Shift, Ctrl and Alt are kept; any other modifier, such as Meta, is dropped.
    int vk = QtKeyToVk(int(key.key()), mods.testFlag(Qt::KeypadModifier));
    if (vk == 0) return 0;
    if (mods.testFlag(Qt::ShiftModifier)) vk += kShortcutShift;
    if (mods.testFlag(Qt::ControlModifier)) vk += kShortcutCtrl;
    if (mods.testFlag(Qt::AltModifier)) vk += kShortcutAlt;
    return vk;
}

QString ShortcutText(int shortcut) {
    QKeyCombination key = ShortcutToKey(shortcut);
    if (key.key() == Qt::Key_unknown) return {};
    QString prefix;
    // This prefix is used only for the Windows and App keys, whose Qt names are replaced; the
    // default branch lets QKeySequence write the modifiers itself.
    if (shortcut & kShortcutCtrl) prefix += QStringLiteral("Ctrl+");
    if (shortcut & kShortcutAlt) prefix += QStringLiteral("Alt+");
    if (shortcut & kShortcutShift) prefix += QStringLiteral("Shift+");
    switch (shortcut & 0xFF) {
    case kVkLeftWin:
        return prefix + QStringLiteral("Left WinKey");
    case kVkRightWin:
        return prefix + QStringLiteral("Right WinKey");
    case kVkApps:
        return prefix + QStringLiteral("App Key");
    default:
        return QKeySequence(key).toString(QKeySequence::PortableText);
    }
}

int ShortcutFromText(const QString& text) {
    QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Empty or unparsable text gives 0, and only the first key of the sequence is used.
    if (sequence.isEmpty()) return 0;
    return KeyToShortcut(sequence[0]);
}

std::vector<TShortcutRow> CollectShortcutRows(const QList<QAction*>& menuBarActions) {
    std::vector<TShortcutRow> rows;
    Collect(menuBarActions, {}, rows);
    return rows;
}

void ApplyShortcutRows(const std::vector<TShortcutRow>& rows, const QList<QAction*>& menuBarActions) {
    QHash<QString, int> shortcuts;
    for (const auto& row : rows)
        shortcuts.insert(row.item, row.shortcut);
    Apply(menuBarActions, shortcuts);
}

int TShortcutTable::FindUser(int shortcut, int except) const {
    // A zero shortcut never conflicts with another row, so any number of rows can be left without
    // one.
    if (shortcut == 0) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (int(i) != except && rows[i].shortcut == shortcut) return int(i);
    return -1;
}

ShortcutCommit TShortcutTable::Commit(size_t row, int shortcut, IMessages& messages) {
    // An out-of-range row, or the value that row already has, leaves the table untouched.
    if (row >= rows.size() || rows[row].shortcut == shortcut) return ShortcutCommit::Unchanged;
    int other = FindUser(shortcut, int(row));
    if (other >= 0) {
        const TShortcutRow& user = rows[size_t(other)];
        const std::string question = Text("STRING_CONST.general.shortCut.alreadyUsed",
                                          {ShortcutText(shortcut).toStdString(), user.category.toStdString(),
                                           user.operation.toStdString()});
        if (messages.AskYesNo(question, Text("STRING_CONST.0013")) != Answer::Yes)
            return ShortcutCommit::Declined;
        // Swap: the row that held the key takes over the edited row's old shortcut. For example,
        // if row 5 holds F2 and row 2 holds Ctrl+S, giving F2 to row 2 leaves row 5 with Ctrl+S.
        // Declining leaves both rows as they were.
        rows[size_t(other)].shortcut = rows[row].shortcut;
    }
    rows[row].shortcut = shortcut;
    return other >= 0 ? ShortcutCommit::Swapped : ShortcutCommit::Assigned;
}

void StoreShortcuts(TSettingsStore& store, const std::vector<TShortcutRow>& rows, bool factory) {
    for (const auto& row : rows) {
        // The factory set leaves out rows without a command, while the user set writes every row.
        if (factory && !row.hasCommand) continue;
        store.WriteInt(kSection, (factory ? QStringLiteral("D_") : QString()) + row.item, row.shortcut);
    }
}

void LoadShortcuts(const TSettingsStore& store, std::vector<TShortcutRow>& rows, bool factory) {
    for (auto& row : rows) {
        // The row's current value is the fallback, so a missing key keeps the shortcut the row
        // already has.
        int value =
            store.ReadInt(kSection, (factory ? QStringLiteral("D_") : QString()) + row.item, row.shortcut);
        // A stored value outside 0..0xFFFF is ignored in the same way.
        row.shortcut = value >= 0 && value <= 0xFFFF ? value : row.shortcut;
    }
}

std::string ExportShortcuts(const QString& path, const std::vector<TShortcutRow>& rows) {
    // Every row is written, including those with 0, under a single section header with CRLF line
    // ends.
    QByteArray content = "[ShortCuts]\r\n";
    for (const auto& row : rows)
        content += row.item.toUtf8() + '=' + QByteArray::number(row.shortcut) + "\r\n";
    // QSaveFile replaces the target only on a successful commit, so a failed write leaves any
    // existing file unchanged. An empty string means success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return FileError("STRING_CONST.001F", path);
    return {};
}

std::string ImportShortcuts(const QString& path, std::vector<TShortcutRow>& rows) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FileError("STRING_CONST.001A", path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return FileError("STRING_CONST.0037", path);
    // The INI dialect of the older files: names compare without case, values are raw.
    QHash<QString, int> values;
    bool inSection = false;
    const QString text =
        QString::fromStdString(DecodeText8(std::string_view(bytes.constData(), size_t(bytes.size()))));
    // Splitting on '\n' and then trimming also removes the '\r' of CRLF lines.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A section line switches reading on or off, so keys under any other section are
            // ignored.
            inSection = line.mid(1, line.size() - 2).trimmed().compare(kSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        int eq = line.indexOf(QLatin1Char('='));
        // Lines without '=', or with an empty name before it, are skipped.
        if (!inSection || eq <= 0) continue;
        bool ok = false;
        int value = line.mid(eq + 1).trimmed().toInt(&ok);
        // Names are lowercased so that matching ignores case. If a name appears twice, the later
        // value replaces the earlier one.
        if (ok && value >= 0 && value <= 0xFFFF) values.insert(line.left(eq).trimmed().toLower(), value);
    }
    for (auto& row : rows) {
        auto it = values.find(row.item.toLower());
        // Rows that are not named in the file keep their shortcuts, and no conflict check is made
        // between the imported values.
        if (it != values.end()) row.shortcut = *it;
    }
    return {};
}

} // namespace quillet
