// The text table: every message the program builds at run time is looked up here by key
// ("STRING_CONST." + area path or number). English texts are built in; a language file may override them
// and also carries the translated window texts.
#pragma once

#include "base/string_map.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// The table's text for `key`. A missing key reports an internal error and yields "** Could not get Text **".
std::string Text(std::string_view key);

// As above, then "%1", "%2"… are replaced by the arguments in one pass.
std::string Text(std::string_view key, std::initializer_list<std::string_view> args);

// True when the built-in or loaded table has the key (no error box).
bool HasText(std::string_view key);

// Replaces "%n" (n = 1.., the whole run of digits) by argument n. Placeholders naming no argument stay as
// they are, and inserted arguments are never scanned again.
std::string SubstitutePlaceholders(std::string_view pattern, std::initializer_list<std::string_view> args);

// The live table (built-in texts plus what language files added).
const TStringMap& TextTable();

// Reads a language file: its entries become the window texts and override or extend the text table.
// An entry with an empty text keeps the built-in text. Entries read before an error stay; the error
// text is returned (empty = success). Several files may be loaded; later ones win.
std::string LoadLanguageFile(const std::string& path);

// The window texts of the loaded language files; null while none was loaded.
const TStringMap* WindowTexts();

// The loaded language's name ("quillet.languagename^"); "en" while none was loaded.
std::string LanguageName();

// Back to the built-in English texts with no language loaded.
void ResetTexts();

// Keys that two built-in entries define (each listed once); a sign of two areas clashing.
std::vector<std::string> DuplicateBuiltInKeys();

} // namespace quillet
