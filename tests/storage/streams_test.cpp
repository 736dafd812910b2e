/*
 * Tests a block stream format in which every block starts with a one-byte kind and a little-endian
 * int32 raw length. Kind 1 then carries an int32 compressed length and that many packed bytes, and
 * any other kind carries the raw bytes as they are. WriteRecord and ReadRecord run one writer or
 * reader from a start position to the end of a record. Blocks walks the written chain so tests can
 * check headers directly. The fakes fixture supplies the memory budget and the message sink the
 * stream classes consult. Damaged and hostile copies check the error texts, and python-lzo, when
 * installed, cross-checks the compressed payloads in both directions.
 */
#include "storage/streams.h"

#include "base/tempdir.h"
#include "base/texts.h"
#include "crunch/crunch.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace quillet {
namespace {

using Bytes = std::vector<uint8_t>;

// The three block sizes the round-trip test is instantiated with: 65536, ten times that, and a
// hundred times that.
constexpr int32_t kSmallBlock = 65536;
constexpr int32_t kTileBlock = 655360;
constexpr int32_t kBitmapBlock = 6553600;

// Text keys, resolved through Text when compared with the error texts the streams report.
const std::string kNotOpened = "STRING_CONST.general.error.fileNotOpened";
const std::string kEof = "STRING_CONST.general.error.unexpectedEOF";
const std::string kMismatch = "STRING_CONST.general.error.compressionTypeMismatch";
const std::string kDecompression = "STRING_CONST.general.error.decompressionFailed";

// xorshift: quick enough to fill tens of megabytes under the sanitizers.
uint64_t Next(uint64_t& state) {
    // The 13/7/17 xorshift64 shifts; a zero state would stay zero forever, so seeds must be
    // nonzero.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

Bytes Random(size_t n, uint64_t seed = 11) {
    Bytes out(n);
    // Any nonzero seed times this odd constant gives a nonzero state.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < n; i += 8) {
        const uint64_t v = Next(state);
        // Copies 8 bytes per step and only the remainder at the end: for n = 13 the second step
        // copies 5.
        std::memcpy(out.data() + i, &v, std::min<size_t>(8, n - i));
    }
    return out;
}

// Rows of 320 indices: soft diagonal bands with a little noise, like a drawn picture.
Bytes PixelLike(size_t n) {
    Bytes out(n);
    uint64_t state = 5;
    for (size_t i = 0; i < n; ++i) {
        const size_t x = i % 320, y = i / 320;
        // Values stay in 16..39, stepping every 12 columns and every 6 rows, which gives the long
        // runs the compressor can shrink.
        out[i] = uint8_t(16 + (x / 12 + y / 6) % 24);
        // Every 16th byte is, on about half of those steps, replaced by a noise byte taken from
        // the generator's higher bits.
        if ((i & 15) == 0) {
            const uint64_t v = Next(state);
            if (v % 2 == 0) out[i] = uint8_t(v >> 8);
        }
    }
    return out;
}

Bytes Slurp(const std::string& path) {
    // Opening at the end makes tellg the file size; a missing file gives -1, which max turns into
    // an empty result.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

void Spit(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string WriterError(const TFileWriter& w) {
    std::string text;
    w.GetLastError(text);
    return text;
}

std::string ReaderError(const TFileReader& r) {
    std::string text;
    r.GetLastError(text);
    return text;
}

// Writes one record and returns the position after it.
int64_t WriteRecord(const std::string& path, int32_t blockSize, const uint8_t* data, int64_t size,
                    bool create = true, int64_t start = 0) {
    // Opening with create false expects an existing file; the seek then places this record after
    // earlier ones.
    TCompressedFileWriter writer(blockSize);
    EXPECT_TRUE(writer.Open(path, create)) << WriterError(writer);
    if (start != 0) {
        EXPECT_TRUE(writer.Seek(start));
    }
    EXPECT_TRUE(writer.Write(data, size)) << WriterError(writer);
    // The flush writes the last partial block, so the position read next includes it.
    EXPECT_TRUE(writer.Flush()) << WriterError(writer);
    const int64_t end = writer.GetPosition();
    EXPECT_TRUE(writer.Close());
    return end;
}

int64_t WriteRecord(const std::string& path, int32_t blockSize, const Bytes& data, bool create = true,
                    int64_t start = 0) {
    return WriteRecord(path, blockSize, data.data(), int64_t(data.size()), create, start);
}

// Reads `size` bytes from `start`; on failure returns the error text in `error`.
bool ReadRecord(const std::string& path, int32_t blockSize, int64_t size, Bytes& out, std::string& error,
                int64_t start = 0) {
    TCompressedFileReader reader(blockSize);
    out.assign(size_t(size), 0);
    // The && chain stops at the first failing step, and that step's error text is what gets
    // returned.
    const bool ok = reader.Open(path) && reader.Seek(start) && reader.Read(out.data(), size);
    error = ReaderError(reader);
    return ok;
}

struct BlockHeader {
    uint8_t kind;
    int32_t raw;
    // Kind 1 is compressed and carries this field; kind 0 is stored and its raw bytes follow
    // directly.
    int32_t packed; // 0 for stored blocks
};

int32_t Int32At(const Bytes& f, size_t at) {
    // Assembles the bytes through uint32 so high bytes are not sign-extended before the final
    // cast.
    return int32_t(uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
                   uint32_t(f[at + 3]) << 24);
}

void PutInt32(Bytes& f, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        f[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// Walks the block chain of a file written by our writer.
std::vector<BlockHeader> Blocks(const Bytes& file) {
    std::vector<BlockHeader> out;
    size_t at = 0;
    while (at < file.size()) {
        BlockHeader h{file[at], Int32At(file, at + 1), 0};
        // The 5 bytes are kind and raw length; compressed blocks add 4 more for the packed length.
        at += 5;
        if (h.kind == 1) {
            h.packed = Int32At(file, at);
            at += 4 + size_t(h.packed);
        } else {
            at += size_t(h.raw);
        }
        out.push_back(h);
    }
    // The chain must end exactly at the file's end, with no trailing or missing bytes.
    EXPECT_EQ(at, file.size());
    return out;
}

class Streams : public ::testing::Test {
protected:
    // Each call makes a new temporary file name with the given prefix.
    std::string File(const char* prefix = "stream_") { return MakeTempFile(prefix, ".$$$"); }
    testing::FakeServices fakes;
};

enum class Data { Zeros, Random, Pixels };

class StreamRoundTrip : public Streams, public ::testing::WithParamInterface<std::tuple<int32_t, Data>> {};

TEST_P(StreamRoundTrip, EverySize) {
    const auto [block, kind] = GetParam();
    // The sizes tried range from 0 and 1 through block-1, block and block+1 up to three blocks
    // plus 7 bytes.
    const size_t largest = size_t(3) * size_t(block) + 7;
    const Bytes source = kind == Data::Zeros    ? Bytes(largest, 0)
                         : kind == Data::Random ? Random(largest)
                                                : PixelLike(largest);
    const std::string path = File();
    Bytes back(largest);
    for (int64_t size : {int64_t(0), int64_t(1), int64_t(13), int64_t(block) - 1, int64_t(block),
                         int64_t(block) + 1, int64_t(largest)}) {
        SCOPED_TRACE(size);
        const int64_t end = WriteRecord(path, block, source.data(), size);
        const Bytes file = Slurp(path);
        EXPECT_EQ(end, int64_t(file.size()));

        const auto blocks = Blocks(file);
        // Block count is the size rounded up to whole blocks: 65537 at block 65536 gives 2, the
        // last with raw length 1.
        ASSERT_EQ(int64_t(blocks.size()), (size + block - 1) / block);
        for (size_t i = 0; i < blocks.size(); ++i) {
            const bool last = i + 1 == blocks.size();
            EXPECT_EQ(blocks[i].raw, last ? size - int64_t(i) * block : block);
            // Tiny and random blocks never shrink; zeros always do.
            if (blocks[i].raw <= 13 || kind == Data::Random) {
                EXPECT_EQ(blocks[i].kind, 0);
            } else if (kind == Data::Zeros) {
                EXPECT_EQ(blocks[i].kind, 1);
                // Zero blocks must pack below raw/50 + 20, for 65536 that is under 1330 bytes.
                EXPECT_LT(blocks[i].packed, blocks[i].raw / 50 + 20);
            }
        }

        TCompressedFileReader reader(block);
        ASSERT_TRUE(reader.Open(path));
        // Makes the first byte differ from the source, so a read that fills nothing cannot pass
        // the comparison.
        back[0] = uint8_t(~source[0]);
        ASSERT_TRUE(reader.Read(back.data(), size)) << ReaderError(reader);
        EXPECT_EQ(std::memcmp(back.data(), source.data(), size_t(size)), 0);
    }
}

// Crosses all three block sizes with all three data kinds, nine runs.
INSTANTIATE_TEST_SUITE_P(BlockSizesAndData, StreamRoundTrip,
                         ::testing::Combine(::testing::Values(kSmallBlock, kTileBlock, kBitmapBlock),
                                            ::testing::Values(Data::Zeros, Data::Random, Data::Pixels)));

TEST_F(Streams, TwoRecordsFromTwoWritersReadBackIndependently) {
    const std::string path = File();
    const Bytes first = PixelLike(100000);
    const Bytes second = Random(70000, 99);
    const int64_t secondStart = WriteRecord(path, kSmallBlock, first);
    // The second writer opens the existing file without create and seeks to where the first record
    // ended.
    const int64_t end = WriteRecord(path, kSmallBlock, second, /*create=*/false, secondStart);
    EXPECT_EQ(end, int64_t(Slurp(path).size()));

    Bytes back;
    std::string error;
    ASSERT_TRUE(ReadRecord(path, kSmallBlock, int64_t(second.size()), back, error, secondStart)) << error;
    EXPECT_EQ(back, second);
    ASSERT_TRUE(ReadRecord(path, kSmallBlock, int64_t(first.size()), back, error)) << error;
    EXPECT_EQ(back, first);
}

TEST_F(Streams, SeekAfterReadingDropsTheBufferedBlock) {
    const std::string path = File();
    const Bytes first = PixelLike(5000);
    const Bytes second = Random(3000, 4);
    const int64_t secondStart = WriteRecord(path, kSmallBlock, first);
    WriteRecord(path, kSmallBlock, second, false, secondStart);

    TCompressedFileReader reader(kSmallBlock);
    ASSERT_TRUE(reader.Open(path));
    Bytes head(10);
    // Reading 10 bytes loads the first block into the reader's buffer; the seek must discard it,
    // or the second read would return the first record's bytes.
    ASSERT_TRUE(reader.Read(head.data(), 10));
    ASSERT_TRUE(reader.Seek(secondStart));
    Bytes back(second.size());
    ASSERT_TRUE(reader.Read(back.data(), int64_t(back.size()))) << ReaderError(reader);
    EXPECT_EQ(back, second);
}

// Bytes still buffered when the writer seeks belong to the old position, not the new one.
TEST_F(Streams, WriterSeekFlushesFirst) {
    const std::string path = File();
    const Bytes first = Random(10, 1), second = Random(20, 2);
    TCompressedFileWriter writer(kSmallBlock);
    ASSERT_TRUE(writer.Open(path, true));
    ASSERT_TRUE(writer.Write(first.data(), 10));
    // The 10 buffered bytes must be written at 0 before the writer moves to 1000; the gap between
    // is never read.
    ASSERT_TRUE(writer.Seek(1000));
    ASSERT_TRUE(writer.Write(second.data(), 20));
    ASSERT_TRUE(writer.Close());
    Bytes back;
    std::string error;
    ASSERT_TRUE(ReadRecord(path, kSmallBlock, 10, back, error, 0)) << error;
    EXPECT_EQ(back, first);
    ASSERT_TRUE(ReadRecord(path, kSmallBlock, 20, back, error, 1000)) << error;
    EXPECT_EQ(back, second);
}

TEST_F(Streams, WriterBlockBoundaries) {
    const std::string path = File();
    {
        TCompressedFileWriter writer(kSmallBlock);
        ASSERT_TRUE(writer.Open(path, true));
    }
    // Opening and closing without writing leaves the file with no block at all.
    EXPECT_TRUE(Slurp(path).empty()) << "nothing written, no block";

    const Bytes exact = PixelLike(kSmallBlock);
    TCompressedFileWriter writer(kSmallBlock);
    ASSERT_TRUE(writer.Open(path, true));
    ASSERT_TRUE(writer.Write(exact.data(), kSmallBlock));
    const int64_t afterFullBlock = writer.GetPosition();
    // Writing exactly one block's worth sends it to the file within the Write call.
    EXPECT_GT(afterFullBlock, 0) << "a full block is written at once";
    ASSERT_TRUE(writer.Flush());
    EXPECT_EQ(writer.GetPosition(), afterFullBlock) << "the flush then writes nothing";
    ASSERT_TRUE(writer.Write(exact.data(), 1));
    EXPECT_EQ(writer.GetPosition(), afterFullBlock) << "the position counts flushed blocks only";
    ASSERT_TRUE(writer.Close());
    const auto blocks = Blocks(Slurp(path));
    ASSERT_EQ(blocks.size(), 2u);
    // Close writes the single buffered byte as its own block, stored because one byte never
    // shrinks.
    EXPECT_EQ(blocks[1].kind, 0);
    EXPECT_EQ(blocks[1].raw, 1);
}

TEST_F(Streams, PositionsBeyondTwoGigabytes) {
    const std::string path = File();
    // (3 << 30) + 5 is 3221225477, beyond the int32 range, so positions must be 64-bit on both
    // sides.
    const int64_t start = (int64_t(3) << 30) + 5; // sparse: nothing before it takes disk space
    const Bytes data = PixelLike(1000);
    const int64_t end = WriteRecord(path, kSmallBlock, data, true, start);
    EXPECT_GT(end, start);
    Bytes back;
    std::string error;
    ASSERT_TRUE(ReadRecord(path, kSmallBlock, 1000, back, error, start)) << error;
    EXPECT_EQ(back, data);
    std::remove(path.c_str());
}

TEST_F(Streams, OperationsWithoutAFile) {
    const std::string notOpened = Text(kNotOpened);
    uint8_t byte = 0;
    TCompressedFileWriter writer(kSmallBlock);
    EXPECT_FALSE(writer.Write(&byte, 1));
    EXPECT_EQ(WriterError(writer), notOpened);
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(WriterError(writer), notOpened);
    EXPECT_FALSE(writer.Seek(0));
    EXPECT_EQ(WriterError(writer), notOpened);
    // An unopened writer reports position 0.
    EXPECT_EQ(writer.GetPosition(), 0);

    TCompressedFileReader reader(kSmallBlock);
    EXPECT_FALSE(reader.Read(&byte, 1));
    EXPECT_EQ(ReaderError(reader), notOpened);
    EXPECT_FALSE(reader.Seek(0));
    EXPECT_EQ(ReaderError(reader), notOpened);

    const std::string missing = PrivateTempDir() + "/no such file";
    EXPECT_FALSE(reader.Open(missing));
    // Open failures give text 001A followed by the path in brackets; none of this reaches the
    // user, as the empty message list confirms.
    EXPECT_EQ(ReaderError(reader), Text("STRING_CONST.001A") + " [" + missing + "]");
    EXPECT_FALSE(writer.Open(missing, /*create=*/false)) << "without create the file must exist";
    EXPECT_EQ(WriterError(writer), Text("STRING_CONST.001A") + " [" + missing + "]");
    EXPECT_TRUE(fakes.messages.Errors().empty());
}

TEST_F(Streams, FailedWritesAreReported) {
    // Opening /dev/full works but every write to it fails, which lets write errors be tested.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
    const std::string writeError = Text("STRING_CONST.001F") + " [/dev/full]";
    const Bytes data = Random(kSmallBlock + 10);
    {
        TCompressedFileWriter writer(kSmallBlock);
        ASSERT_TRUE(writer.Open("/dev/full", false));
        // One block plus 10 bytes: the full block is written during Write and fails there.
        EXPECT_FALSE(writer.Write(data.data(), int64_t(data.size()))) << "the full block fails at once";
        EXPECT_EQ(WriterError(writer), writeError);
        ASSERT_TRUE(writer.Write(data.data(), 5)) << "the failed block was dropped, the buffer is free";
        EXPECT_FALSE(writer.Flush());
        EXPECT_EQ(WriterError(writer), writeError);
        EXPECT_TRUE(writer.Close()) << "nothing left to write";
    }
    EXPECT_TRUE(fakes.messages.Errors().empty());
    {
        TCompressedFileWriter writer(kSmallBlock);
        ASSERT_TRUE(writer.Open("/dev/full", false));
        ASSERT_TRUE(writer.Write(data.data(), 5));
    } // the destructor's flush fails with nobody to tell but the user
    // A failure in the destructor's flush has no caller to return to, so it appears as one user
    // message with the write error text.
    ASSERT_EQ(fakes.messages.Errors().size(), 1u);
    EXPECT_EQ(fakes.messages.Errors()[0], writeError);
}

TEST_F(Streams, MemoryBudget) {
    const std::string path = File();
    const Bytes zeros(4000, 0);
    // Too little for the compressor's output but enough for the block buffer: the block is stored.
    fakes.memory.freeBytes = kSmallBlock;
    WriteRecord(path, kSmallBlock, zeros);
    const auto blocks = Blocks(Slurp(path));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].kind, 0);
    Bytes back;
    std::string error;
    ASSERT_TRUE(ReadRecord(path, kSmallBlock, 4000, back, error)) << error;
    EXPECT_EQ(back, zeros);

    // One byte less than a block leaves no room for the buffer: writing and reading both fail with
    // text 0016.
    fakes.memory.freeBytes = kSmallBlock - 1;
    TCompressedFileWriter writer(kSmallBlock);
    ASSERT_TRUE(writer.Open(path, true));
    EXPECT_FALSE(writer.Write(zeros.data(), 10));
    EXPECT_EQ(WriterError(writer), Text("STRING_CONST.0016"));
    EXPECT_FALSE(ReadRecord(path, kSmallBlock, 4000, back, error));
    EXPECT_EQ(error, Text("STRING_CONST.0016"));
}

TEST_F(Streams, InvalidArguments) {
    const std::string path = File();
    // Block sizes of 0 and -1 are rejected at Open.
    TCompressedFileWriter badBlock(0);
    EXPECT_FALSE(badBlock.Open(path, true));
    TCompressedFileReader badReader(-1);
    EXPECT_FALSE(badReader.Open(path));

    TCompressedFileWriter writer(kSmallBlock);
    ASSERT_TRUE(writer.Open(path, true));
    uint8_t byte = 1;
    // Negative counts and positions are refused, while a zero-byte write or read succeeds.
    EXPECT_FALSE(writer.Write(&byte, -1));
    EXPECT_FALSE(writer.Seek(-1));
    EXPECT_TRUE(writer.Write(&byte, 0));
    ASSERT_TRUE(writer.Close());
    TCompressedFileReader reader(kSmallBlock);
    ASSERT_TRUE(reader.Open(path));
    EXPECT_FALSE(reader.Read(&byte, -1));
    EXPECT_FALSE(reader.Seek(-1));
    EXPECT_TRUE(reader.Read(&byte, 0));
}

// A small two-block record: a compressed block of 256 pixel bytes, then a stored block of 44 random ones.
class DamagedFiles : public Streams {
protected:
    // With 256-byte blocks the 300 bytes split into two blocks. The first is at 0 with kind at
    // byte 0, raw length at 1..4, packed length at 5..8 and payload from 9. The stored block's
    // header follows at 9 + packed.
    void SetUp() override {
        data = PixelLike(256);
        const Bytes tail = Random(44);
        data.insert(data.end(), tail.begin(), tail.end());
        path = File();
        WriteRecord(path, 256, data);
        good = Slurp(path);
        const auto blocks = Blocks(good);
        ASSERT_EQ(blocks.size(), 2u);
        ASSERT_EQ(blocks[0].kind, 1);
        ASSERT_EQ(blocks[1].kind, 0);
        packed = blocks[0].packed;
    }
    // Reads the whole record from a damaged copy; returns the error text, empty on success.
    std::string ReadDamaged(const Bytes& file, int32_t block = 256, int64_t size = -1) {
        Spit(path, file);
        Bytes back;
        std::string error;
        if (ReadRecord(path, block, size < 0 ? int64_t(data.size()) : size, back, error)) return {};
        return error;
    }
    Bytes data, good;
    std::string path;
    int32_t packed = 0;
};

TEST_F(DamagedFiles, TruncatedAnywhere) {
    // Every cut from 0 bytes up to one short of the full file must report unexpected end of file.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(ReadDamaged(Bytes(good.begin(), good.begin() + cut)), Text(kEof)) << cut;
    EXPECT_EQ(ReadDamaged(good, 256, int64_t(data.size()) + 1), Text(kEof)) << "one byte more than written";
    EXPECT_EQ(ReadDamaged(good), "");
}

TEST_F(DamagedFiles, BadHeaderFields) {
    // The offsets used below are 1 for a raw length and 5 for a compressed length; the stored
    // block's raw length is at second + 1.
    const size_t second = 9 + size_t(packed); // header of the stored block
    struct Case {
        const char* name;
        size_t at;
        int32_t value;
        const std::string& error;
    };
    // Zero or negative lengths are decompression errors, while raw lengths above the 256 block are
    // mismatches. A stored raw length of 200 fits the block but runs past the 44 bytes present, so
    // it reports end of file.
    const Case cases[] = {
        {"raw length 0", 1, 0, kDecompression},
        {"raw length negative", 1, -256, kDecompression},
        {"raw length INT32_MIN", 1, INT32_MIN, kDecompression},
        {"raw length above block size", 1, 257, kMismatch},
        {"raw length INT32_MAX", 1, INT32_MAX, kMismatch},
        {"compressed length 0", 5, 0, kDecompression},
        {"compressed length negative", 5, -1, kDecompression},
        {"compressed length equals raw", 5, 256, kDecompression},
        {"compressed length above block size", 5, 100000, kDecompression},
        {"compressed length one short", 5, packed - 1, kDecompression},
        {"stored raw length 0", second + 1, 0, kDecompression},
        {"stored raw length above block size", second + 1, 300, kMismatch},
        {"stored raw length past the end", second + 1, 200, kEof},
    };
    for (const auto& c : cases) {
        Bytes file = good;
        PutInt32(file, c.at, c.value);
        EXPECT_EQ(ReadDamaged(file), Text(c.error)) << c.name;
    }
    // A compressed length one too long swallows the next header's first byte: input not consumed.
    Bytes file = good;
    PutInt32(file, 5, packed + 1);
    EXPECT_EQ(ReadDamaged(file), Text(kDecompression));
}

TEST_F(DamagedFiles, FlippedPayloadBytes) {
    int failures = 0;
    // Each payload byte is flipped with three masks, 3 × packed damaged copies in all.
    for (size_t i = 9; i < 9 + size_t(packed); ++i) {
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x40), uint8_t(0xFF)}) {
            Bytes file = good;
            file[i] ^= mask;
            const std::string error = ReadDamaged(file);
            // A flipped literal decodes to other bytes (the format has no checksum); everything else fails.
            if (!error.empty()) {
                EXPECT_EQ(error, Text(kDecompression)) << i;
                ++failures;
            }
        }
    }
    // More than packed/2 of those copies must be rejected.
    EXPECT_GT(failures, packed / 2);
}

