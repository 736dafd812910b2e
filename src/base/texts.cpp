/*
 * Keeps one process-wide text table, built from the compiled-in English entries on first use and
 * overlaid by language files. Text looks keys up in it and reports missing ones through
 * services().messages. Language files also feed a separate window-text map and the language name.
 * ResetTexts rebuilds everything from the built-in entries.
 */
#include "base/texts.h"

#include "base/services.h"

#include <algorithm>
#include <memory>

namespace quillet {
namespace {

// One compiled-in pair of static strings, taken from the area include files.
struct Entry {
    const char* key;
    const char* text;
};

// Each area of the program keeps its texts in its own include file.
// clang-format off
const Entry kBuiltIn[] = {
#include "base/texts/general.inc"
#include "base/texts/settings.inc"
#include "base/texts/tiles.inc"
#include "base/texts/drawing.inc"
#include "base/texts/brushes.inc"
#include "base/texts/dialogs.inc"
#include "base/texts/storage.inc"
#include "base/texts/formats.inc"
#include "base/texts/shell.inc"
#include "base/texts/formats_flc.inc"
#include "base/texts/formats_gif.inc"
#include "base/texts/formats_iff.inc"
#include "base/texts/formats_tga.inc"
#include "base/texts/formats_ico.inc"
#include "base/texts/formats_cut_cel.inc"
#include "base/texts/formats_avi.inc"
#include "base/texts/colour.inc"
#include "base/texts/formulas.inc"
#include "base/texts/model.inc"
#include "base/texts/project.inc"
#include "base/texts/projectfile.inc"
#include "base/texts/history.inc"
#include "base/texts/views.inc"
#include "base/texts/shapes.inc"
#include "base/texts/formats_registry.inc"
#include "base/texts/filecmd.inc"
#include "base/texts/tools.inc"
#include "base/texts/brushui.inc"
#include "base/texts/toolbox.inc"
#include "base/texts/shapeui.inc"
};
// clang-format on

constexpr const char* kLanguageNameKey = "quillet.languagename^";

// windowTexts stays null until the first language file is loaded.
struct TextState {
    TStringMap table;
    std::unique_ptr<TStringMap> windowTexts;
    std::string languageName = "en";

    TextState() { FillBuiltIn(); }
    // Clearing first lets ResetTexts discard language overrides. The contains check keeps the
    // earliest of two built-in entries with the same key, where put would keep the last.
    void FillBuiltIn() {
        table.clear();
        for (const auto& e : kBuiltIn)
            if (!table.contains(e.key)) table.put(e.key, e.text); // the first definition wins
    }
};

// A function-local static, so the table is built on the first call and its initialization is
// thread-safe.
TextState& State() {
    static TextState state;
    return state;
}

} // namespace

bool HasText(std::string_view key) {
    return State().table.contains(key);
}

const TStringMap& TextTable() {
    return State().table;
}

// Since the map never holds empty texts, an empty result means the key is absent. The caller then
// gets a fixed marker text, not an empty string.
std::string Text(std::string_view key) {
    const std::string& text = State().table.get(key);
    if (text.empty()) {
        services().messages->Show(MessageKind::Error,
                                  "Internal Error! The Text Value for " + std::string(key) +
                                      " could not be found in the internal Translation Map.",
                                  "Error");
        return "** Could not get Text **";
    }
    return text;
}

// Example with args {"a"}: "%1%10" gives "a%10". n becomes 1, then 10, which names no argument, so
// "%10" is copied as it stands.
std::string SubstitutePlaceholders(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            // The whole run of digits is the number: with one argument "%10" is not "%1" followed by "0".
            size_t j = i + 1;
            size_t n = 0;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
                // n stops growing once it passes args.size(), so a long run of digits cannot
                // overflow and still names no argument.
                if (n <= args.size()) n = n * 10 + size_t(pattern[j] - '0');
                ++j;
            }
            if (n >= 1 && n <= args.size()) {
                out += *(args.begin() + (n - 1));
            } else {
                out.append(pattern.substr(i, j - i));
            }
            i = j;
            continue;
        }
        out += pattern[i++];
    }
    return out;
}

std::string Text(std::string_view key, std::initializer_list<std::string_view> args) {
    return SubstitutePlaceholders(Text(key), args);
}

// Pairs read before a load error are merged anyway. The window texts build up over files, so the
// language name comes from the latest file that set it, and is empty if none did.
std::string LoadLanguageFile(const std::string& path) {
    TStringMap file;
    std::string error = file.load(path);
    TextState& state = State();
    if (!state.windowTexts) state.windowTexts = std::make_unique<TStringMap>();
    state.windowTexts->mergeKeepingTexts(file);
    state.languageName = state.windowTexts->get(kLanguageNameKey);
    // A language file that lacks a text, or leaves it empty, must not take the English text away.
    state.table.mergeKeepingTexts(file);
    return error;
}

const TStringMap* WindowTexts() {
    return State().windowTexts.get();
}

std::string LanguageName() {
    return State().languageName;
}

void ResetTexts() {
    TextState& state = State();
    state.FillBuiltIn();
    state.windowTexts.reset();
    state.languageName = "en";
}

// Sorting puts equal keys next to each other. Example: a, a, a, b gives just "a", because the
// back() check lists each key once.
std::vector<std::string> DuplicateBuiltInKeys() {
    std::vector<std::string> keys;
    for (const auto& e : kBuiltIn)
        keys.emplace_back(e.key);
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> duplicates;
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] == keys[i - 1] && (duplicates.empty() || duplicates.back() != keys[i]))
            duplicates.push_back(keys[i]);
    return duplicates;
}

} // namespace quillet
