// An ordered key-to-text map and the line format of language files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Keys are kept sorted byte-wise (case-sensitive); lookups are binary searches.
class TStringMap {
public:
    // An existing key takes the new text, or is removed when the text is empty; a new key with a
    // non-empty text is inserted at its sorted place.
    void put(std::string_view key, std::string_view text);
    // The text, or the empty text when the key is absent.
    const std::string& get(std::string_view key) const;
    bool contains(std::string_view key) const;

    size_t count() const { return keys_.size(); }
    const std::string& keyAt(size_t index) const { return keys_[index]; }
    const std::string& valueAt(size_t index) const { return values_[index]; }
    void clear();

    // Puts every pair of `other`.
    void merge(const TStringMap& other);
    // As merge, but never removes: an empty text in `other` keeps this map's text.
    void mergeKeepingTexts(const TStringMap& other);

    // One "key=text" per line; the key ends at the first '=', lines without '=' are skipped. A line
    // break inside a text is stored as the four characters \r\n. The file is read as UTF-8, or as
    // Windows-1252 when it is not valid UTF-8. Both return an error text (empty = success); pairs read
    // before a failure stay in the map.
    std::string load(const std::string& path);
    std::string save(const std::string& path) const;

    // The same format from or into memory.
    void parse(std::string_view content);
    std::string serialize() const;

private:
    size_t lowerBound(std::string_view key) const;
    std::vector<std::string> keys_;
    std::vector<std::string> values_;
};

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Text of an 8-bit file: kept as it is when it is UTF-8 (a leading byte-order mark is dropped), else
// decoded as Windows-1252 (the five bytes that code page leaves undefined map to the C1 controls of
// the same number, as Windows itself reads them).
std::string DecodeText8(std::string_view bytes);

} // namespace quillet
