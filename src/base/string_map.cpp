/*
 * Keeps a sorted map of keys to non-empty texts in two parallel vectors, and reads and writes it
 * as lines of "key=text". put is the only way entries change, so the order and the no-empty-text
 * rule hold for merge and parse as well. serialize and parse are inverses, except that every line
 * break comes back as "\r\n". load reads the raw bytes, decodes them as UTF-8 or Windows-1252 and
 * parses the result. save writes to a temporary file beside the target and then renames it over
 * the target.
 */
#include "base/string_map.h"

#include "base/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

// get returns a reference, so an absent key needs an empty string that outlives every call.
const std::string kEmpty;

// Windows-1252 0x80..0x9F; the rest of the code page equals Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes one code point in one, two or three bytes, which covers every value passed in here (at
// most 0xFFFF). Example: 0xE9 gives 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Scans left to right for non-overlapping matches; pos jumps past each match, so the inserted `to`
// text is never searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace

// Returns the index of the first key not less than `key`, in std::string byte order, or count()
// when every key is smaller; put inserts at this index, which keeps keys_ sorted.
size_t TStringMap::lowerBound(std::string_view key) const {
    return size_t(std::lower_bound(keys_.begin(), keys_.end(), key,
                                   [](const std::string& a, std::string_view b) { return a < b; }) -
                  keys_.begin());
}

void TStringMap::put(std::string_view key, std::string_view text) {
    size_t i = lowerBound(key);
    // Binary search finds the slot; equality then decides whether the key is already present.
    bool found = i < keys_.size() && keys_[i] == key;
    if (found) {
        if (text.empty()) {
            // Both vectors are erased at the same index so keys_[i] and values_[i] stay paired.
            keys_.erase(keys_.begin() + ptrdiff_t(i));
            values_.erase(values_.begin() + ptrdiff_t(i));
        } else {
            values_[i] = text;
        }
    } else if (!text.empty()) {
        keys_.insert(keys_.begin() + ptrdiff_t(i), std::string(key));
        values_.insert(values_.begin() + ptrdiff_t(i), std::string(text));
    }
}

const std::string& TStringMap::get(std::string_view key) const {
    size_t i = lowerBound(key);
    return i < keys_.size() && keys_[i] == key ? values_[i] : kEmpty;
}

bool TStringMap::contains(std::string_view key) const {
    size_t i = lowerBound(key);
    return i < keys_.size() && keys_[i] == key;
}

void TStringMap::clear() {
    keys_.clear();
    values_.clear();
}

void TStringMap::merge(const TStringMap& other) {
    for (size_t i = 0; i < other.count(); ++i)
        put(other.keyAt(i), other.valueAt(i));
}

void TStringMap::mergeKeepingTexts(const TStringMap& other) {
    for (size_t i = 0; i < other.count(); ++i)
        if (!other.valueAt(i).empty()) put(other.keyAt(i), other.valueAt(i));
}

// A trailing '\r' is trimmed, so CRLF and LF files parse alike. Example: "a=b=c" gives key "a" and
// text "b=c". A repeated key takes its last text, and an empty text removes the key.
void TStringMap::parse(std::string_view content) {
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        // On the last line without '\n', pos becomes size + 1 and the loop condition ends the
        // scan.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        put(line.substr(0, eq), ReplaceAll(line.substr(eq + 1), "\\r\\n", "\r\n"));
    }
}

// Example: the text "x\ry" becomes "x\ny" and is written as "k=x\\r\\ny" followed by CRLF. parse
// turns it back into "x\r\ny", so a lone CR or LF returns as CRLF.
std::string TStringMap::serialize() const {
    std::string out;
    for (size_t i = 0; i < keys_.size(); ++i) {
        // A bare line feed or carriage return would split the entry, so every break is written as \r\n.
        std::string text = ReplaceAll(values_[i], "\r\n", "\n");
        // CRLF was collapsed to LF first, so a CRLF pair counts as one break, not two.
        std::replace(text.begin(), text.end(), '\r', '\n');
        out += keys_[i];
        out += '=';
        out += ReplaceAll(text, "\n", "\\r\\n");
        out += "\r\n";
    }
    return out;
}

// Reads in 64 KiB blocks until fread returns 0, at end of file or on an error.
std::string TStringMap::load(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Text("STRING_CONST.001A") + "(" + path + ")";
    std::string bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    // ferror must be checked before fclose, because the stream is gone after the close.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // Whatever arrived before a read error is still taken.
    parse(DecodeText8(bytes));
    if (failed) return Text("STRING_CONST.0037") + "(" + path + ")";
    return {};
}

std::string TStringMap::save(const std::string& path) const {
    const std::string failure = Text("STRING_CONST.001F") + "(" + path + ")";
    // Written beside the target and renamed over it, so a failed save leaves the old file as it was.
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the six X's in place and creates the file exclusively; temp.data() is
    // writable here.
    int fd = mkstemp(temp.data());
    if (fd < 0) return failure;
    std::string content = serialize();
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // A write cut short by a signal is retried. A zero or failed write stops the loop, leaving
        // done short so ok is false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bool ok = done == content.size();
    // mkstemp creates the file private; the finished file gets the usual mode of a new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // fsync and close come first in each expression, so both always run, even after a failed
    // write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The temp file lies in the target's folder, so rename replaces the target in one step.
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return failure;
    }
    return {};
}

// The lead byte gives the length, the initial payload bits and the smallest code point allowed for
// that length. Bytes 0x80–0xBF and 0xF8–0xFF as lead bytes fail at once. Example: C0 80 decodes to
// 0, which is below 0x80, so it is rejected as overlong.
bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        char32_t cp, min;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is invalid.
        if (i + len > bytes.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Pure ASCII is valid UTF-8 and is returned unchanged. The byte-order mark is dropped only in the
// UTF-8 branch.
std::string DecodeText8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        return std::string(bytes);
    }
    std::string out;
    // Each high byte grows to two or three bytes, so the reserve is only an estimate.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

} // namespace quillet
