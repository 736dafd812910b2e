// The command table as C++: every menu entry's name as a constant in quillet::cmd (so a handler bound to
// cmd::New1 is checked by the compiler, where a mistyped string would bind nothing), and the whole
// table in menu order for the menu bar, the shortcuts and anything else that lists the commands.
// The entries live in command_table.inc; a name's text is the item's object name and stored key.
#pragma once

namespace quillet {

struct TCommandDef {
    int depth; // 0 top-level menu, 1 item, 2 item of a submenu
    const char* name;
    const char* caption;
    const char* key; // the factory shortcut, empty for none
};

#define QUILLET_COMMAND(depth, name, caption, key) {depth, #name, caption, key},
inline constexpr TCommandDef kCommandTable[] = {
#include "shell/core/command_table.inc"
};
#undef QUILLET_COMMAND

namespace cmd {
#define QUILLET_COMMAND(depth, name, caption, key) inline constexpr char name[] = #name;
#include "shell/core/command_table.inc"
#undef QUILLET_COMMAND
} // namespace cmd

} // namespace quillet
