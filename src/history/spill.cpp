/*
 * Helpers that spilling operations share. They look up layer frames with bounds checks, test and
 * clip rectangles, and copy a rectangle's bytes row by row to and from spill streams. The Fail
 * helpers show the stream's last error and return false, so callers can end with `return
 * Fail(...)` or `ok || Fail(...)`.
 */
#include "history/spill.h"

#include "base/services.h"
#include "base/texts.h"
#include "model/animation.h"
#include "model/boolean_map.h"
#include "model/frame.h"
#include "storage/streams.h"

#include <cstring>

namespace quillet::spill {

namespace {

// Issues one prefetch hint per 64 bytes across the row; it changes no data.
void PrefetchRow(const uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; x += 64)
        __builtin_prefetch(row + x);
}

} // namespace

TFrame* LayerFrame(IUndoSubject& project, int layer, int n) {
    TAnimation* animation = project.Animation(layer);
    if (!animation) return nullptr;
    // Valid frames run 0..Count() inclusive, 0 being the spare frame.
    if (n < 0 || n > animation->Count()) return nullptr;
    return animation->Frame(n);
}

bool Fits(const TFrame& frame, const TRectangle& rect) {
    // The sums are widened to 64 bits so a large left plus a large width cannot overflow int32 and
    // pass the test.
    return HasArea(rect) && rect.left >= 0 && rect.top >= 0 && int64_t(rect.left) + rect.width <= frame.Width() &&
           int64_t(rect.top) + rect.height <= frame.Height();
}

TRectangle WholeFrame(const TFrame& frame) { return MakeRect(0, 0, frame.Width(), frame.Height()); }

TRectangle ClipToFrame(const TFrame& frame, const TRectangle& rect) {
    // Both an empty input and an intersection with no area give the kEmptyRectangle marker.
    if (!HasArea(rect)) return kEmptyRectangle;
    TRectangle clipped = Intersect(rect, WholeFrame(frame));
    return HasArea(clipped) ? clipped : kEmptyRectangle;
}

bool WriteRect(TFileWriter& writer, const TFrame& frame, const TRectangle& rect) {
    // Each row is written as rect.width bytes with no separator, which is the layout ReadRect and
    // PutRect expect.
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        // Rows a whole stride apart each start a new memory stream; the next one is asked for early.
        if (y + 1 < rect.top + rect.height) PrefetchRow(frame.Row(y + 1) + rect.left, rect.width);
        if (!writer.Write(frame.Row(y) + rect.left, rect.width)) return Fail(writer);
    }
    // Flush makes the rows one record; a failed flush shows its error and yields false.
    return writer.Flush() || Fail(writer);
}

bool ReadRect(TFileReader& reader, const TRectangle& rect, std::vector<uint8_t>& bytes) {
    // The byte count is taken in 64 bits and asked of the memory budget before the vector grows.
    const int64_t size = int64_t(rect.width) * rect.height;
    if (!MayAllocate(uint64_t(size))) return FailMemory();
    bytes.resize(size_t(size));
    return reader.Read(bytes.data(), size) || Fail(reader);
}

void PutRect(TFrame* frame, const TRectangle& rect, const std::vector<uint8_t>& bytes) {
    // Does nothing when the frame is null, the rect no longer fits, or bytes is shorter than
    // width*height.
    if (!frame || !Fits(*frame, rect) || bytes.size() < size_t(int64_t(rect.width) * rect.height)) return;
    const uint8_t* source = bytes.data();
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y, source += rect.width)
        std::memcpy(frame->Row(y) + rect.left, source, size_t(rect.width));
}

bool WriteMaskRect(TFileWriter& writer, const TBooleanMap& map, const TRectangle& rect) {
    // One row buffer is reused. ReadLine fills it with one byte per pixel, and the same layout is
    // written.
    std::vector<uint8_t> row(size_t(rect.width));
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        map.ReadLine(rect.left, y, rect.width, row.data());
        if (!writer.Write(row.data(), rect.width)) return Fail(writer);
    }
    return writer.Flush() || Fail(writer);
}

// No bounds check is made: rect must lie inside the map and bytes must hold width*height.
void PutMaskRect(TBooleanMap& map, const TRectangle& rect, const std::vector<uint8_t>& bytes) {
    const uint8_t* source = bytes.data();
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y, source += rect.width)
        map.WriteLine(rect.left, y, rect.width, source);
}

// Always returns false, so it can stand at the end of an `||` chain.
bool Fail(const TFileWriter& writer) {
    std::string text;
    writer.GetLastError(text);
    ShowError(text);
    return false;
}

bool Fail(const TFileReader& reader) {
    std::string text;
    reader.GetLastError(text);
    ShowError(text);
    return false;
}

bool FailMemory() {
    ShowError(Text("STRING_CONST.0016"));
    return false;
}

} // namespace quillet::spill
