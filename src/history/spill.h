// Small helpers shared by the spilling operations (internal to the history library).
#pragma once

#include "history/undo_subject.h"
#include "model/rectangle.h"

#include <cstdint>
#include <vector>

namespace quillet {

class TBooleanMap;
class TFileReader;
class TFileWriter;
class TFrame;

namespace spill {

// Frame n of a layer (0 = the spare frame); null when the layer or the frame does not exist.
TFrame* LayerFrame(IUndoSubject& project, int layer, int n);
// True when rect covers pixels and lies wholly inside the frame.
bool Fits(const TFrame& frame, const TRectangle& rect);
TRectangle WholeFrame(const TFrame& frame);
// rect clipped to the frame (empty marker when nothing is left).
TRectangle ClipToFrame(const TFrame& frame, const TRectangle& rect);

// Rows of rect, flushed as one record. rect must fit the frame.
bool WriteRect(TFileWriter& writer, const TFrame& frame, const TRectangle& rect);
// The rows of a rect as written by WriteRect, into `bytes` (memory asked of the budget first).
bool ReadRect(TFileReader& reader, const TRectangle& rect, std::vector<uint8_t>& bytes);
// Writes rows read by ReadRect back; nothing when rect no longer fits the frame.
void PutRect(TFrame* frame, const TRectangle& rect, const std::vector<uint8_t>& bytes);

// Mask rows as one byte per pixel, rect inside the map.
bool WriteMaskRect(TFileWriter& writer, const TBooleanMap& map, const TRectangle& rect);
void PutMaskRect(TBooleanMap& map, const TRectangle& rect, const std::vector<uint8_t>& bytes);

// Show the stream's last error in an error box; return false.
bool Fail(const TFileWriter& writer);
bool Fail(const TFileReader& reader);
// The out-of-memory box; returns false.
bool FailMemory();

} // namespace spill
} // namespace quillet
