// The guard over the whole command table: in a running main window with a project open, every item
// is connected to a handler, or it waits on the commented list of waiting items and is disabled. An
// item on that list must not be connected (the list only shrinks).
#include "shell/app/mainwindow.h"
#include "shell/core/commands.h"
#include "shell/core/waiting_commands.h"
#include "shell/editor_window.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

// Whether anything besides its menus listens to the item (a menu connects to every item it shows). Qt
// answers that only by breaking the connections, so the guard asks last, in a window it throws away.
bool Connected(QAction* action) {
    for (QObject* holder : action->associatedObjects())
        if (qobject_cast<QMenu*>(holder)) QObject::disconnect(action, nullptr, holder, nullptr);
    const bool triggered = QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    const bool toggled = QObject::disconnect(action, &QAction::toggled, nullptr, nullptr);
    return triggered || toggled;
}

struct CommandGuard : ::testing::Test, testing::EditorWindow {
    testing::FakeServices services;
    CommandGuard() { testing::OffscreenApplication("editor_menus_tests"); }
    void TearDown() override { Close(); }
};

TEST_F(CommandGuard, EveryItemIsConnectedOrWaitsDisabled) {
    ASSERT_TRUE(Open(16, 12, 3));
    QMenu probeMenu;
    QAction* probe = probeMenu.addAction(QStringLiteral("probe"));
    ASSERT_FALSE(Connected(probe)) << "the guard must see an item nobody handles";
    std::string silent, listedButConnected, listedButEnabled;
    int items = 0;
    for (const TCommandDef& def : kCommandTable) {
        if (def.depth == 0) continue;
        QAction* action = form->Command(def.name);
        ASSERT_NE(action, nullptr) << def.name;
        if (action->menu()) continue; // a submenu: its items are checked one by one
        ++items;
        const bool enabled = action->isEnabled();
        const bool connected = Connected(action);
        if (IsWaitingCommand(def.name)) {
            if (connected) listedButConnected += std::string(" ") + def.name;
            if (enabled) listedButEnabled += std::string(" ") + def.name;
        } else if (!connected) {
            silent += std::string(" ") + def.name;
        }
    }
    EXPECT_GT(items, 250);
    EXPECT_EQ(silent, "") << "items with no handler that are not on the waiting list";
    EXPECT_EQ(listedButConnected, "") << "connected items still on the waiting list";
    EXPECT_EQ(listedButEnabled, "") << "waiting items left enabled";
}

// A misspelt or doubled name on the list would hide nothing and keep nothing disabled.
TEST(WaitingCommands, NameTableItemsOnceEach) {
    for (size_t i = 0; i < std::size(kWaitingCommands); ++i) {
        const std::string_view name = kWaitingCommands[i];
        int found = 0;
        for (const TCommandDef& def : kCommandTable)
            if (name == def.name && def.depth > 0) ++found;
        EXPECT_EQ(found, 1) << name;
        for (size_t j = i + 1; j < std::size(kWaitingCommands); ++j)
            EXPECT_NE(name, std::string_view(kWaitingCommands[j]));
    }
}

} // namespace
} // namespace quillet
