// Content-based file type detection: which format key a file belongs to, judged from its first bytes,
// its size and (for a few formats without a signature) its extension.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillet {

// How many leading bytes detection looks at.
constexpr int64_t kDetectHeadBytes = 4096;

struct DetectContext {
    std::string fileName;  // for the extension rules
    int64_t fileSize = 0;  // the whole file's size; `head` holds its first min(4096, size) bytes
    bool imageMode = true; // image commands never get the strip keys through the ".asd" rule
    bool forceStrip = false;
    bool stripLayoutExists = false; // a ".asd" file of the same name lies beside the file
};

// The type key for the bytes, or "" when no rule matches. A rule never looks at bytes the head does not
// hold: a file too short for a rule's test simply does not match it.
std::string DetectTypeKey(std::span<const uint8_t> head, const DetectContext& context);

// Reads the head of the named file and applies DetectTypeKey. On a file that cannot be opened or read
// returns false with "Error opening File! [name]" and an empty key. An unrecognised file returns true
// with an empty key and no error; under force strip a "bmp"/"png" detection clears any error text.
// Plug-in formats are asked by the registry when this yields no key.
bool DetectFileType(const std::string& fileName, bool imageMode, std::string& typeKey, std::string& error,
                    bool forceStrip = false);

} // namespace quillet
