/*
 * Exercises the buffered file object on files in a fresh TempFolder: reads that cross buffer
 * refills, seeks at and past the end, a write after a buffered read, and error codes. The
 * safe-save tests show that only Commit replaces the target, and they count the folder's entries
 * to prove nothing else is left behind. Further tests cover link resolution and write protection
 * for saves, the sweep of stale temporaries, names bound to bytes in memory, memory-budget
 * refusals set through FakeServices, and companion file names.
 */
#include "formats/file.h"

#include "base/texts.h"
#include "formats/temp_folder.h"
#include "support/fakes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::LoadBytes;
using testing::StoreBytes;
using testing::TempFolder;

// Mixes i × 131 with i >> 8 so the bytes vary within and across 256-byte stretches, which makes
// misplaced data show up. For example, i = 2 gives 262, stored as 6, and i = 256 gives 33536 ^ 1,
// stored as 1.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 131) ^ (i >> 8));
    return bytes;
}

TEST(TFile, ReadsAcrossBufferRefillsInOddPieces) {
    TempFolder dir;
    // The file is larger than one buffer, so reading it needs at least one refill. The loop stops
    // at the first read that delivers less than it asked for.
    const size_t size = size_t(TFile::kBufferSize) + 1234;
    auto data = Pattern(size);
    StoreBytes(dir / "big", data);

    TFile file;
    file.AssignName(dir / "big");
    ASSERT_TRUE(file.OpenRead());
    EXPECT_EQ(file.GetSize(), int64_t(size));
    std::vector<uint8_t> got;
    std::vector<uint8_t> piece(77777);
    int64_t delivered = 0;
    do {
        ASSERT_TRUE(file.Read(piece.data(), int64_t(piece.size()), delivered));
        got.insert(got.end(), piece.begin(), piece.begin() + delivered);
        EXPECT_EQ(file.GetPosition(), int64_t(got.size()));
    } while (delivered == int64_t(piece.size()));
    EXPECT_EQ(got, data);
    EXPECT_TRUE(file.AtEnd());
    // A read at the end is not an error: it succeeds and delivers 0 bytes.
    ASSERT_TRUE(file.Read(piece.data(), 10, delivered));
    EXPECT_EQ(delivered, 0);
}

TEST(TFile, SeekSkipAndEndFlag) {
    TempFolder dir;
    auto data = Pattern(100);
    StoreBytes(dir / "f", data);
    TFile file;
    file.AssignName(dir / "f");
    ASSERT_TRUE(file.OpenRead());
    uint8_t b[4];
    int64_t delivered = -1;
    // A zero-length read succeeds and sets delivered from -1 to 0.
    ASSERT_TRUE(file.Read(b, 0, delivered));
    EXPECT_EQ(delivered, 0);

    struct Case {
        int64_t seekTo;
        bool atEnd;
        int64_t expectDelivered;
    };
    // Seeking to or past the end (100 or 5000) is allowed and sets the end flag, and reads there
    // deliver 0; at 98 and 99 a read delivers only the bytes that remain.
    for (Case c : {Case{0, false, 4}, Case{98, false, 2}, Case{99, false, 1}, Case{100, true, 0},
                   Case{5000, true, 0}}) {
        SCOPED_TRACE(c.seekTo);
        ASSERT_TRUE(file.Seek(c.seekTo));
        EXPECT_EQ(file.GetPosition(), c.seekTo);
        EXPECT_EQ(file.AtEnd(), c.atEnd);
        ASSERT_TRUE(file.Read(b, 4, delivered));
        EXPECT_EQ(delivered, c.expectDelivered);
        if (delivered > 0) {
            EXPECT_EQ(b[0], data[size_t(c.seekTo)]);
        }
    }
    ASSERT_TRUE(file.Seek(10));
    ASSERT_TRUE(file.ReadExact(b, 2));
    ASSERT_TRUE(file.Skip(3));
    // 10 + 2 bytes read + 3 skipped gives 15.
    EXPECT_EQ(file.GetPosition(), 15);
    ASSERT_TRUE(file.ReadExact(b, 1));
    EXPECT_EQ(b[0], data[15]);
    // A negative position is refused.
    EXPECT_FALSE(file.Seek(-1));
}

