/*
 * Holds an INI text in memory as an ordered list of sections, each with its entries in order and a
 * map from the lower-cased key to the entry's position. Parse fills that list and ToString writes
 * it back. Find and SectionFor locate sections by case-insensitive name, and every Read and Write
 * method goes through them. Reads parse the stored text on each call and return the caller's
 * fallback when the text does not fit. Writes replace a value in place or append it, so the first
 * spelling of a key and its position are kept.
 */
#include "projectfile/ini_text.h"

#include <charconv>
#include <cmath>

namespace quillet {
namespace {

// ASCII-only case folding: only 'A' to 'Z' are folded, so bytes of UTF-8 names must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Builds the key used in Section::index, with the same folding as SameName so both agree on which
// names are equal.
std::string LowerName(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// A trailing '\r' is removed as well, so lines of a CR LF text come out as they do from an LF
// text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

} // namespace

void TIniText::Parse(std::string_view text) {
    sections_.clear();
    // Drops the UTF-8 byte-order mark only at the very start of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Section* current = nullptr;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // The last line may have no '\n'; then the whole rest is consumed and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            // close is at least 1 because line[0] is '[', so "[]" gives a section with an empty
            // name. Text after ']' is ignored, and a repeated header reopens the existing section.
            current = &SectionFor(std::string(Trim(line.substr(1, close - 1))));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || !current) continue;
        const std::string key(Trim(line.substr(0, eq)));
        if (key.empty()) continue;
        // emplace adds nothing for a key already present, so of "a=1" and then "A=2" only "a=1" is
        // kept.
        if (current->index.emplace(LowerName(key), current->entries.size()).second)
            current->entries.push_back({key, std::string(Trim(line.substr(eq + 1)))});
    }
}

std::string TIniText::ToString() const {
    std::string out;
    for (size_t i = 0; i < sections_.size(); ++i) {
        // Prefixing "\r\n" to every section but the first puts one blank line between sections and
        // none at the end.
        if (i > 0) out += "\r\n";
        out += "[" + sections_[i].name + "]\r\n";
        for (const Entry& e : sections_[i].entries)
            out += e.key + "=" + e.value + "\r\n";
    }
    return out;
}

// Section names match case-insensitively; the first matching section that holds the key wins.
const TIniText::Entry* TIniText::Find(const std::string& section, const std::string& key) const {
    for (const Section& s : sections_) {
        if (!SameName(s.name, section)) continue;
        const auto it = s.index.find(LowerName(key));
        if (it != s.index.end()) return &s.entries[it->second];
    }
    return nullptr;
}

// Returns a reference into sections_; a later push_back here can move every section, so no
// reference or pointer from an earlier call may be used after another call.
TIniText::Section& TIniText::SectionFor(const std::string& section) {
    for (Section& s : sections_)
        if (SameName(s.name, section)) return s;
    sections_.push_back({section, {}, {}});
    return sections_.back();
}

bool TIniText::ValueExists(const std::string& section, const std::string& key) {
    return Find(section, key) != nullptr;
}

bool TIniText::SectionExists(const std::string& section) const {
    for (const Section& s : sections_)
        if (SameName(s.name, section)) return true;
    return false;
}

std::string TIniText::ReadString(const std::string& section, const std::string& key, const std::string& fallback) {
    const Entry* e = Find(section, key);
    return e ? e->value : fallback;
}

// "$ff" and "0xff" both read as 255; "-0x10" reads as -16; "0x" alone falls through to decimal and
// gives the fallback at the 'x'.
int64_t TIniText::ReadInteger(const std::string& section, const std::string& key, int64_t fallback) {
    const Entry* e = Find(section, key);
    if (!e) return fallback;
    std::string_view v = Trim(e->value);
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    int base = 10;
    // The size > 2 test leaves "0x" with no digits to the decimal path, which rejects it.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        v.remove_prefix(2);
    } else if (!v.empty() && v[0] == '$') {
        base = 16;
        v.remove_prefix(1);
    }
    if (v.empty()) return fallback;
    uint64_t value = 0;
    for (char c : v) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return fallback;
        // Checks before multiplying that value * base + digit cannot exceed UINT64_MAX; a longer
        // run of digits gives the fallback rather than wrapping.
        if (value > (UINT64_MAX - uint64_t(digit)) / uint64_t(base)) return fallback;
        value = value * uint64_t(base) + uint64_t(digit);
    }
    // Magnitudes above INT64_MAX give the fallback, so "-9223372036854775808" does too. Because of
    // this the result is never INT64_MIN, which ReadBool relies on.
    if (value > uint64_t(INT64_MAX)) return fallback;
    return negative ? -int64_t(value) : int64_t(value);
}

bool TIniText::ReadBool(const std::string& section, const std::string& key, bool fallback) {
    if (!Find(section, key)) return fallback;
    // ReadInteger cannot return INT64_MIN for a parsed value, so getting it back means the text
    // was not an integer: "yes" gives the fallback, "2" gives true.
    const int64_t sentinel = INT64_MIN;
    const int64_t value = ReadInteger(section, key, sentinel);
    if (value == sentinel) return fallback;
    return value != 0;
}

double TIniText::ReadFloat(const std::string& section, const std::string& key, double fallback) {
    const Entry* e = Find(section, key);
    if (!e) return fallback;
    std::string text(Trim(e->value));
    // "1,5" becomes "1.5"; "1,000.5" becomes "1.000.5" and then fails the end-of-text test below.
    for (char& c : text)
        if (c == ',') c = '.';
    if (text.empty() || text.size() > 64) return fallback;
    // Locale-independent: the program's locale may use another decimal separator.
    const char* first = text.c_str();
    // std::from_chars does not take a leading '+', so it is skipped here. A '-' is left for
    // from_chars to read.
    if (*first == '+') ++first;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, text.c_str() + text.size(), value);
    // Trailing text ("1.5x"), out-of-range values and NaN or infinities all give the fallback.
    if (ec != std::errc() || ptr != text.c_str() + text.size() || !std::isfinite(value)) return fallback;
    return value;
}

void TIniText::WriteString(const std::string& section, const std::string& key, const std::string& valueIn) {
    std::string value = valueIn;
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    Section& s = SectionFor(section);
    // An existing key keeps its original spelling and position; only its value changes.
    const auto [it, added] = s.index.emplace(LowerName(key), s.entries.size());
    if (added)
        s.entries.push_back({key, value});
    else
        s.entries[it->second].value = value;
}

void TIniText::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniText::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniText::WriteFloat(const std::string& section, const std::string& key, double value) {
    char buffer[64];
    // Fifteen significant digits in general format always fit in 64 chars; 0.1 is written as
    // "0.1", and 1e20 as "1e+20".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    WriteString(section, key, std::string(buffer, result.ptr));
}

} // namespace quillet
