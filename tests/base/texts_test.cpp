/*
 * Tests the sorted string map behind language files, its parsing, 8-bit decoding and save format,
 * one-pass placeholder substitution, and the built-in text table with language-file overrides. A
 * last test checks that every text key literal in the sources exists in the table. TempDir gives
 * the file tests a private folder that is removed afterwards. WriteFile, ReadFile and Keys are
 * small helpers, and KeyLiterals scans source text for the last test.
 */
#include "base/string_map.h"
#include "base/texts.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quillet-texts-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so the pattern's buffer must be writable; the
        // returned path names the created folder.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when WriteFile returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Keys(const TStringMap& map) {
    // Keys come out in the map's stored order, which the tests compare against sorted
    // expectations.
    std::vector<std::string> keys;
    for (size_t i = 0; i < map.count(); ++i)
        keys.push_back(map.keyAt(i));
    return keys;
}

TEST(StringMap, PutKeepsKeysSortedByteWiseAndEmptyTextRemoves) {
    TStringMap map;
    map.put("b", "2");
    map.put("B", "upper");
    map.put("a", "1");
    map.put("c", ""); // a new key with no text is not added
    // Byte-wise order puts upper-case B (0x42) before a (0x61). c is absent because an empty text
    // never creates an entry.
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"B", "a", "b"}));
    map.put("a", "one");
    EXPECT_EQ(map.get("a"), "one");
    // An empty text on an existing key removes it.
    map.put("B", "");
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(map.get("missing"), "");
    EXPECT_EQ(map.get("A"), ""); // case-sensitive

    TStringMap other;
    other.put("b", "two");
    other.put("d", "4");
    // merge overwrites b with the other map's text and adds d, keeping the sort.
    map.merge(other);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(map.get("b"), "two");
}

TEST(StringMap, ParsesLanguageFileLines) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"plain", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"unix line ends, last line unterminated", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
        {"line without equals is skipped", "junk\r\na=1\r\n", {{"a", "1"}}},
        {"key ends at first equals", "a=x=y\r\n", {{"a", "x=y"}}},
        {"escaped line break", "a=one\\r\\ntwo\r\n", {{"a", "one\r\ntwo"}}},
        {"empty text is no entry", "a=\r\nb=2\r\n", {{"b", "2"}}},
        {"later line wins", "a=1\r\na=2\r\n", {{"a", "2"}}},
        {"meta keys",
         "quillet.languagename^=Deutsch\r\nT.Combo.Items-Count^=2\r\n",
         {{"T.Combo.Items-Count^", "2"}, {"quillet.languagename^", "Deutsch"}}},
    };
    // Entries come back sorted, which is why the meta keys are expected with the upper-case T key
    // first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringMap map;
        map.parse(c.content);
        std::vector<std::pair<std::string, std::string>> got;
        for (size_t i = 0; i < map.count(); ++i)
            got.emplace_back(map.keyAt(i), map.valueAt(i));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(StringMap, DecodesUtf8OrWindows1252) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"ascii", "abc", "abc"},
        {"utf-8 kept", "\xC3\xA4", "\xC3\xA4"},
        {"byte-order mark dropped", "\xEF\xBB\xBFx", "x"},
        {"latin-1 range", "\xE4\xF6\xFC", "\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"1252 specials", "\x80\x96\x9F", "\xE2\x82\xAC\xE2\x80\x93\xC5\xB8"},
        {"undefined byte", "\x81", "\xC2\x81"},
        {"truncated utf-8 falls back", "a\xC3", "a\xC3\x83"},
        {"overlong utf-8 falls back", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Valid UTF-8 passes through once a byte-order mark is dropped. Text that is not valid
        // UTF-8 is read byte by byte as Windows-1252, so its ASCII part is kept and each other
        // byte becomes its UTF-8 form, as the truncated and overlong cases show.
        EXPECT_EQ(DecodeText8(c.bytes), c.text);
    }
}

TEST(StringMap, SaveLoadRoundTripAndErrors) {
    testing::FakeServices fakes;
    TempDir dir;
    TStringMap map;
    map.put("k.multi", "line1\r\nline2");
    map.put("k.umlaut", "\xC3\xA4");
    map.put("k.eq", "a=b");
    const std::string path = dir.File("out.lang");
    ASSERT_EQ(map.save(path), "");
    // The saved form is sorted key=text lines ending in CRLF, with a line break inside a text
    // written as its escape, which load turns back.
    EXPECT_EQ(ReadFile(path), "k.eq=a=b\r\nk.multi=line1\\r\\nline2\r\nk.umlaut=\xC3\xA4\r\n");
    TStringMap back;
    ASSERT_EQ(back.load(path), "");
    EXPECT_EQ(Keys(back), Keys(map));
    EXPECT_EQ(back.get("k.multi"), "line1\r\nline2");

    // Failures come back as message strings, and nothing is shown through the messages service.
    EXPECT_EQ(back.load(dir.File("missing.lang")), "Error opening File!(" + dir.File("missing.lang") + ")");
    const std::string bad = dir.File("no-such-dir/x.lang");
    EXPECT_EQ(map.save(bad), "Error writing File!(" + bad + ")");
    EXPECT_TRUE(fakes.messages.shown.empty());
}

