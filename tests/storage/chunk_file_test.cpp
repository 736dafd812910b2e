// The chunk file layer: byte layout of what the writer produces, the sources, the status texts, and a
// table of hostile chunk files the reader must refuse without reading outside its bytes.
#include "storage/chunk_file.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillet {
namespace {

using Bytes = std::vector<uint8_t>;

// Owns a fresh temporary directory for one test and removes it, with everything in it, when the
// object goes out of scope.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillet-chunk-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of
        // pattern is passed rather than a copy.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }

private:
    std::string path_;
};

Bytes Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Store(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian, low byte first: 13 gives {13,0,0,0} and -8 gives {0xF8,0xFF,0xFF,0xFF}.
Bytes Le32(int32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Writes the length exactly as given instead of deriving it from data, so tests can forge lengths
// that disagree with the bytes that follow. A consistent chunk has length 8 + data size, counting
// its own 4-byte name and 4-byte length.
Bytes Chunk(const std::string& name, int32_t length, const Bytes& data) {
    Bytes out(name.begin(), name.end());
    Bytes len = Le32(length);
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

// NONE holds only its 8-byte header, so DATA starts at 8 and has length 8 + 3 lead bytes + 2 body
// bytes = 13, leaving the position at 8 + 13 = 21. The lead data set by SetData is written before
// the memory set by SetMemory.
TEST(ChunkFileWriter, ChunksCountTheirHeaderAndFollowEachOther) {
    testing::FakeServices services;
    TChunkFileCreator file;
    TChunkFileError error;
    file.OpenMemory(error);
    ASSERT_TRUE(error.Ok());

    TChunkCreator empty;
    file.AddChunk("NONE", empty, error);
    ASSERT_TRUE(error.Ok());
    EXPECT_EQ(empty.GetStartPosition(), 0);
    EXPECT_EQ(empty.GetChunkLength(), 8);

    const Bytes lead = {1, 2, 3};
    const Bytes body = {4, 5};
    TMemoryBasedChunkCreator both;
    both.SetData(lead.data(), 3);
    both.SetMemory(body.data(), 2);
    file.AddChunk("DATA", both, error);
    ASSERT_TRUE(error.Ok());
    EXPECT_EQ(both.GetStartPosition(), 8);
    EXPECT_EQ(file.GetPosition(), 21);
    file.Close(error);
    EXPECT_EQ(file.TakeBytes(), Cat({Chunk("NONE", 8, {}), Chunk("DATA", 13, {1, 2, 3, 4, 5})}));
}

TEST(ChunkFileWriter, DataLargerThanTheTransferBufferKeepsItsOrder) {
    testing::FakeServices services;
    // Two full transfer buffers plus 17 bytes force two full copy passes and a short third one.
    // Bytes differ by position, so passes written out of order would not match.
    Bytes body(kChunkTransferSize * 2 + 17);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i * 7 + i / 251);
    TChunkFileCreator file;
    TChunkFileError error;
    file.OpenMemory(error);
    TMemoryBasedChunkCreator source;
    source.SetMemory(body.data(), int64_t(body.size()));
    file.AddChunk("BIG!", source, error);
    ASSERT_TRUE(error.Ok());
    EXPECT_EQ(file.TakeBytes(), Chunk("BIG!", int32_t(body.size() + 8), body));
}

TEST(ChunkFileWriter, FileSourceDeliversTheFileAfterItsLeadingData) {
    testing::FakeServices services;
    Scratch dir;
    Store(dir / "payload", {9, 8, 7});
    TChunkFileCreator file;
    TChunkFileError error;
    file.Open(dir / "out.chk", error);
    ASSERT_TRUE(error.Ok());
    const uint8_t lead[2] = {0xAA, 0xBB};
    TFileBasedChunkCreator source;
    source.SetData(lead, 2);
    source.SetFileName(dir / "payload");
    file.AddChunk("FILE", source, error);
    ASSERT_TRUE(error.Ok());
    file.Close(error);
    // Header 8, lead 2 and file 3 give the length 13, with the file's bytes after the lead bytes.
    EXPECT_EQ(Load(dir / "out.chk"), Chunk("FILE", 13, {0xAA, 0xBB, 9, 8, 7}));
}

TEST(ChunkFileWriter, MissingSourceFileLeavesTheLengthFieldZero) {
    testing::FakeServices services;
    Scratch dir;
    TChunkFileCreator file;
    TChunkFileError error;
    file.OpenMemory(error);
    const uint8_t lead[1] = {5};
    TFileBasedChunkCreator source;
    source.SetData(lead, 1);
    source.SetFileName(dir / "missing");
    file.AddChunk("MISS", source, error);
    EXPECT_EQ(error.code, kChunkCannotOpen);
    EXPECT_EQ(error.detail, dir / "missing");
    // The header and lead byte are already written when the open fails, so the length field keeps
    // 0 and the error detail carries the path.
    EXPECT_EQ(file.TakeBytes(), Chunk("MISS", 0, {5}));
}

TEST(ChunkFileWriter, RefusalsAndTheirTexts) {
    testing::FakeServices services;
    TChunkFileCreator file;
    TChunkFileError error;
    TChunkCreator source;
    file.AddChunk("ABCD", source, error);
    // Before any Open the file refuses with kChunkNotOpen and reports position -1.
    EXPECT_EQ(error.code, kChunkNotOpen);
    EXPECT_EQ(ChunkFileErrorToText(error), "File is not opened for reading.");
    EXPECT_EQ(file.GetPosition(), -1);

    file.OpenMemory(error);
    // Names must have four characters; "ABC" is refused before anything is written.
    file.AddChunk("ABC", source, error);
    EXPECT_EQ(error.code, kChunkBadName);
    EXPECT_EQ(ChunkFileErrorToText(error), "Wrong chunk name used within File structure. (ABC)");
    EXPECT_EQ(file.GetPosition(), 0) << "a refused name writes nothing";

    // The memory file is still empty, so seeking to 5 fails.
    file.SeekTo(5, error);
    EXPECT_EQ(error.code, kChunkSeekFailed);
    EXPECT_EQ(ChunkFileErrorToText(TChunkFileError{}), "");

    file.Open("/nonexistent-folder/x.chk", error);
    EXPECT_EQ(error.code, kChunkCannotOpen);
    EXPECT_EQ(ChunkFileErrorToText(error), "The File could not be opened. (/nonexistent-folder/x.chk)");
}

TEST(ChunkFileReader, ReadsHeadersPrefixesAndExtractsTheRest) {
    testing::FakeServices services;
    Scratch dir;
    // HEAD is 8 + 4 = 12 bytes and REST, starting at 12, is 8 + 6 = 14, giving the 26-byte file.
    const Bytes bytes = Cat({Chunk("HEAD", 12, {1, 2, 3, 4}), Chunk("REST", 14, {5, 6, 7, 8, 9, 10})});
    Store(dir / "in.chk", bytes);
    TChunkFileReader file;
    TChunkFileError error;
    file.Open(dir / "in.chk", error);
    ASSERT_TRUE(error.Ok());
    EXPECT_EQ(file.GetSize(), 26);

    TFileBasedChunkReader chunk;
    chunk.ReadHeader(file, error);
    ASSERT_TRUE(error.Ok());
    EXPECT_EQ(chunk.Name(), "HEAD");
    EXPECT_EQ(chunk.GetChunkLength(), 12);
    chunk.SkipRest(error);
    chunk.ReadHeader(file, error);
    ASSERT_TRUE(error.Ok());
    EXPECT_EQ(chunk.GetStartPosition(), 12);
    uint8_t prefix[2];
    // Reads 2 bytes into the buffer of 2 (data 5 and 6), which leaves 7..10 for ExtractToFile.
    chunk.ReadData(prefix, 2, error, 2);
    EXPECT_EQ(prefix[1], 6);
    chunk.ExtractToFile(dir / "rest", error);
    ASSERT_TRUE(error.Ok());
    EXPECT_EQ(Load(dir / "rest"), Bytes({7, 8, 9, 10}));
    EXPECT_EQ(file.GetPosition(), file.GetSize());

    file.Close(error);
    uint8_t byte;
    // After Close, reads fail with kChunkNotOpen and the file reports position -1 and size 0.
    file.Read(&byte, 1, error, 1);
    EXPECT_EQ(error.code, kChunkNotOpen);
    EXPECT_EQ(file.GetPosition(), -1);
    EXPECT_EQ(file.GetSize(), 0);
}

// Hostile chunk files: each must give its code at the first header or data read, with no read outside
// the bytes (ASan watches the memory form, which reads the span in place).
struct HostileCase {
    const char* what;
    Bytes bytes;
    // Zero means only the header is read; nonzero cases also call ReadData for this many bytes.
    int64_t prefix; // bytes of data asked for after the first header
    uint8_t code;
};

TEST(ChunkFileReader, HostileChunksAreRefused) {
    testing::FakeServices services;
    // A length of 13 claims 5 data bytes where 4 exist. The prefix case asks 3 bytes from a chunk
    // holding 2 while NEXT's bytes follow, so the bound must be the chunk's end, not the file's.
    // Six or zero bytes cannot hold an 8-byte header, so those cases fail as reads rather than as
    // bad lengths.
    const HostileCase cases[] = {
        {"length below the header size", Chunk("ABCD", 7, {}), 0, kChunkBadLength},
        {"length zero", Chunk("ABCD", 0, {1, 2}), 0, kChunkBadLength},
        {"negative length", Chunk("ABCD", -8, {}), 0, kChunkBadLength},
        {"length past the end of the file", Chunk("ABCD", 13, {1, 2, 3, 4}), 0, kChunkBadLength},
        {"huge length", Chunk("ABCD", 0x7FFFFFFF, {1}), 0, kChunkBadLength},
        {"header cut short", Bytes{'A', 'B', 'C', 'D', 8, 0}, 0, kChunkReadFailed},
        {"prefix past the chunk's end", Cat({Chunk("ABCD", 10, {1, 2}), Chunk("NEXT", 8, {})}), 3, kChunkBadLength},
        {"empty file", Bytes{}, 0, kChunkReadFailed},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TChunkFileReader file;
        file.OpenMemory(c.bytes, "hostile.chk");
        TFileBasedChunkReader chunk;
        TChunkFileError error;
        chunk.ReadHeader(file, error);
        if (error.Ok()) {
            uint8_t prefix[16];
            // sizeof prefix (16) is only the room available; c.prefix is how much is actually
            // requested.
            chunk.ReadData(prefix, sizeof prefix, error, c.prefix);
        }
        EXPECT_EQ(error.code, c.code);
        if (error.code == kChunkBadLength) {
            // For bad lengths the detail is the chunk's 4-byte name, the first four bytes of the
            // case.
            EXPECT_EQ(error.detail, std::string(c.bytes.begin(), c.bytes.begin() + 4));
        }
        if (c.prefix == 0) {
            EXPECT_TRUE(chunk.Name().empty()) << "a refused header leaves no name";
        }
    }
}

TEST(ChunkFileReader, ExtractingIntoMemoryAsksTheBudget) {
    testing::FakeServices services;
    const Bytes bytes = Chunk("DATA", 8 + 1000, Bytes(1000, 3));
    TChunkFileReader file;
    file.OpenMemory(bytes, "x");
    TFileBasedChunkReader chunk;
    TChunkFileError error;
    chunk.ReadHeader(file, error);
    // The 1000-byte body is larger than the 100 free bytes the fake budget allows, so the
    // extraction fails and leaves out empty.
    services.memory.freeBytes = 100;
    Bytes out;
    chunk.ExtractToBytes(out, error);
    EXPECT_EQ(error.code, kChunkReadFailed);
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace quillet
