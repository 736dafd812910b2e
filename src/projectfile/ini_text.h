// An INI text in the Windows dialect, held in memory: a line "[name]" opens a section, "key=value"
// lines follow. Section and key names compare case-insensitively; values are raw text (no quoting, no
// escapes), and sections and keys keep the order in which they first appeared, so a text written here
// reads the same in any INI reader. It serves as the key/value facade of the model, so the display
// grids and other shared settings are written and read through the same code as the preferences.
//
// Parsing never fails: lines that are neither a section header nor hold "=" are skipped, keys before
// the first section are dropped, and of a key given twice in one section the first value counts (as
// the Windows reader does). Integers read leniently as the Windows reader does: optional blanks and
// sign, then decimal digits (or "0x" and hex digits); anything else gives the fallback. Values that do
// not fit 64 bits give the fallback too.
#pragma once

#include "model/project_settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet {

class TIniText final : public TPropertyContainerFacade {
public:
    TIniText() = default;
    // Parses text (CR LF or LF line ends; a leading byte-order mark is dropped).
    explicit TIniText(std::string_view text) { Parse(text); }
    void Parse(std::string_view text);
    // CR LF line ends, a blank line between sections.
    std::string ToString() const;

    bool ReadBool(const std::string& section, const std::string& key, bool fallback) override;
    int64_t ReadInteger(const std::string& section, const std::string& key, int64_t fallback) override;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) override;
    // Decimal notation; "," is taken for "." (texts written with another decimal separator). NaN,
    // infinities and unparsable text give the fallback.
    double ReadFloat(const std::string& section, const std::string& key, double fallback);
    void WriteBool(const std::string& section, const std::string& key, bool value) override;
    void WriteInteger(const std::string& section, const std::string& key, int64_t value) override;
    // Line breaks in a value would start a new line of the text: they are written as blanks.
    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
    // Up to 15 significant digits, "." as separator.
    void WriteFloat(const std::string& section, const std::string& key, double value);
    bool ValueExists(const std::string& section, const std::string& key) override;
    bool SectionExists(const std::string& section) const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, size_t> index; // lower-case key -> entry
    };
    const Entry* Find(const std::string& section, const std::string& key) const;
    Section& SectionFor(const std::string& section);

    std::vector<Section> sections_;
};

} // namespace quillet
