// The picture size every format reader accepts (what a frame can hold) and the one message an
// oversize file gets, whatever its format: its size and the limit, so the user sees why it was refused.
#pragma once

#include "base/texts.h"

#include <cstdint>
#include <string>

namespace quillet {

constexpr int64_t kMaxPictureSide = 32768;

inline bool PictureTooLarge(int64_t width, int64_t height) {
    return width > kMaxPictureSide || height > kMaxPictureSide;
}

// "The picture is too large: W x H pixels, ..." followed by " [file name]" when one is given.
inline std::string TooLargeError(int64_t width, int64_t height, const std::string& fileName = {}) {
    std::string text =
        Text("STRING_CONST.formats.error.tooLarge", {std::to_string(width), std::to_string(height)});
    return fileName.empty() ? text : text + " [" + fileName + "]";
}

} // namespace quillet
