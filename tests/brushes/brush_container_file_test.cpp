// Brush container files: exact bytes of small containers, round trips of every slot kind, payloads
// judged by pngcheck and ffprobe, hostile files, and the save that must leave the old file intact.
#include "brushes/brush_container_file.h"

#include "drawing/brush_container.h"
#include "drawing/drawing_fixtures.h"
#include "formats/png_codec.h"
#include "formats/temp_folder.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FakeServices;
using testing::FrameText;
using testing::SetBrushPixels;
using testing::TempFolder;

// Writes the low width bytes of v, least significant first: Le(11, 4) gives 11, 0, 0, 0.
Bytes Le(uint32_t v, int width) {
    Bytes out;
    for (int i = 0; i < width; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Builds a chunk as the files lay it out: four name bytes, then a 4-byte little-endian length that
// counts those 8 header bytes as well as the data. Chunk("XTRA", {1, 2, 3}) is 11 bytes with
// length 11, so adding a chunk's length to its start reaches the next chunk.
Bytes Chunk(const std::string& name, const Bytes& data) {
    Bytes out(name.begin(), name.end());
    Bytes len = Le(uint32_t(data.size() + 8), 4);
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The exact encoding of an empty container, as EmptyContainerIsTwelveBytes asserts. Every other
// encoded file starts with it, and the tests slice encoded files at byte 12 to get what follows.
const Bytes kEmpty = {0x42, 0x52, 0x43, 0x4E, 0x0C, 0, 0, 0, 0, 0, 0, 1};

// Prints a slot's size, kind, transparent colour, current frame and each frame, plus the alpha
// frames when the slot has alpha. Two slots print the same text only when all of these agree.
std::string SlotText(const TBrushSlot& slot) {
    std::string text = std::to_string(slot.Width()) + "x" + std::to_string(slot.Height()) + " k" +
                       std::to_string(slot.kind) + " t" + std::to_string(slot.transparentColor) + " c" +
                       std::to_string(slot.currentFrame);
    for (size_t f = 0; f < slot.frames.size(); ++f) {
        text += " [" + FrameText(*slot.frames[f]) + "]";
        if (slot.HasAlpha()) text += " a[" + FrameText(*slot.alpha[f]) + "]";
    }
    return text;
}

// The four slot kinds: single frame with and without alpha, animated with and without alpha.
void Fill(TBrushContainer& container) {
    TZBrush brush;
    SetBrushPixels(brush, {{1, 2, 3}, {4, 0, 6}}, {}, 7, kBrushSingleColour, 1);
    container.StoreBrush(0, brush);
    SetBrushPixels(brush, {{9, 8}}, {{255, 0}}, 0, kBrushMultiColour, 1);
    container.StoreBrush(17, brush);
    SetBrushPixels(brush, {{1, 2}, {3, 4}, {5, 6}}, {}, 2, kBrushMultiColour, 3);
    // A current frame other than 1, so the round trip shows that the frame number is kept.
    brush.SetCurrentFrame(3);
    container.StoreBrush(128, brush);
    SetBrushPixels(brush, {{1, 0, 1, 0}}, {{10, 20, 30, 40}}, 0, kBrushRectangle, 2);
    brush.SetCurrentFrame(2);
    container.StoreBrush(255, brush);
    // The restore slot gets a brush too, and the round trip checks that it is left out of the
    // file.
    container.StoreBrush(TBrushContainer::kRestoreSlot, brush);
}

TEST(BrushContainerFile, EmptyContainerIsTwelveBytes) {
    FakeServices services;
    TBrushContainer container;
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(EncodeBrushContainer(container, bytes, error)) << error;
    EXPECT_EQ(bytes, kEmpty);
}

TEST(BrushContainerFile, SingleBrushIsBrcnThenBcimWithPngPayload) {
    FakeServices services;
    TBrushContainer container;
    TZBrush brush;
    SetBrushPixels(brush, {{1, 2, 3}, {4, 0, 6}}, {}, 7, kBrushSingleColour, 1);
    container.StoreBrush(5, brush);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(EncodeBrushContainer(container, bytes, error)) << error;

    IndexedImage image;
    image.width = 3;
    image.height = 2;
    image.pixels = {1, 2, 3, 4, 0, 6};
    image.palette = testing::GreyEntries();
    Bytes png;
    ASSERT_EQ(EncodePngIndexed(image, 8, -1, png), "");
    // The chunk data is a 5-byte brush header that begins with the slot number and the width,
    // followed by a PNG encoded like the brush's pixels with a grey palette.
    EXPECT_EQ(bytes, Cat({kEmpty, Chunk("BCIM", Cat({Bytes{5, 3, 0, kBrushSingleColour, 7}, png}))}));
}

TEST(BrushContainerFile, EverySlotKindSurvivesARoundTrip) {
    FakeServices services;
    TBrushContainer container;
    Fill(container);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(EncodeBrushContainer(container, bytes, error)) << error;
    TBrushContainer back;
    back.SetFileName("kept.brc");
    // Decoding fills slots from bytes without renaming the container; the name argument appears in
    // error messages, as the [f] in the hostile cases shows.
    ASSERT_TRUE(DecodeBrushContainer(back, bytes, "member", error)) << error;
    for (int slot : {0, 17, 128, 255}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(SlotText(back.Slot(slot)), SlotText(container.Slot(slot)));
    }
    // Slots the file does not mention come back empty.
    EXPECT_TRUE(back.Slot(1).Empty());
    EXPECT_TRUE(back.Slot(TBrushContainer::kRestoreSlot).Empty()) << "internal slots are never written";
    EXPECT_FALSE(back.Modified());
    EXPECT_EQ(back.FileName(), "kept.brc") << "the byte form never names the container's file";
    Bytes again;
    ASSERT_TRUE(EncodeBrushContainer(back, again, error));
    // Re-encoding the decoded container yields the same bytes, so decoding loses nothing the
    // encoder writes.
    EXPECT_EQ(again, bytes);
}

// Every PNG payload passes pngcheck and every FLC payload is read by ffprobe.
TEST(BrushContainerFile, PayloadsAreFilesOtherProgramsRead) {
    FakeServices services;
    // Skipped where either tool is not installed.
    if (!testing::HaveTool("/usr/bin/pngcheck") || !testing::HaveTool("/usr/bin/ffprobe")) GTEST_SKIP();
    TBrushContainer container;
    Fill(container);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(EncodeBrushContainer(container, bytes, error));
    TempFolder dir;
    int pngs = 0, flcs = 0;
    // Walks every chunk from offset 0; the leading container chunk matches none of the payload
    // names and is stepped over by its own length.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const std::string name(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        const uint32_t length = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t(bytes[at + 7]) << 24;
        // Image and animation chunks carry a brush header of 5 and 9 bytes before the payload; the
        // alpha chunks hold the payload alone.
        const size_t skip = name == "BCIM" ? 5 : name == "BCA2" ? 9 : 0;
        const Bytes payload(bytes.begin() + long(at + 8 + skip), bytes.begin() + long(at + length));
        if (name == "BCIM" || name == "BCIA") {
            const std::string path = dir / ("p" + std::to_string(pngs++) + ".png");
            testing::StoreBytes(path, payload);
            EXPECT_TRUE(testing::Run("pngcheck -q " + path + " > /dev/null")) << name;
        } else if (name == "BCA2" || name == "BCAA") {
            const std::string path = dir / ("a" + std::to_string(flcs++) + ".flc");
            testing::StoreBytes(path, payload);
            EXPECT_TRUE(testing::Run("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " +
                                     path + " > /dev/null"))
                << name;
        }
        at += length;
    }
    // Fill stores two single-frame and two animated slots, one of each with alpha, which gives
    // three PNG payloads and three FLC payloads.
    EXPECT_EQ(pngs, 3);
    EXPECT_EQ(flcs, 3);
}

TEST(BrushContainerFile, OldAnimatedChunkLoadsWithCurrentFrameOne) {
    FakeServices services;
    TBrushContainer container;
    Fill(container);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(EncodeBrushContainer(container, bytes, error));
    // Rewrite slot 128's "BCA2" chunk as "BCAN": 7-byte header, no current frame.
    Bytes old = kEmpty;
    for (size_t at = kEmpty.size(); at < bytes.size();) {
        const std::string name(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        const uint32_t length = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16;
        // Only slot 128's animated chunk is copied, so the other slots are absent from the rebuilt
        // file and load empty.
        if (name == "BCA2" && bytes[at + 8] == 128) {
            Bytes data(bytes.begin() + long(at + 8), bytes.begin() + long(at + length));
            // Data bytes 7 and 8 are the current-frame field of the 9-byte header; removing them
            // leaves the older 7-byte form.
            data.erase(data.begin() + 7, data.begin() + 9);
            const Bytes chunk = Chunk("BCAN", data);
            old.insert(old.end(), chunk.begin(), chunk.end());
        }
        at += length;
    }
    TBrushContainer back;
    ASSERT_TRUE(DecodeBrushContainer(back, old, "old", error)) << error;
    EXPECT_EQ(back.Slot(128).FrameCount(), 3);
    // With no stored current frame, loading picks frame 1.
    EXPECT_EQ(back.Slot(128).currentFrame, 1);
    EXPECT_TRUE(back.Slot(0).Empty());
}

// Hostile files: each is refused with a message; none reads outside its bytes (ASan) or stalls.
TEST(BrushContainerFile, HostileFilesAreRefused) {
    FakeServices services;
    TBrushContainer container;
    TZBrush brush;
    SetBrushPixels(brush, {{1, 2, 3}}, {}, 0, kBrushMultiColour, 1);
    container.StoreBrush(3, brush);
    Bytes good;
    std::string error;
    ASSERT_TRUE(EncodeBrushContainer(container, good, error));
    // The single chunk after the 12-byte container header, with its own 8-byte chunk header.
    const Bytes bcim(good.begin() + 12, good.end());
    Bytes wrongWidth = bcim;
    wrongWidth[9] = 4; // the header says 4 wide, the PNG is 3 wide
    // Drops the chunk header and the last 10 bytes, then rewraps them with a correct length, so
    // only the PNG inside is short.
    Bytes cutPng = Chunk("BCIM", Bytes(bcim.begin() + 8, bcim.end() - 10));
    // A brush header followed by text instead of a PNG.
    Bytes notPng = Chunk("BCIM", {1, 3, 0, 3, 0, 'n', 'o', 't', ' ', 'p', 'n', 'g'});
    Bytes badLength = bcim;
    // Raising the low length byte makes the chunk claim more bytes than the file holds.
    badLength[4] = 0xFF; // past the end of the file
    // Three data bytes, fewer than the 9-byte animated brush header.
    Bytes shortHeader = Chunk("BCA2", {1, 3, 0});

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"no BRCN first", Cat({Chunk("BRCX", {0, 0, 0, 1})}), "Invalid File Brush Container File. [f]"},
        {"BRCN shorter than its data", Chunk("BRCN", {0, 0}), "Invalid File Brush Container File. [f]"},
        {"empty file", Bytes{}, "Invalid File Brush Container File. [f]"},
        {"header width disagrees with the PNG", Cat({kEmpty, wrongWidth}),
         "A Brush within the Brush Container File is damaged. [f]"},
        {"PNG cut short", Cat({kEmpty, cutPng}), "A Brush within the Brush Container File is damaged. [f]"},
        {"payload is no PNG", Cat({kEmpty, notPng}), "A Brush within the Brush Container File is damaged. [f]"},
        {"chunk length past the end", Cat({kEmpty, badLength}),
         "The File is damaged: a chunk length does not fit. (BCIM) [f]"},
        {"brush header longer than the chunk", Cat({kEmpty, shortHeader}),
         "The File is damaged: a chunk length does not fit. (BCA2) [f]"},
        {"trailing garbage shorter than a header", Cat({kEmpty, Bytes{1, 2, 3}}), "Could not read File. (f)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBrushContainer target;
        // Slot 9 holds a brush before decoding, to show which failures leave existing slots alone.
        target.StoreBrush(9, brush);
        std::string message;
        EXPECT_FALSE(DecodeBrushContainer(target, c.bytes, "f", message));
        EXPECT_EQ(message, c.message);
        // For the cases whose container header is bad, slot 9 must keep its brush; the other cases
        // make no claim about it.
        if (std::string(c.what).rfind("BRCN", 0) == 0 || std::string(c.what) == "no BRCN first") {
            EXPECT_FALSE(target.Slot(9).Empty()) << "a file that is no container changes no slot";
        }
        // No case may leave a brush from the damaged slot-3 chunk behind.
        EXPECT_TRUE(target.Slot(3).Empty());
    }
}

TEST(BrushContainerFile, UnknownChunksAreSkipped) {
    FakeServices services;
    TBrushContainer container;
    TZBrush brush;
    SetBrushPixels(brush, {{1, 2}}, {}, 0, kBrushMultiColour, 1);
    container.StoreBrush(3, brush);
    Bytes good;
    std::string error;
    ASSERT_TRUE(EncodeBrushContainer(container, good, error));
    // Unknown chunks before and after the brush chunk, one of them with no data, are stepped over
    // by their lengths.
    Bytes mixed = Cat({kEmpty, Chunk("XTRA", {1, 2, 3}), Bytes(good.begin() + 12, good.end()), Chunk("TAIL", {})});
    TBrushContainer back;
    ASSERT_TRUE(DecodeBrushContainer(back, mixed, "f", error)) << error;
    EXPECT_EQ(back.Slot(3).Width(), 2);
}

TEST(BrushContainerFile, SaveAndLoadNameTheFileAndAFailedSaveKeepsTheOldOne) {
    FakeServices services;
    TempFolder dir;
    TBrushContainer container;
    Fill(container);
    std::string error;
    const std::string path = dir / "set.brc";
    ASSERT_TRUE(SaveBrushContainer(container, path, error)) << error;
    // A successful save names the file and clears the modified flag.
    EXPECT_EQ(container.FileName(), path);
    EXPECT_FALSE(container.Modified());
    const Bytes saved = testing::LoadBytes(path);

    TBrushContainer back;
    ASSERT_TRUE(LoadBrushContainer(back, path, error)) << error;
    EXPECT_EQ(back.FileName(), path);
    EXPECT_EQ(SlotText(back.Slot(255)), SlotText(container.Slot(255)));

    // A save refused half-way (no memory for the payloads) leaves the old file byte for byte.
    TZBrush big;
    // A 300 by 300 brush needs far more than the 1000 bytes allowed below, so the save fails; the
    // old file must still hold the saved bytes and the container stays modified.
    big.SetBrushSize(300, 300, 1);
    container.StoreBrush(40, big);
    services.memory.freeBytes = 1000;
    EXPECT_FALSE(SaveBrushContainer(container, path, error));
    // The memory budget is restored before the checks, so the later steps are not refused.
    services.memory.freeBytes = uint64_t(1) << 30;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testing::LoadBytes(path), saved);
    EXPECT_TRUE(container.Modified());

    // A failed save to a missing folder leaves the container's file name as it was.
    EXPECT_FALSE(SaveBrushContainer(container, dir / "no-folder/other.brc", error));
    EXPECT_EQ(container.FileName(), path);

    EXPECT_FALSE(LoadBrushContainer(back, dir / "missing.brc", error));
    EXPECT_EQ(error, "The File could not be opened. (" + dir / "missing.brc" + ")");
}

} // namespace
} // namespace quillet

namespace quillet {
namespace {

// The fuzz target's seeds reach the payload decoders only if they load.
TEST(BrushContainerFile, FuzzSeedsLoad) {
    FakeServices services;
    // Each seed in the fuzz corpus under the source tree must load without error.
    for (const char* seed : {"empty.brc", "image.brc", "anim.brc"}) {
        SCOPED_TRACE(seed);
        TBrushContainer container;
        std::string error;
        EXPECT_TRUE(LoadBrushContainer(container, std::string(QUILLET_SOURCE_DIR) + "/fuzz/corpus/brush_container/" + seed,
                                       error))
            << error;
    }
}

} // namespace
} // namespace quillet
