/*
 * Tests the settings UI's shortcut handling: stored integer shortcuts (a key code plus added
 * modifier flags) and their conversion to Qt key combinations and display text, the rule a table
 * follows when a key is assigned to a row, building rows from a menu bar, storing, loading and
 * applying them, and exporting and importing the text file. Each test first calls
 * testing::SettingsTestApp(). ThreeRows builds the fixed table that the commit and file tests both
 * start from, so their expected vectors and file bytes follow its row order.
 */
#include "shell/settings_support.h"
#include "shell/settings_ui/settings.h"
#include "shell/settings_ui/shortcuts.h"
#include "support/fakes.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ShortcutKeys, TranslateBothWays) {
    testing::SettingsTestApp();
    // Each case is checked in all three directions: stored code to Qt key, Qt key back to stored
    // code, and stored code to display text.
    struct Case {
        int stored;
        QKeyCombination key;
        const char* text;
    };
    // Keypad keys carry Qt::KeypadModifier and show as "Num+", so Num++ and the plain '=' key
    // (0xBB) stay distinct codes.
    const Case cases[] = {
        {kShortcutCtrl + 'N', Qt::ControlModifier | Qt::Key_N, "Ctrl+N"},
        {kShortcutCtrl + kShortcutShift + 'S', Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_S,
         "Ctrl+Shift+S"},
        {kShortcutAlt + 'L', Qt::AltModifier | Qt::Key_L, "Alt+L"},
        {0x73 + kShortcutCtrl, Qt::ControlModifier | Qt::Key_F4, "Ctrl+F4"},
        {0x2E, QKeyCombination(Qt::Key_Delete), "Del"},
        {0x6B, Qt::KeypadModifier | Qt::Key_Plus, "Num++"},
        {0x61, Qt::KeypadModifier | Qt::Key_1, "Num+1"},
        {0xBB, QKeyCombination(Qt::Key_Equal), "="},
        {kVkLeftWin, QKeyCombination(Qt::Key_Super_L), "Left WinKey"},
        {kVkRightWin, QKeyCombination(Qt::Key_Super_R), "Right WinKey"},
        {kVkApps + kShortcutCtrl, Qt::ControlModifier | Qt::Key_Menu, "Ctrl+App Key"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE tags any failure with the case's text, so a broken row can be identified in
        // the loop's output.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShortcutToKey(c.stored), c.key);
        EXPECT_EQ(KeyToShortcut(c.key), c.stored);
        EXPECT_EQ(ShortcutText(c.stored), QString::fromLatin1(c.text));
    }
    // Every code we can translate comes back as itself, with every modifier combination.
    int translatable = 0;
    // The loop tries codes 1 to 255 with five modifier sets, 1275 values in all; codes that map to
    // Key_unknown are skipped rather than failed.
    for (int vk = 1; vk < 256; ++vk)
        for (int mods : {0, kShortcutShift, kShortcutCtrl, kShortcutAlt,
                         kShortcutShift + kShortcutCtrl + kShortcutAlt}) {
            QKeyCombination key = ShortcutToKey(vk + mods);
            if (key.key() == Qt::Key_unknown) continue;
            ++translatable;
            EXPECT_EQ(KeyToShortcut(key), vk + mods) << vk << "+" << mods;
        }
    // More than 500 round trips must succeed, so on average over 100 codes must translate under
    // each of the five modifier sets.
    EXPECT_GT(translatable, 5 * 100);
    // What a user types with Shift on a US keyboard names the unshifted key.
    EXPECT_EQ(KeyToShortcut(Qt::ShiftModifier | Qt::Key_Plus), kShortcutShift + 0xBB);
    // Zero, an untranslatable code and a code with 0x10000 added all give Key_unknown instead of a
    // guessed key.
    EXPECT_EQ(ShortcutToKey(0), QKeyCombination(Qt::Key_unknown));
    EXPECT_EQ(ShortcutToKey(0x07), QKeyCombination(Qt::Key_unknown));
    EXPECT_EQ(ShortcutToKey(0x10000 + 'A'), QKeyCombination(Qt::Key_unknown));
    // Zero shows as an empty string, and an empty string parses back to zero, so "no shortcut"
    // survives a text round trip.
    EXPECT_EQ(ShortcutText(0), QString());
    EXPECT_EQ(ShortcutFromText(QStringLiteral("Ctrl+Shift+L")), kShortcutCtrl + kShortcutShift + 'L');
    EXPECT_EQ(ShortcutFromText(QString()), 0);
}