TEST_F(Streams, SmallerReaderBlockSizeIsAMismatch) {
    const std::string path = File();
    const Bytes data = PixelLike(size_t(kTileBlock) + 100);
    WriteRecord(path, kTileBlock, data);
    Bytes back;
    std::string error;
    // The first block's raw length of 655360 exceeds the reader's 65536 block, which reports a
    // size mismatch.
    EXPECT_FALSE(ReadRecord(path, kSmallBlock, int64_t(data.size()), back, error));
    EXPECT_EQ(error, Text(kMismatch));
    // A larger reader is fine.
    EXPECT_TRUE(ReadRecord(path, kBitmapBlock, int64_t(data.size()), back, error)) << error;
    EXPECT_EQ(back, data);
}

// ---- judged by python-lzo, an independent LZO1X implementation binding ----

constexpr const char* kPython = "/usr/bin/python3";

bool PythonLzoAvailable() {
    // Both python3 and its lzo module must be present; any output of the check is discarded.
    if (access(kPython, X_OK) != 0) return false;
    const std::string command = std::string(kPython) + " -c 'import lzo' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int RunPython(const std::string& script, const std::vector<std::string>& args) {
    std::string command = std::string(kPython) + " -c '" + script + "'";
    for (const auto& a : args)
        command += " '" + a + "'";
    // The script and each argument are wrapped in single quotes; std::system's status is returned,
    // 0 when the script succeeds.
    return std::system(command.c_str());
}

