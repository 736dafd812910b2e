// Stencil files (".stn"): exactly 256 bytes, byte i is 1 when palette index i belongs to the stencil.
#pragma once

#include <array>
#include <string>

namespace quillet {

using StencilTable = std::array<bool, 256>;

// The file forms of the stencil dialog. Reading accepts any nonzero byte as membership and changes
// the table only on success.
bool ReadStencilFile(const std::string& name, StencilTable& table, std::string& error);
bool WriteStencilFile(const std::string& name, const StencilTable& table, std::string& error);

// The name a stencil is saved under: ".stn" is appended unless the extension already is "stn" in
// any case.
std::string StencilSaveName(const std::string& chosen);

} // namespace quillet