// Rows are item name, category, operation, hint and shortcut; Redo1 starts with no key, which the
// commit and file tests use as the free row.
TShortcutTable ThreeRows() {
    TShortcutTable table;
    table.rows = {
        {QStringLiteral("New1"),
         QStringLiteral("File"),
         QStringLiteral("New Project..."),
         {},
         kShortcutCtrl + 'N'},
        {QStringLiteral("Undo1"), QStringLiteral("Edit"), QStringLiteral("Undo"), {}, kShortcutCtrl + 'Z'},
        {QStringLiteral("Redo1"), QStringLiteral("Edit"), QStringLiteral("Redo"), {}, 0}};
    return table;
}

// Every case starts from a fresh ThreeRows table and fresh fakes, so no assignment carries over
// into the next case.
TEST(ShortcutTable, CommitRule) {
    testing::SettingsTestApp();
    const int N = kShortcutCtrl + 'N', Z = kShortcutCtrl + 'Z', Y = kShortcutCtrl + 'Y';
    struct Case {
        const char* name;
        size_t row;
        int shortcut;
        Answer answer;
        ShortcutCommit result;
        std::vector<int> expected;
        bool asked;
    };
    // A conflict means another row already holds the key: Yes moves the target row's old key
    // (possibly 0) to that row, No leaves both rows untouched; a question is asked only on
    // conflict.
    const Case cases[] = {
        {"same key does nothing", 0, N, Answer::Yes, ShortcutCommit::Unchanged, {N, Z, 0}, false},
        {"free key is taken", 2, Y, Answer::Yes, ShortcutCommit::Assigned, {N, Z, Y}, false},
        {"empty removes", 0, 0, Answer::Yes, ShortcutCommit::Assigned, {0, Z, 0}, false},
        {"conflict, yes swaps", 0, Z, Answer::Yes, ShortcutCommit::Swapped, {Z, N, 0}, true},
        {"conflict, no keeps both", 0, Z, Answer::No, ShortcutCommit::Declined, {N, Z, 0}, true},
        {"conflict from a row without key, yes", 2, N, Answer::Yes, ShortcutCommit::Swapped, {0, Z, N}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeServices fakes;
        // The scripted answer is what the fake returns when Commit asks; cases that ask nothing
        // leave it unused.
        fakes.messages.script.push_back(c.answer);
        TShortcutTable table = ThreeRows();
        EXPECT_EQ(table.Commit(c.row, c.shortcut, fakes.messages), c.result);
        std::vector<int> got;
        for (const auto& r : table.rows)
            got.push_back(r.shortcut);
        EXPECT_EQ(got, c.expected);
        // The number of questions recorded by the fake shows whether Commit asked before acting.
        EXPECT_EQ(fakes.messages.questions.size(), c.asked ? 1u : 0u);
    }
    testing::FakeServices fakes;
    fakes.messages.script.push_back(Answer::No);
    TShortcutTable table = ThreeRows();
    table.Commit(0, Z, fakes.messages);
    ASSERT_EQ(fakes.messages.questions.size(), 1u);
    // The question names the key by its display text and the holding row by category and
    // operation, with CRLF before the final sentence.
    EXPECT_EQ(fakes.messages.questions[0], "The selected shortcut Ctrl+Z is already used for the Operation "
                                           "Edit: Undo\"!\r\nDo you really want to use it?");
}

TEST(ShortcutTable, MenuRowsAndApply) {
    testing::SettingsTestApp();
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* newProject = file->addAction(QStringLiteral("&New Project..."));
    newProject->setObjectName(QStringLiteral("New1"));
    newProject->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    newProject->setStatusTip(QStringLiteral("Create a project"));
    file->addSeparator();
    QMenu* sub = file->addMenu(QStringLiteral("Anim&ation"));
    QAction* append = sub->addAction(QStringLiteral("Append &Animation..."));
    append->setObjectName(QStringLiteral("MergeAnimation1"));
    QAction* hidden = file->addAction(QStringLiteral("Hidden"));
    hidden->setObjectName(QStringLiteral("HiddenItem"));
    hidden->setVisible(false);
    QAction* noCommand = file->addAction(QStringLiteral("Label only"));
    noCommand->setObjectName(QStringLiteral("LabelItem"));
    noCommand->setProperty(kNoCommandProperty, true);

    // The separator, the submenu entry itself and the hidden action give no rows; the action
    // marked with kNoCommandProperty still gives a row, flagged as having no command.
    auto rows = CollectShortcutRows(bar.actions());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].item, QStringLiteral("New1"));
    EXPECT_EQ(rows[0].category, QStringLiteral("File"));
    EXPECT_EQ(rows[0].operation, QStringLiteral("New Project..."));
    EXPECT_EQ(rows[0].hint, QStringLiteral("Create a project"));
    EXPECT_EQ(rows[0].shortcut, kShortcutCtrl + 'N');
    // A submenu item's category joins the menu titles with "->" and drops the '&' accelerators, as
    // the operation does.
    EXPECT_EQ(rows[1].category, QStringLiteral("File->Animation"));
    EXPECT_EQ(rows[1].operation, QStringLiteral("Append Animation..."));
    EXPECT_FALSE(rows[2].hasCommand);

    QTemporaryDir dir;
    TSettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    // Passing true stores defaults under a "D_" prefix; a row without a command is not stored at
    // all.
    StoreShortcuts(store, rows, true);
    EXPECT_EQ(store.ReadInt(QStringLiteral("ShortCuts"), QStringLiteral("D_New1"), -1), kShortcutCtrl + 'N');
    EXPECT_FALSE(store.Has(QStringLiteral("ShortCuts"), QStringLiteral("D_LabelItem")));

    rows[0].shortcut = 0;
    rows[1].shortcut = kShortcutAlt + 'A';
    // Passing false stores the current values; the defaults written above survive, as the reset at
    // the end shows.
    StoreShortcuts(store, rows, false);
    auto loaded = CollectShortcutRows(bar.actions());
    LoadShortcuts(store, loaded, false);
    EXPECT_EQ(loaded[0].shortcut, 0);
    EXPECT_EQ(loaded[1].shortcut, kShortcutAlt + 'A');
    // Applying a zero shortcut clears the action's key sequence rather than leaving the old
    // Ctrl+N.
    ApplyShortcutRows(loaded, bar.actions());
    EXPECT_TRUE(newProject->shortcut().isEmpty());
    EXPECT_EQ(append->shortcut(), QKeySequence(QStringLiteral("Alt+A")));
    LoadShortcuts(store, loaded, true); // "Reset to default"
    EXPECT_EQ(loaded[0].shortcut, kShortcutCtrl + 'N');
}

