/*
 * Compile-time product name and version strings.
 */
#pragma once

namespace quillet {
inline constexpr const char* kProductName = "Quillet";
inline constexpr const char* kVersion = "6.0.0";
} // namespace quillet
