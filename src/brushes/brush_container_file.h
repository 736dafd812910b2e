// Brush container files (".brc"): a chunk file holding "BRCN" (data 00 00 00 01), then for every
// occupied user slot in slot order a brush chunk and, when the brush has alpha, its alpha chunk:
//
//   "BCIM"  slot (1), width (u16), kind (1), transparent colour (1), then an 8-bit indexed PNG
//   "BCIA"  the PNG of the alpha frame
//   "BCA2"  slot (1), width (u16), kind (1), transparent colour (1), frame count (u16), current frame
//           (u16, 1-based), then an FLC of every frame
//   "BCAA"  the FLC of the alpha frames
//   "BCAN"  read only: the "BCA2" header without the current frame (which becomes 1)
//
// The payloads are the bytes the PNG and FLC accessors write for the same frames, encoded and decoded
// in memory, so no temporary file is ever named. Reading trusts nothing: chunk lengths are checked by
// the chunk layer, a header whose width disagrees with its picture, a payload that does not decode to
// an indexed picture, or an alpha payload of another size is an error. Unknown top-level chunks are
// skipped by their length.
//
// Two pairs of entry points:
//   - SaveBrushContainer / LoadBrushContainer: the Brush Container window's own ".brc" files. They set
//     the container's file name and clear its modified flag on success.
//   - EncodeBrushContainer / DecodeBrushContainer: the container as bytes (a member of a project file).
//     They never touch the file name; decoding clears the modified flag, encoding changes nothing
//     (the project file clears the flag itself once the whole project was saved).
// Every save goes through a temporary file beside the target, so a failed save leaves the old file.
// A failed load leaves the slots read before the error and an empty slot where it happened.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

class TBrushContainer;

bool EncodeBrushContainer(const TBrushContainer& container, std::vector<uint8_t>& bytes, std::string& error);
// `name` names the bytes in messages (the member's or the file's name).
bool DecodeBrushContainer(TBrushContainer& container, std::span<const uint8_t> bytes, const std::string& name,
                          std::string& error);

bool SaveBrushContainer(TBrushContainer& container, const std::string& path, std::string& error);
bool LoadBrushContainer(TBrushContainer& container, const std::string& path, std::string& error);

} // namespace quillet
