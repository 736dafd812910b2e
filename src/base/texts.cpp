#include "base/texts.h"

#include "base/services.h"

#include <algorithm>
#include <map>

namespace quillet {
namespace {

struct Entry {
    const char* key;
    const char* text;
};

// Each area of the program keeps its texts in its own include file.
const Entry kBuiltIn[] = {
#include "base/texts/general.inc"
};

std::map<std::string, std::string, std::less<>>& Table() {
    static std::map<std::string, std::string, std::less<>> table = [] {
        std::map<std::string, std::string, std::less<>> t;
        for (const auto& e : kBuiltIn) t.emplace(e.key, e.text);
        return t;
    }();
    return table;
}

} // namespace

bool HasText(std::string_view key) {
    auto& t = Table();
    auto it = t.find(key);
    return it != t.end() && !it->second.empty();
}

std::string Text(std::string_view key) {
    auto& t = Table();
    auto it = t.find(key);
    if (it == t.end() || it->second.empty()) {
        services().messages->Show(MessageKind::Error,
                                  "Internal Error! The Text Value for " + std::string(key) +
                                      " could not be found in the internal Translation Map.",
                                  "Error");
        return "** Could not get Text **";
    }
    return it->second;
}

std::string Text(std::string_view key, std::initializer_list<std::string_view> args) {
    std::string pattern = Text(key);
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            // Longest placeholder number that names an argument, so "%10" is not read as "%1" + "0".
            size_t j = i + 1;
            size_t n = 0, best = 0, bestEnd = 0;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
                n = n * 10 + size_t(pattern[j] - '0');
                ++j;
                if (n >= 1 && n <= args.size()) {
                    best = n;
                    bestEnd = j;
                }
                if (n > args.size()) break;
            }
            if (best != 0) {
                out += *(args.begin() + (best - 1));
                i = bestEnd;
                continue;
            }
        }
        out += pattern[i++];
    }
    return out;
}

} // namespace quillet
