// Keyboard shortcuts of the menu commands. The store keeps them as numbers: the low byte a virtual-key
// code, plus 8192 for Shift, 16384 for Ctrl and 32768 for Alt (0 = none), so files stay interchangeable
// with older installations. One table translates those codes to and from Qt keys.
#pragma once

#include "base/services.h"

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <vector>

class QAction;

namespace quillet {

class TSettingsStore;

constexpr int kShortcutShift = 8192;
constexpr int kShortcutCtrl = 16384;
constexpr int kShortcutAlt = 32768;

// Virtual-key codes that have no letter of their own on the keyboard.
constexpr int kVkLeftWin = 0x5B;
constexpr int kVkRightWin = 0x5C;
constexpr int kVkApps = 0x5D;

// Action property marking a menu item that runs no command (no factory shortcut is kept for it).
inline constexpr const char* kNoCommandProperty = "quilletNoCommand";

// Qt key for a stored number; an empty combination (Qt::Key_unknown) when it has none.
QKeyCombination ShortcutToKey(int shortcut);
// Stored number for a Qt key; 0 when the key has no virtual-key code.
int KeyToShortcut(QKeyCombination key);
// Text shown in the shortcut list: the Windows and menu keys by their fixed names, others by Qt's.
QString ShortcutText(int shortcut);
// Number for a text in Qt's portable form ("Ctrl+Shift+S"); 0 for an empty or unknown text.
int ShortcutFromText(const QString& text);

// One command of the main menu as the shortcut editor shows it.
struct TShortcutRow {
    QString item;      // the menu item's object name: the key under which the shortcut is stored
    QString category;  // captions of the parent menus joined by "->", without their first '&'
    QString operation; // caption without its first '&'
    QString hint;
    int shortcut = 0;
    bool hasCommand = true; // factory values are kept only for items that run a command
};

// Rows for every visible command item without sub-items, in menu order.
std::vector<TShortcutRow> CollectShortcutRows(const QList<QAction*>& menuBarActions);
// Puts the rows' shortcuts on the matching actions (matched by object name).
void ApplyShortcutRows(const std::vector<TShortcutRow>& rows, const QList<QAction*>& menuBarActions);

enum class ShortcutCommit { Unchanged, Assigned, Swapped, Declined };

// The shortcut editor's list and its commit rule.
class TShortcutTable {
public:
    std::vector<TShortcutRow> rows;

    // Index of the row other than `except` that uses `shortcut`, or -1.
    int FindUser(int shortcut, int except = -1) const;
    // Gives row `row` the shortcut `shortcut` (0 removes it). When another command already has it, asks
    // whether to use it anyway: Yes swaps the two commands' shortcuts, No changes nothing.
    ShortcutCommit Commit(size_t row, int shortcut, IMessages& messages);
};

// Section `ShortCuts` of the store; `factory` selects the "D_" values.
void StoreShortcuts(TSettingsStore& store, const std::vector<TShortcutRow>& rows, bool factory);
// A row without a stored value keeps its present shortcut.
void LoadShortcuts(const TSettingsStore& store, std::vector<TShortcutRow>& rows, bool factory);

// ".scc" files: the same values in an INI file of their own, section ShortCuts. Both return an error text.
std::string ExportShortcuts(const QString& path, const std::vector<TShortcutRow>& rows);
std::string ImportShortcuts(const QString& path, std::vector<TShortcutRow>& rows);

} // namespace quillet