TEST_F(Streams, PythonLzoDecodesOurBlocks) {
    if (!PythonLzoAvailable()) GTEST_SKIP() << "needs /usr/bin/python3 with python3-lzo";
    const std::string path = File(), decoded = File("decoded_");
    // Two blocks plus 333 bytes make three blocks, all of which the script requires to be kind 1.
    const Bytes data = PixelLike(size_t(kSmallBlock) * 2 + 333);
    WriteRecord(path, kSmallBlock, data);
    ASSERT_EQ(Blocks(Slurp(path)).size(), 3u);
    // Walks the blocks, decoding every compressed one with lzo; stored blocks are copied.
    const char* script = R"(
import lzo, struct, sys
f = open(sys.argv[1], "rb").read()
out = bytearray()
at = 0
kinds = set()
while at < len(f):
    kind, raw = struct.unpack_from("<Bi", f, at)
    at += 5
    kinds.add(kind)
    if kind == 1:
        (packed,) = struct.unpack_from("<i", f, at)
        at += 4
        block = lzo.decompress(f[at:at + packed], False, raw)
        assert len(block) == raw
        out += block
        at += packed
    else:
        out += f[at:at + raw]
        at += raw
assert kinds == {1}, kinds
open(sys.argv[2], "wb").write(out)
)";
    // lzo.decompress gets False for no library header and the raw length as the output size, so
    // the payloads must be bare LZO1X data.
    ASSERT_EQ(RunPython(script, {path, decoded}), 0);
    EXPECT_EQ(Slurp(decoded), data);
}

TEST_F(Streams, WeReadBlocksThatPythonLzoCompressed) {
    if (!PythonLzoAvailable()) GTEST_SKIP() << "needs /usr/bin/python3 with python3-lzo";
    const std::string source = File("source_"), path = File();
    const Bytes data = PixelLike(size_t(kSmallBlock) + 5000);
    Spit(source, data);
    // Packs each 65536-byte slice at level 1 without the library header, behind the same 9-byte
    // kind, raw and packed header, and asserts every slice shrinks so each block is kind 1.
    const char* script = R"(
import lzo, struct, sys
data = open(sys.argv[1], "rb").read()
out = bytearray()
for at in range(0, len(data), 65536):
    block = data[at:at + 65536]
    packed = lzo.compress(block, 1, False)
    assert len(packed) < len(block)
    out += struct.pack("<Bii", 1, len(block), len(packed)) + packed
open(sys.argv[2], "wb").write(out)
)";
    ASSERT_EQ(RunPython(script, {source, path}), 0);
    Bytes back;
    std::string error;
    ASSERT_TRUE(ReadRecord(path, kSmallBlock, int64_t(data.size()), back, error)) << error;
    EXPECT_EQ(back, data);
}

} // namespace
} // namespace quillet
