// Saving a file together with its companions (the alpha companion, a palette file) as one step. The
// companions are written first under temporary names, then the file itself (through its own temporary
// file), and only then do the companions take their places. Before anything is written each target
// is checked: a folder in the way or a write-protected file fails the save at once. Should a
// companion still fail to take its place after the file was replaced, the previous file (and any
// companion already replaced) is put back, so a failed save leaves the old set as it was; if even that
// fails, the message says exactly which files hold the new picture.
#pragma once

#include "model/palette_entry.h"

#include <functional>
#include <string>
#include <vector>

namespace quillet {

// Writes one file under the given name; false with a message on failure.
using CompanionWriter = std::function<bool(const std::string& name, std::string& error)>;

// A file saved with the main file; without a writer, a file removed once the save has succeeded (a
// companion of an earlier save that would no longer match).
struct SaveCompanion {
    std::string name;
    CompanionWriter write;
};

bool SaveFileSet(const std::string& fileName, const CompanionWriter& main,
                 const std::vector<SaveCompanion>& companions, std::string& error);

// The file and its alpha companion. `companion` empty: a stale alpha companion is removed after success.
bool SaveWithCompanion(const std::string& fileName, const CompanionWriter& main,
                       const CompanionWriter& companion, std::string& error);

// A true-colour file whose alpha lives inside it: an alpha companion of an earlier save goes, and with
// `palette` the plain RGB palette file is written beside it.
bool SaveTrueColourSet(const std::string& fileName, const CompanionWriter& main, const TPaletteEntries* palette,
                       std::string& error);

} // namespace quillet
