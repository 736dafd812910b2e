// Saving a file together with its alpha companion as one step: the companion is written first under
// a temporary name, then the file itself (through its own temporary file), and only then does the
// companion take its place. A failure anywhere leaves the old file and the old companion as they were.
#pragma once

#include <functional>
#include <string>

namespace quillet {

// Writes one file under the given name; false with a message on failure.
using CompanionWriter = std::function<bool(const std::string& name, std::string& error)>;

// `companion` empty: the file is written and a stale companion removed after success.
bool SaveWithCompanion(const std::string& fileName, const CompanionWriter& main,
                       const CompanionWriter& companion, std::string& error);

} // namespace quillet
