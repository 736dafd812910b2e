// The process's own folder for temporary files (undo spill files, the previous-mask file and the
// like). It is made on first use with mkdtemp (mode 0700, so other users can neither read nor plant
// files in it) and removed with everything in it when the process exits.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Absolute path of the private folder, created on the first call under $TMPDIR (or /tmp).
// Empty when it cannot be created.
std::string PrivateTempDir();

// Where the private folder is made from now on (the undo folder preference; empty: $TMPDIR or /tmp).
// When that is another folder than before, a new private folder is made there at once and serves every
// later call; the files already made keep their places (their owners hold their paths), and every
// private folder is removed at exit. False, with nothing changed, when no private folder can be made
// under `base`.
bool UseTempBase(const std::string& base);

// Creates a new, empty file in the private folder, named prefix + six random characters + suffix,
// exclusively (never an existing file) with mode 0600. Returns its path, or empty on failure.
std::string MakeTempFile(std::string_view prefix, std::string_view suffix = {});

} // namespace quillet