TEST(TFile, WriteAfterReadGoesToTheLogicalPosition) {
    TempFolder dir;
    TFile file;
    file.AssignName(dir / "rw");
    ASSERT_TRUE(file.CreateWrite());
    auto data = Pattern(64);
    ASSERT_TRUE(file.WriteAll(data.data(), 64));
    ASSERT_TRUE(file.Seek(0));
    uint8_t head[8];
    ASSERT_TRUE(file.ReadExact(head, 8)); // buffers all 64 bytes
    const uint8_t patch[2] = {0xEE, 0xFF};
    // The buffer has read ahead to byte 64, yet the write lands at the logical position 8 and
    // leaves bytes 10..63 as they were.
    ASSERT_TRUE(file.WriteAll(patch, 2));
    EXPECT_EQ(file.GetPosition(), 10);
    file.Close();
    auto back = LoadBytes(dir / "rw");
    data[8] = 0xEE;
    data[9] = 0xFF;
    EXPECT_EQ(back, data);
}

TEST(TFile, ErrorsAreReportedAndClearedByAssignName) {
    TempFolder dir;
    TFile file;
    file.AssignName(dir / "missing");
    EXPECT_FALSE(file.OpenRead());
    // LastErrorCode holds ENOENT for a missing file, and LastErrorText is filled as well.
    EXPECT_EQ(file.LastErrorCode(), ENOENT);
    EXPECT_FALSE(file.LastErrorText().empty());
    file.AssignName(dir.Path());
    EXPECT_FALSE(file.OpenRead()) << "a folder is no file";
    // AssignName clears the last error, so the code is 0 before any new call.
    file.AssignName(dir / "new");
    EXPECT_EQ(file.LastErrorCode(), 0);
    uint8_t b = 0;
    int64_t n = 0;
    // Reading a file that is not open fails.
    EXPECT_FALSE(file.Read(&b, 1, n)) << "not open";
    ASSERT_TRUE(file.CreateWrite());
    file.Close();
    // Erase removes the named file after Close.
    file.Erase();
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
}

