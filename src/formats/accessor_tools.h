// Helpers the built-in format accessors share: the texts every accessor reports in the same words
// (descriptions, memory failures, codec messages completed with the file name) and the alpha plane a
// true-colour file carries inside itself. Only the formats library's accessor files include this.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

class TFrame;

// The dialog description of a format: the text "fileBoxDescription.<key>".
std::string FormatDescription(const std::string& key);
// The out-of-memory message followed by " [name]".
std::string MemoryError(const std::string& fileName);
// Codec messages that do not name the file get its name, as every reader's message does.
std::string NamedError(std::string error, const std::string& fileName);
// The frame as a plain image for an encoder; on failure the memory error naming the file.
bool ImageForWriting(const TFrame& frame, const std::string& fileName, IndexedImage& image,
                     std::string& error);
// The progress gauge of a loop over frames, hidden however the loop ends.
struct FrameProgress {
    FrameProgress() = default;
    FrameProgress(const FrameProgress&) = delete;
    FrameProgress& operator=(const FrameProgress&) = delete;
    ~FrameProgress();
    // Shows done of total; true when the user asked to stop.
    bool Step(int done, int total);
};
// Removes the alpha companion of a file that now carries its alpha inside itself.
void RemoveAlphaCompanion(const std::string& fileName);
// The plane of alpha levels a true-colour file carries for the frame: the alpha layer's levels, else
// 0 on the transparent colour and 255 elsewhere, else none (empty with `needed` false). False when
// memory is refused.
bool TrueColourAlpha(const TFrame& frame, const TFrame* alpha, int32_t transparent,
                     std::vector<uint8_t>& plane, bool& needed);

} // namespace quillet
