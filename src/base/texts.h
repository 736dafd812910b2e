// The text table: every message the program builds at run time is looked up here by key
// ("STRING_CONST." + area path or number). English texts are built in; a language file may override them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quillet {

// The table's text for `key`. A missing key reports an internal error and yields "** Could not get Text **".
std::string Text(std::string_view key);

// As above, then "%1", "%2"… are replaced by the arguments in one pass.
std::string Text(std::string_view key, std::initializer_list<std::string_view> args);

// True when the built-in or loaded table has the key (no error box).
bool HasText(std::string_view key);

} // namespace quillet