TEST(ShortcutFiles, SccRoundTripAndForeignFiles) {
    testing::SettingsTestApp();
    testing::FakeServices fakes;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.scc"));
    TShortcutTable table = ThreeRows();
    // An empty string means success; failures return a message, as the end of this test shows.
    ASSERT_EQ(ExportShortcuts(path, table.rows), "");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The export is an INI-style section with CRLF line endings and one line per row in table
    // order, including rows whose shortcut is 0.
    EXPECT_EQ(f.readAll(), QByteArray("[ShortCuts]\r\nNew1=16462\r\nUndo1=16474\r\nRedo1=0\r\n"));
    f.close();

    TShortcutTable back = ThreeRows();
    // Every row is first set to 1 so the check below proves the import overwrote each row.
    for (auto& r : back.rows)
        r.shortcut = 1;
    ASSERT_EQ(ImportShortcuts(path, back.rows), "");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(back.rows[i].shortcut, table.rows[i].shortcut);

    // A file from elsewhere: other sections, other case, junk and unknown names.
    QFile foreign(dir.filePath(QStringLiteral("old.scc")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    // Only the shortcuts section counts, matched without regard to case, as are item names; a
    // non-numeric value leaves its row as it was, an unknown name is ignored, and 99999 is
    // expected to come back as 0.
    foreign.write("[Other]\r\nNew1=1\r\n[shortcuts]\r\nnew1=8270\r\nUNDO1=abc\r\nGone=5\r\nRedo1=99999\r\n");
    foreign.close();
    TShortcutTable imported = ThreeRows();
    ASSERT_EQ(ImportShortcuts(foreign.fileName(), imported.rows), "");
    EXPECT_EQ(imported.rows[0].shortcut, kShortcutShift + 'N');
    EXPECT_EQ(imported.rows[1].shortcut, kShortcutCtrl + 'Z');
    EXPECT_EQ(imported.rows[2].shortcut, 0);

    const QString missing = dir.filePath(QStringLiteral("none.scc"));
    // The message embeds the path as given, so callers can show it unchanged.
    EXPECT_EQ(ImportShortcuts(missing, imported.rows), "Error opening File! [" + missing.toStdString() + "]");
    const QString bad = dir.filePath(QStringLiteral("no/dir/x.scc"));
    EXPECT_EQ(ExportShortcuts(bad, imported.rows), "Error writing File! [" + bad.toStdString() + "]");
}

} // namespace
} // namespace quillet