TEST(TSafeSave, CommitReplacesAndKeepsPermissions) {
    TempFolder dir;
    StoreBytes(dir / "t.bin", {1, 2, 3});
    ::chmod((dir / "t.bin").c_str(), 0640);
    {
        // Begin must succeed before File() is written to, and Commit puts the bytes in place of
        // t.bin.
        TSafeSave save(dir / "t.bin");
        ASSERT_TRUE(save.Begin());
        const uint8_t bytes[] = {9, 8, 7, 6};
        ASSERT_TRUE(save.File().WriteAll(bytes, 4));
        ASSERT_TRUE(save.Commit());
    }
    EXPECT_EQ(LoadBytes(dir / "t.bin"), (std::vector<uint8_t>{9, 8, 7, 6}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "t.bin").c_str(), &st), 0);
    // The replaced file keeps the 0640 mode of the file it replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(TSafeSave, UncommittedSaveLeavesTheOldFileIdentical) {
    TempFolder dir;
    StoreBytes(dir / "keep.bin", {1, 2, 3});
    // Whether the object is destroyed without Commit or Abandon is called first, the old bytes
    // must remain and no extra file may be left.
    for (bool explicitAbandon : {false, true}) {
        TSafeSave save(dir / "keep.bin");
        ASSERT_TRUE(save.Begin());
        const uint8_t bytes[] = {0};
        ASSERT_TRUE(save.File().WriteAll(bytes, 1));
        if (explicitAbandon) save.Abandon();
    }
    EXPECT_EQ(LoadBytes(dir / "keep.bin"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // A target in a missing folder fails at Begin, and Commit after a failed Begin fails too.
    TSafeSave nowhere(dir / "no-such-folder/x.bin");
    EXPECT_FALSE(nowhere.Begin());
    EXPECT_FALSE(nowhere.Commit());
}

// Saves through links reach the file the link names (a chain of relative links, one that dangles), and a
// target without any write permission bit is refused before anything is written, also for root.
TEST(TSafeSave, FollowsLinksAndRefusesWriteProtectedTargets) {
    FakeServices services;
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    StoreBytes(dir / "sub/real", Pattern(10));
    ASSERT_EQ(::symlink("sub/real", (dir / "one").c_str()), 0);
    ASSERT_EQ(::symlink("one", (dir / "two").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "sub/dangling").c_str()), 0);
    // Each relative link is resolved against the folder holding it, so two leads to one and then
    // to sub/real.
    EXPECT_EQ(ResolveSaveTarget(dir / "two"), dir / "sub/real");
    // A dangling link resolves to the path it names, so a save through it creates that file.
    EXPECT_EQ(ResolveSaveTarget(dir / "sub/dangling"), dir / "sub/nowhere");
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
    // A link to itself can't be resolved, so the path comes back unchanged.
    EXPECT_EQ(ResolveSaveTarget(dir / "loop"), dir / "loop");

    std::string error;
    ASSERT_TRUE(SaveWholeFile(dir / "two", Pattern(20), error)) << error;
    EXPECT_EQ(LoadBytes(dir / "sub/real"), Pattern(20));
    struct stat st {};
    // The save replaced the file that the link reaches, not the link, so two is still a symlink.
    ASSERT_EQ(::lstat((dir / "two").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_TRUE(SaveWholeFile(dir / "sub/dangling", Pattern(5), error)) << error;
    EXPECT_EQ(LoadBytes(dir / "sub/nowhere"), Pattern(5));

    ASSERT_EQ(::chmod((dir / "sub/real").c_str(), 0444), 0);
    EXPECT_TRUE(IsWriteProtected(dir / "sub/real"));
    EXPECT_FALSE(SaveWholeFile(dir / "one", Pattern(30), error));
    // The message names the path as the caller passed it (one), not the resolved target.
    EXPECT_EQ(error, Text("STRING_CONST.001A") + " [" + (dir / "one") + "]");
    EXPECT_EQ(LoadBytes(dir / "sub/real"), Pattern(20));
    ASSERT_EQ(::stat((dir / "sub/real").c_str(), &st), 0);
    // All twelve mode bits are compared, so the refused save left even the mode untouched.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // A missing file is not write-protected, so a new file can be saved there.
    EXPECT_FALSE(IsWriteProtected(dir / "absent"));
}

// The sweep after a successful save removes temporaries of a killed save of the same target, but not
// one a running save still holds, nor names of other files or of other patterns.
TEST(TSafeSave, SuccessfulSaveRemovesStaleTemporariesOnly) {
    FakeServices services;
    TempFolder dir;
    StoreBytes(dir / ".pic.png.Ab12Cd", Pattern(3));   // killed save
    StoreBytes(dir / ".pic.png.Zz9", Pattern(3));      // not our pattern
    StoreBytes(dir / ".other.png.Ab12Cd", Pattern(3)); // another target's
    int held = -1;
    // ReserveTemporaryBeside creates a temporary with pic.png's pattern and hands back its
    // descriptor in held, standing in for a save that is still running.
    const std::string running = ReserveTemporaryBeside(dir / "pic.png", held);
    ASSERT_FALSE(running.empty());
    std::string error;
    ASSERT_TRUE(SaveWholeFile(dir / "pic.png", Pattern(8), error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / ".pic.png.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".pic.png.Zz9"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".other.png.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(running));
    ::close(held);
    // Once held is closed, a direct sweep removes that temporary too.
    RemoveStaleTemporaries(dir / "pic.png");
    EXPECT_FALSE(std::filesystem::exists(running));
    EXPECT_EQ(LoadBytes(dir / "pic.png"), Pattern(8));
}

// A name bound to bytes in memory reads like a file of them, through every way a reader opens it, and
// only while the binding lasts.
TEST(TByteSpanFile, ReadsLikeAFileWhileBound) {
    FakeServices services;
    const std::vector<uint8_t> data = Pattern(3000);
    const std::string name = "/nonexistent/span";
    {
        // The binding lasts as long as bound does, and the path does not need to exist on disk.
        TByteSpanFile bound(name, data);
        TFile file;
        file.AssignName(name);
        ASSERT_TRUE(file.OpenRead());
        EXPECT_EQ(file.GetSize(), 3000);
        uint8_t piece[10];
        ASSERT_TRUE(file.Seek(2995));
        int64_t delivered = 0;
        ASSERT_TRUE(file.Read(piece, 10, delivered));
        // Only 5 of the 3000 bytes remain after position 2995.
        EXPECT_EQ(delivered, 5);
        EXPECT_EQ(piece[0], data[2995]);
        EXPECT_TRUE(file.AtEnd());
        // Writes to a bound name are refused.
        EXPECT_FALSE(file.WriteAll(piece, 1));
        std::vector<uint8_t> whole;
        std::string error;
        ASSERT_TRUE(ReadWholeFile(name, whole, error)) << error;
        EXPECT_EQ(whole, data);
        // An empty binding reads as an empty file, not as an error.
        TByteSpanFile empty("/nonexistent/empty", {});
        ASSERT_TRUE(ReadWholeFile("/nonexistent/empty", whole, error)) << error;
        EXPECT_TRUE(whole.empty());
    }
    std::vector<uint8_t> whole;
    std::string error;
    // After bound goes out of scope, the name no longer reads.
    EXPECT_FALSE(ReadWholeFile(name, whole, error));
}

TEST(WholeFile, ReadRefusedByMemoryBudgetAndMissingFile) {
    testing::FakeServices fake;
    TempFolder dir;
    StoreBytes(dir / "f", Pattern(1000));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(dir / "f", bytes, error)) << error;
    EXPECT_EQ(bytes, Pattern(1000));
    fake.memory.freeBytes = 999;
    // With 999 free bytes, reading the 1000-byte file is refused, and the message ends with the
    // path in brackets.
    EXPECT_FALSE(ReadWholeFile(dir / "f", bytes, error));
    EXPECT_EQ(error, "There is not enough Memory to complete this Operation. [" + (dir / "f") + "]");
    EXPECT_FALSE(ReadWholeFile(dir / "none", bytes, error));
    EXPECT_EQ(error, "Error opening File! [" + (dir / "none") + "]");

    EXPECT_TRUE(SaveWholeFile(dir / "out", {5, 6}, error)) << error;
    EXPECT_EQ(LoadBytes(dir / "out"), (std::vector<uint8_t>{5, 6}));
    // Saving into a missing folder fails.
    EXPECT_FALSE(SaveWholeFile(dir / "none/out", {5}, error));
}

TEST(FileNames, CompanionNamesUseTheFileNameOnly) {
    struct Case {
        const char* name;
        const char* alpha;
        const char* pal;
        const char* ext;
    };
    const Case cases[] = {
        {"sprite.pcx", "sprite.alpha.pcx", "sprite.pal", ".pcx"},
        {"/a/walk.FLC", "/a/walk.alpha.FLC", "/a/walk.pal", ".flc"},
        {"/my.folder/sprite", "/my.folder/sprite.alpha", "/my.folder/sprite.pal", ""},
        {"/a/b.c.bmp", "/a/b.c.alpha.bmp", "/a/b.c.pal", ".bmp"},
        {"/a/.hidden", "/a/.hidden.alpha", "/a/.hidden.pal", ""},
    };
    // Extensions are looked for only in the last path component: the dot in /my.folder gives none,
    // and a leading dot as in .hidden doesn't start one. LowerExtension lower-cases the result
    // (.FLC becomes .flc), while AlphaFileName and ReplaceExtension keep the name's case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlphaFileName(c.name), c.alpha);
        EXPECT_EQ(ReplaceExtension(c.name, ".pal"), c.pal);
        EXPECT_EQ(LowerExtension(c.name), c.ext);
    }
}

} // namespace
} // namespace quillet