TEST(Texts, PlaceholdersAreSubstitutedInOnePass) {
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%2 %1 %2", {"A", "B"}, "B A B"},
        {"no placeholder", {"A"}, "no placeholder"},
        {"%1", {"%2"}, "%2"},           // an argument is never rewritten
        {"%1 %2", {"%2", "x"}, "%2 x"}, // not even by a later argument
        {"%10", {"A"}, "%10"},          // "%1" inside "%10" is left alone
        {"%10-%1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "J"}, "J-a"},
        {"%3", {"A"}, "%3"}, // names no argument
        {"100% %1", {"A"}, "100% A"},
        {"%0 %", {"A"}, "%0 %"},
        {"%99999999999999999999999", {"A"}, "%99999999999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Substitution scans the pattern once. A placeholder takes all its digits as the number,
        // so %10 is the tenth argument or stays literal. Inserted arguments are never scanned
        // again. A number that names no argument, zero, or one too long to use is left as written.
        EXPECT_EQ(SubstitutePlaceholders(c.pattern, c.args), c.expected);
    }
}

TEST(Texts, BuiltInLookupAndMissingKey) {
    testing::FakeServices fakes;
    ResetTexts();
    // Texts are reset to the built-in English table first, because a loaded language file changes
    // global state.
    EXPECT_EQ(Text("STRING_CONST.000B"), "Error");
    EXPECT_TRUE(fakes.messages.shown.empty());
    // A missing key returns a fixed placeholder and shows one internal error naming the key.
    EXPECT_EQ(Text("STRING_CONST.no.such.key"), "** Could not get Text **");
    ASSERT_EQ(fakes.messages.shown.size(), 1u);
    EXPECT_EQ(fakes.messages.shown[0].text,
              "Internal Error! The Text Value for STRING_CONST.no.such.key could "
              "not be found in the internal Translation Map.");
    EXPECT_EQ(LanguageName(), "en");
    EXPECT_EQ(WindowTexts(), nullptr);
}

TEST(Texts, LanguageFileOverridesAndKeepsMissingTexts) {
    testing::FakeServices fakes;
    TempDir dir;
    const std::string path = dir.File("quillet.lang");
    // Windows-1252 bytes, as older language files were written.
    WriteFile(path, "quillet.languagename^=Deutsch\r\n"
                    "STRING_CONST.000B=Fehler\r\n"
                    "STRING_CONST.0013=\r\n"
                    "STRING_CONST.extra.added=Neu \xE4\r\n"
                    "TMainForm.File1.Caption=&Datei\r\n"
                    "this line has no separator\r\n");
    ResetTexts();
    // Loading returns an empty string on success. A key with empty text keeps the built-in
    // English, a key the table lacks is added, the languagename meta key sets LanguageName, and
    // the TMainForm caption is reached through WindowTexts. The Windows-1252 byte is decoded to
    // UTF-8.
    ASSERT_EQ(LoadLanguageFile(path), "");
    EXPECT_EQ(Text("STRING_CONST.000B"), "Fehler");
    EXPECT_EQ(Text("STRING_CONST.0013"), "Please confirm"); // empty entry keeps English
    EXPECT_EQ(Text("STRING_CONST.000D"), "Not enough Memory available!");
    EXPECT_EQ(Text("STRING_CONST.extra.added"), "Neu \xC3\xA4");
    EXPECT_EQ(LanguageName(), "Deutsch");
    ASSERT_NE(WindowTexts(), nullptr);
    EXPECT_EQ(WindowTexts()->get("TMainForm.File1.Caption"), "&Datei");
    EXPECT_TRUE(fakes.messages.shown.empty());

    // ResetTexts drops the language file, leaving English again and no window texts.
    ResetTexts();
    EXPECT_EQ(Text("STRING_CONST.000B"), "Error");
    EXPECT_EQ(WindowTexts(), nullptr);
}

TEST(Texts, BuiltInTableHasNoKeyTwice) {
    // DuplicateBuiltInKeys lists each key that appears more than once; the table passes only with
    // none.
    EXPECT_EQ(DuplicateBuiltInKeys(), std::vector<std::string>{});
}

// Complete key literals ("STRING_CONST." + key + closing quote) in a source text.
std::vector<std::string> KeyLiterals(const std::string& source) {
    static const std::string prefix = "\"STRING_CONST.";
    std::vector<std::string> keys;
    // Each search restarts one byte after the last hit, so adjacent literals are all found.
    for (size_t pos = source.find(prefix); pos != std::string::npos; pos = source.find(prefix, pos + 1)) {
        // The literal ends at the first quote, backslash or line end after its opening quote. Only
        // a closing quote counts, so literals with escapes or cut by a line break are skipped.
        size_t end = source.find_first_of("\"\\\n", pos + 1);
        if (end == std::string::npos || source[end] != '"') continue;
        // The key is taken without its quotes, so the quoted literal of STRING_CONST.000B yields
        // STRING_CONST.000B. It always holds at least the prefix, so back() has a character.
        std::string key = source.substr(pos + 1, end - pos - 1);
        if (key.back() != '.') keys.push_back(key); // a prefix that code completes at run time
    }
    return keys;
}

// Every complete key literal in the sources must be in the built-in table.
TEST(Texts, EveryKeyUsedInTheSourcesExists) {
    ResetTexts();
    std::set<std::string> missing;
    size_t seen = 0;
    // Only .cpp and .h regular files in the tree under QUILLET_SOURCE_DIR/src are scanned, and
    // each missing key is reported with its file name.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUILLET_SOURCE_DIR) / "src")) {
        const auto ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        for (const auto& key : KeyLiterals(ReadFile(entry.path().string()))) {
            ++seen;
            if (!HasText(key)) missing.insert(key + " (" + entry.path().filename().string() + ")");
        }
    }
    // seen must be above zero, so a wrong source folder cannot pass by finding nothing.
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(missing, std::set<std::string>{});
}

} // namespace
} // namespace quillet
