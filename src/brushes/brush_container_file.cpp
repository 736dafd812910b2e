/*
 * Converts a brush container to and from a chunk file and loads and saves it. The file starts with
 * a BRCN chunk. Each non-empty slot then gets a header chunk with a PNG (one frame) or FLC
 * (several frames) payload, optionally followed by a matching alpha chunk. Loading walks the
 * chunks with a one-header look-ahead and skips unknown names. It checks the decoded images before
 * a slot is allocated and shows progress through services(). Save and load mark the container
 * unmodified only after success.
 */
#include "brushes/brush_container_file.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/brush_container.h"
#include "formats/accessor.h"
#include "formats/file.h"
#include "formats/flc_codec.h"
#include "formats/png_codec.h"
#include "model/frame.h"
#include "storage/chunk_file.h"

#include <algorithm>

namespace quillet {
namespace {

// Written as the data of the leading BRCN chunk.
constexpr uint8_t kIdentification[4] = {0, 0, 0, 1};

// Appends the name in brackets; an empty name leaves the text alone.
std::string Named(const std::string& text, const std::string& name) {
    return name.empty() ? text : text + " [" + name + "]";
}

std::string LoadError(const std::string& name) {
    return Named(Text("STRING_CONST.brushContainer.error.fileLoad"), name);
}

std::string PayloadError(const std::string& name) {
    return Named(Text("STRING_CONST.brushContainer.error.payload"), name);
}

std::string MemoryError() {
    return Text("STRING_CONST.brushContainer.error.noMemory");
}

// Stops at the first frame that cannot be converted and reports that as failure.
bool FramesToImages(const std::vector<std::unique_ptr<TFrame>>& frames, std::vector<IndexedImage>& images) {
    images.clear();
    images.resize(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        if (!FrameToImage(*frames[i], images[i])) return false;
    return true;
}

// The payload the PNG accessor (one frame) or the FLC accessor (more) writes for the frames.
std::string EncodeFrames(const std::vector<std::unique_ptr<TFrame>>& frames, std::vector<uint8_t>& bytes) {
    std::vector<IndexedImage> images;
    if (!FramesToImages(frames, images)) return MemoryError();
    // One frame is written as PNG; several are written as FLC with every frame delay 0.
    if (images.size() == 1) return EncodePngIndexed(images.front(), 8, -1, bytes);
    return EncodeFlc(images, std::vector<uint16_t>(images.size(), 0), bytes);
}

// Layout: slot index, width low and high byte, kind, transparent colour (5 bytes, BCIM). Animated
// slots add the frame count and current frame as 16-bit little-endian values (9 bytes, BCA2).
// Example: width 300 is stored as 0x2C, 0x01.
void PutHeader(std::vector<uint8_t>& header, const TBrushSlot& slot, int index) {
    const int32_t width = slot.Width();
    header = {uint8_t(index), uint8_t(width), uint8_t(width >> 8), slot.kind, slot.transparentColor};
    if (slot.FrameCount() > 1) {
        const int count = slot.FrameCount(), current = slot.currentFrame;
        header.insert(header.end(), {uint8_t(count), uint8_t(count >> 8), uint8_t(current), uint8_t(current >> 8)});
    }
}

// The lead bytes become the chunk's data part and the body its memory part. error gets the status
// as text.
bool AddMemoryChunk(TChunkFileCreator& file, const char* name, const std::vector<uint8_t>& lead,
                    const std::vector<uint8_t>& body, std::string& error) {
    TMemoryBasedChunkCreator source;
    source.SetData(lead.data(), int32_t(lead.size()));
    source.SetMemory(body.data(), int64_t(body.size()));
    TChunkFileError status;
    file.AddChunk(name, source, status);
    error = ChunkFileErrorToText(status);
    return status.Ok();
}

// Decoded pictures of one payload: a single PNG or the frames of an FLC.
bool DecodeFrames(std::vector<uint8_t> bytes, bool animated, std::vector<IndexedImage>& images) {
    images.clear();
    if (!animated) {
        PngPicture picture;
        if (!DecodePng(bytes.data(), bytes.size(), picture).empty() || !picture.indexed) return false;
        images.push_back(std::move(picture.image));
        return true;
    }
    std::vector<uint16_t> delays;
    return DecodeFlc(std::move(bytes), images, delays).empty() && !images.empty();
}

// Also checks that each pixel buffer holds exactly width × height bytes, computed in 64 bits.
// Callers pass only non-empty vectors, which DecodeFrames guarantees on success.
bool SameSize(const std::vector<IndexedImage>& images) {
    for (const IndexedImage& image : images)
        if (image.width != images.front().width || image.height != images.front().height ||
            image.pixels.size() != uint64_t(image.width) * uint64_t(image.height))
            return false;
    return true;
}

// Holds the reader, the target, the name for error texts and the current chunk header. Fail
// records the first error and returns false.
struct Loader {
    TChunkFileReader& file;
    TBrushContainer& container;
    const std::string& name;
    TFileBasedChunkReader chunk;
    std::string error;

    bool Fail(std::string text) {
        error = std::move(text);
        return false;
    }
    // The name is not added again when the status detail already is that name.
    bool ChunkFail(const TChunkFileError& status) {
        const std::string text = ChunkFileErrorToText(status);
        return Fail(status.detail == name ? text : Named(text, name));
    }

    // Reads the next header; a failure at the very end is no error, as a look-ahead may run there.
    bool Next(TChunkFileError& status) {
        if (file.GetPosition() >= file.GetSize()) {
            status = {};
            return false;
        }
        chunk.ReadHeader(file, status);
        return status.Ok();
    }

    // The container is cleared only after the BRCN check passes, so a non-brush file leaves its
    // contents untouched.
    bool Run() {
        TChunkFileError status;
        chunk.ReadHeader(file, status);
        uint8_t identification[4];
        if (status.Ok()) chunk.ReadData(identification, 4, status, 4);
        if (!status.Ok() || chunk.Name() != "BRCN") return Fail(LoadError(name));
        chunk.SkipRest(status);
        if (!status.Ok()) return ChunkFail(status);
        container.ClearAll();
        bool pending = Next(status);
        if (!status.Ok()) return ChunkFail(status);
        while (pending) {
            // The +1 avoids division by zero, and the clamp to 1..100 keeps the gauge shown, since
            // 0 hides it. Example: position 500 of size 999 gives 500·100/1000 = 50.
            services().progress->SetPercent(
                std::clamp(int(file.GetPosition() * 100 / (file.GetSize() + 1)), 1, 100));
            const std::string kind = chunk.Name();
            if (kind == "BCIM" || kind == "BCA2" || kind == "BCAN") {
                if (!LoadBrush(kind, pending)) return false;
            } else {
                // Chunks with other names are skipped whole.
                chunk.SkipRest(status);
                if (!status.Ok()) return ChunkFail(status);
                pending = Next(status);
                if (!status.Ok()) return ChunkFail(status);
            }
        }
        return true;
    }

    // One brush chunk and its alpha chunk; leaves the next header read (or `pending` false at the end).
    bool LoadBrush(const std::string& kind, bool& pending) {
        const bool animated = kind != "BCIM";
        const int headerSize = kind == "BCIM" ? 5 : kind == "BCA2" ? 9 : 7;
        uint8_t header[9] = {};
        TChunkFileError status;
        chunk.ReadData(header, sizeof header, status, headerSize);
        if (!status.Ok()) return ChunkFail(status);
        const int slot = header[0];
        // The width is stored little-endian in two bytes.
        const int32_t width = header[1] | header[2] << 8;
        const int current = kind == "BCA2" ? header[7] | header[8] << 8 : 1;
        std::vector<uint8_t> payload, alphaPayload;
        chunk.ExtractToBytes(payload, status);
        if (!status.Ok()) return ChunkFail(status);
        bool withAlpha = false;
        pending = Next(status);
        if (!status.Ok()) return ChunkFail(status);
        // An alpha chunk counts only when it comes directly after its brush chunk and has the
        // matching name. Otherwise the header just read belongs to the next chunk.
        if (pending && chunk.Name() == (animated ? "BCAA" : "BCIA")) {
            withAlpha = true;
            chunk.ExtractToBytes(alphaPayload, status);
            if (!status.Ok()) return ChunkFail(status);
            pending = Next(status);
            if (!status.Ok()) return ChunkFail(status);
        }

        std::vector<IndexedImage> images, alphaImages;
        // The width must match the header, while the height comes from the decoded image.
        if (!DecodeFrames(std::move(payload), animated, images) || !SameSize(images) ||
            images.front().width != width) {
            // The failing slot is cleared; slots loaded before it stay in the container.
            container.ClearSlot(slot);
            return Fail(PayloadError(name));
        }
        if (withAlpha && (!DecodeFrames(std::move(alphaPayload), animated, alphaImages) ||
                          alphaImages.size() != images.size() || !SameSize(alphaImages) ||
                          alphaImages.front().width != width || alphaImages.front().height != images.front().height)) {
            container.ClearSlot(slot);
            return Fail(PayloadError(name));
        }
        const int count = int(images.size());
        // A refused allocation is reported as lack of memory.
        if (!container.AllocateSlot(slot, width, images.front().height, withAlpha, count)) {
            container.ClearSlot(slot);
            return Fail(MemoryError());
        }
        TBrushSlot& target = container.Slot(slot);
        for (int i = 0; i < count; ++i) {
            CopyClipped(images[size_t(i)], *target.frames[size_t(i)]);
            if (withAlpha) CopyClipped(alphaImages[size_t(i)], *target.alpha[size_t(i)]);
        }
        target.kind = header[3];
        target.transparentColor = header[4];
        // Frames are numbered from 1, and an out-of-range value falls back to 1. Example: a stored
        // 0 becomes 1.
        target.currentFrame = current >= 1 && current <= count ? current : 1;
        // Listeners hear of each slot as soon as it is complete.
        container.changed.Emit(slot);
        return true;
    }
};

// The gauge is reset to 0, which hides it, whether or not loading succeeded.
bool ReadInto(TChunkFileReader& file, TBrushContainer& container, const std::string& name, std::string& error) {
    Loader loader{file, container, name, {}, {}};
    const bool ok = loader.Run();
    services().progress->SetPercent(0);
    error = loader.error;
    return ok;
}

} // namespace

// Chunks are written in the order the loader expects: BRCN, then each non-empty user slot's brush
// chunk, each followed by its alpha chunk when the slot has alpha.
bool EncodeBrushContainer(const TBrushContainer& container, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    TChunkFileCreator file;
    TChunkFileError status;
    file.OpenMemory(status);
    std::vector<uint8_t> none;
    const std::vector<uint8_t> identification(std::begin(kIdentification), std::end(kIdentification));
    if (!AddMemoryChunk(file, "BRCN", identification, none, error)) return false;
    for (int i = 0; i < TBrushContainer::kUserSlots; ++i) {
        const TBrushSlot& slot = container.Slot(i);
        if (slot.Empty()) continue;
        const bool animated = slot.FrameCount() > 1;
        std::vector<uint8_t> header, payload;
        PutHeader(header, slot, i);
        error = EncodeFrames(slot.frames, payload);
        if (!error.empty()) return false;
        if (!AddMemoryChunk(file, animated ? "BCA2" : "BCIM", header, payload, error)) return false;
        if (slot.HasAlpha()) {
            error = EncodeFrames(slot.alpha, payload);
            if (!error.empty()) return false;
            if (!AddMemoryChunk(file, animated ? "BCAA" : "BCIA", none, payload, error)) return false;
        }
        // The gauge stays at 1 or above while work remains, since 0 hides it.
        services().progress->SetPercent(std::max(1, i * 100 / 256));
    }
    services().progress->SetPercent(0);
    file.Close(status);
    bytes = file.TakeBytes();
    return true;
}

// name appears only in error texts.
bool DecodeBrushContainer(TBrushContainer& container, std::span<const uint8_t> bytes, const std::string& name,
                          std::string& error) {
    TChunkFileReader file;
    file.OpenMemory(bytes, name);
    if (!ReadInto(file, container, name, error)) return false;
    container.SetModified(false);
    return true;
}

// Encoding errors get the path appended. File name and modified flag change only after the whole
// file is written.
bool SaveBrushContainer(TBrushContainer& container, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!EncodeBrushContainer(container, bytes, error)) {
        error = Named(error, path);
        return false;
    }
    if (!SaveWholeFile(path, bytes, error)) return false;
    container.SetFileName(path);
    container.SetModified(false);
    return true;
}

// When reading fails partway, the container keeps whatever was cleared or loaded by then, and its
// file name and modified flag are left as they were.
bool LoadBrushContainer(TBrushContainer& container, const std::string& path, std::string& error) {
    TChunkFileReader file;
    TChunkFileError status;
    file.Open(path, status);
    if (!status.Ok()) {
        error = ChunkFileErrorToText(status);
        return false;
    }
    if (!ReadInto(file, container, path, error)) return false;
    container.SetFileName(path);
    container.SetModified(false);
    return true;
}

} // namespace quillet
