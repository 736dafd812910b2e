// Sprite and BMF files against golden files that make_spr_bmf.py writes with struct: our writers must
// produce them byte for byte and our readers must read them; plus the cancelled sprite save, clipped
// and short sprite reads, the BMF layout of missing codes and offsets, and the BMF writer's limits.
#include "formats/bmf_accessor.h"
#include "formats/bmf_codec.h"
#include "formats/file_accessor_manager.h"
#include "formats/spr_accessor.h"
#include "formats/temp_folder.h"
#include "model/bitmap_font.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FakeServices;
using testing::LoadBytes;
using testing::TempFolder;

class SprBmf : public ::testing::Test {
protected:
    // The golden files are made once for all tests.
    static void SetUpTestSuite() {
        // The golden folder outlives single tests; it is created here and deleted in
        // TearDownTestSuite.
        gold = new TempFolder;
        // The script writes the golden files into the folder path it is given; made keeps whether
        // it succeeded.
        made = testing::Run("python3 " + std::string(QUILLET_SOURCE_DIR) + "/tests/formats/make_spr_bmf.py " +
                            gold->Path());
    }
    static void TearDownTestSuite() {
        delete gold;
        gold = nullptr;
    }
    // Every test asserts made first, so a failed script fails each test instead of comparing
    // against missing files.
    void SetUp() override { ASSERT_TRUE(made) << "make_spr_bmf.py failed"; }
    std::string Gold(const std::string& name) const { return *gold / name; }

    // Shared by all tests of the suite.
    static inline TempFolder* gold = nullptr;
    static inline bool made = false;

    FakeServices services;
    TempFolder folder;
    TFileAccessorManager registry;
};

// Red, green and blue alike (the fourth byte is the holder's bookkeeping).
bool SameRgb(const TPaletteEntries& a, const TPaletteEntries& b) {
    // Loops over a's size; the fourth byte is never compared.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
    return true;
}

TPaletteEntries SpritePalette() {
    TPaletteEntries p{};
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    return p;
}

// Two 16 x 8 frames of the golden sprite, with frame times 40 and 50.
void SpriteProject(TProject& project) {
    ASSERT_TRUE(project.SetSize(16, 8, 2));
    for (int n = 1; n <= 2; ++n) {
        TFrame& f = *project.ColorFrame(n);
        f.SetPalettes(SpritePalette(), SpritePalette());
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x)
                f.SetPixel(x, y, uint8_t((x + 16 * y + n - 1) & 0xFF));
        // Frame times come out as 40 and 50.
        project.SetFrameTime(n, 30 + 10 * n);
    }
}

TEST_F(SprBmf, SpriteWriterMatchesTheGoldenFiles) {
    TProject project;
    SpriteProject(project);
    TAnimationFileAccessorSpr spr;
    std::string error;
    for (bool transparency : {false, true}) {
        SCOPED_TRACE(transparency);
        project.transparentColor = 0;
        project.SetTransparency(transparency);
        // Reset clears what the previous write left before the accessor is reused.
        spr.Reset();
        spr.SetProject(&project);
        spr.SetFileName(folder / "ours.spr");
        ASSERT_TRUE(spr.Write(*project.Animation(kLayerColour), nullptr, error)) << error;
        const Bytes ours = LoadBytes(folder / "ours.spr");
        // The transparent file is 7 bytes longer, 1812 against 1805.
        EXPECT_EQ(ours.size(), transparency ? 1812u : 1805u);
        EXPECT_EQ(ours, LoadBytes(Gold(transparency ? "spr_transp.spr" : "spr_plain.spr")));
    }

    // A region of 10 x 4 at left 3, top 2.
    TProject wide;
    ASSERT_TRUE(wide.SetSize(20, 10, 1));
    TFrame& f = *wide.ColorFrame(1);
    f.SetPalettes(SpritePalette(), SpritePalette());
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            f.SetPixel(x, y, uint8_t((x * 7 + y * 3) & 0xFF));
    wide.SetFrameTime(1, 40);
    spr.Reset();
    spr.SetProject(&wide);
    // The region fields limit the write to a 10 x 4 window at left 3, top 2 of the 20 x 10
    // picture.
    spr.regionLeft = 3, spr.regionTop = 2, spr.regionWidth = 10, spr.regionHeight = 4;
    spr.SetFileName(folder / "region.spr");
    ASSERT_TRUE(spr.Write(*wide.Animation(kLayerColour), nullptr, error)) << error;
    EXPECT_EQ(LoadBytes(folder / "region.spr"), LoadBytes(Gold("spr_region.spr")));
}

TEST_F(SprBmf, SpriteReaderReadsTheGoldenFileThroughTheRegistry) {
    std::string error;
    // The reader comes from content detection of the golden file, not from its key.
    TAnimationFileAccessor* reader = registry.FindAnimationAccessorForFile(Gold("spr_transp.spr"), false, error);
    ASSERT_NE(reader, nullptr) << error;
    ASSERT_EQ(reader->GetTypeKey(), "spr");
    struct Case {
        const char* what;
        int count;          // frames asked for (0: all)
        int32_t w, h;       // the project's size
        int expectedFrames; // frames that arrive
    };
    const Case cases[] = {
        {"all", 0, 16, 8, 2},
        {"five asked, two there", 5, 16, 8, 2},
        {"one asked: the trailer is still found after the file's last frame", 1, 16, 8, 1},
        {"clipped to a smaller project", 0, 10, 5, 2},
    };
    TProject expected;
    SpriteProject(expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProject project;
        ASSERT_TRUE(project.SetSize(c.w, c.h, 2));
        // Frame 2 is filled with 77 first, so the one-frame case can show that frame 2 was never
        // written.
        project.ColorFrame(2)->Fill(77);
        reader->Reset();
        reader->SetProject(&project);
        reader->SetFileName(Gold("spr_transp.spr"));
        // 0 asks for all frames; asking for more than the file holds yields only the frames it
        // has.
        reader->count = c.count;
        ASSERT_TRUE(reader->Read(*project.Animation(kLayerColour), nullptr, error)) << error;
        // The transparent colour and frame count come from the file whatever count asked for.
        EXPECT_EQ(reader->GetTransparentColor(), 0);
        EXPECT_EQ(reader->GetFrameCount(), 2);
        for (int n = 1; n <= c.expectedFrames; ++n) {
            const TFrame& got = *project.ColorFrame(n);
            // Only the project's own area is compared, so the clipped case checks the top-left 10
            // x 5 of each 16 x 8 frame.
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x)
                    ASSERT_EQ(got.GetPixel(x, y), expected.ColorFrame(n)->GetPixel(x, y)) << x << "," << y;
            EXPECT_TRUE(SameRgb(got.Palette(), SpritePalette()));
            EXPECT_EQ(project.FrameTime(n), 30 + 10 * n);
        }
        if (c.expectedFrames == 1) {
            EXPECT_EQ(project.ColorFrame(2)->GetPixel(0, 0), 77);
        }
    }
}

TEST_F(SprBmf, SpriteFailuresKeepWhatTheyMust) {
    TProject project;
    SpriteProject(project);
    TAnimationFileAccessorSpr spr;
    std::string error;
    // A short file: the first frame arrives, the second fails.
    Bytes cut = LoadBytes(Gold("spr_plain.spr"));
    // Keeps the first 9 + 898 + 100 = 1007 bytes of the plain file.
    cut.resize(9 + 898 + 100);
    testing::StoreBytes(folder / "cut.spr", cut);
    TProject target;
    ASSERT_TRUE(target.SetSize(16, 8, 2));
    spr.SetFileName(folder / "cut.spr");
    spr.SetProject(&target);
    EXPECT_FALSE(spr.Read(*target.Animation(kLayerColour), nullptr, error));
    EXPECT_EQ(error, "Error while loading sprite File! [" + folder / "cut.spr" + "]");
    // (5, 1) of frame 1 is 5 + 16 = 21 by SpriteProject's formula, so the frame read before the
    // failure stays in the project.
    EXPECT_EQ(target.ColorFrame(1)->GetPixel(5, 1), 21);

    // A five-byte file with a wrong signature; ReadOwnInfo alone rejects it.
    testing::StoreBytes(folder / "bad.spr", Bytes{'S', 'P', 'X', 1, 0});
    spr.SetFileName(folder / "bad.spr");
    EXPECT_FALSE(spr.ReadOwnInfo(error));
    EXPECT_EQ(error, "Not a valid sprite File! [" + folder / "bad.spr" + "]");

    // A save stopped by the user says so and leaves the previous file as it was.
    const std::string target_file = folder / "kept.spr";
    testing::StoreBytes(target_file, Bytes{1, 2, 3});
    // The fake progress cancels at its first poll, before any frame is written.
    services.progress.cancelAfterPolls = 0;
    spr.Reset();
    spr.SetProject(&project);
    spr.SetFileName(target_file);
    EXPECT_FALSE(spr.Write(*project.Animation(kLayerColour), nullptr, error));
    EXPECT_EQ(error, "Saving was cancelled: the previous file is kept. [" + target_file + "]");
    EXPECT_EQ(LoadBytes(target_file), Bytes({1, 2, 3}));
}

// The font image of make_spr_bmf.py: row 0 "9 0 0 9 0 0 9", glyph pixels (x + y) % 9 below.
void FontImage(TFrame& frame) {
    // 7 x 5 with row 0 as separator row and four glyph rows below.
    ASSERT_TRUE(frame.SetSize(7, 5));
    TPaletteEntries p{};
    // Index 0 stays black; entry 9 is grey 252 and every other entry has its low two bits cleared
    // by & 0xFC, e.g. entry 1 is (4, 196, 8).
    for (int i = 1; i < 64; ++i)
        p[size_t(i)] = i == 9 ? TPaletteEntry{252, 252, 252, 0}
                              : TPaletteEntry{uint8_t((4 * i) & 0xFC), uint8_t((200 - 3 * i) & 0xFC),
                                              uint8_t((8 * i) & 0xFC), 0};
    frame.SetPalettes(p, p);
    for (int32_t x = 0; x < 7; ++x)
        frame.SetPixel(x, 0, x % 3 ? 0 : 9);
    for (int32_t y = 1; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            frame.SetPixel(x, y, uint8_t(x % 3 ? (x + y) % 9 : 0));
}

TEST_F(SprBmf, BmfWriterMatchesTheGoldenFileAndReadsBackTheSameImage) {
    TFrame font;
    FontImage(font);
    std::string error;
    // Asks for the bmf key with both reading and writing.
    TImageFileAccessor* bmf = registry.FindImageAccessor("bmf", true, true);
    ASSERT_NE(bmf, nullptr);
    bmf->Reset();
    bmf->SetFileName(folder / "ours.bmf");
    ASSERT_TRUE(bmf->Write(font, nullptr, error)) << error;
    EXPECT_EQ(LoadBytes(folder / "ours.bmf"), LoadBytes(Gold("bmf_font.bmf")));

    // Detection of the golden file must pick bmf by content before it is read back.
    TImageFileAccessor* reader = registry.FindImageAccessorForFile(Gold("bmf_font.bmf"), error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->GetTypeKey(), "bmf");
    reader->Reset();
    reader->SetFileName(Gold("bmf_font.bmf"));
    // ReadOwnInfo supplies the size before Read; back is sized to match.
    ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
    EXPECT_EQ(reader->GetWidth(), 7);
    EXPECT_EQ(reader->GetHeight(), 5);
    TFrame back;
    ASSERT_TRUE(back.SetSize(7, 5));
    ASSERT_TRUE(reader->Read(back, nullptr, error)) << error;
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(back.GetPixel(x, y), font.GetPixel(x, y)) << x << "," << y;
    EXPECT_TRUE(SameRgb(back.Palette(), font.Palette()));
}

TEST_F(SprBmf, BmfMissingCodesOffsetsAndSpaceFollowTheLayout) {
    const Bytes bytes = LoadBytes(Gold("bmf_gaps.bmf"));
    BmfInfo info;
    // Height 12 comes from the glyph offsets, not from a separator row over glyph rows as in
    // FontImage.
    ASSERT_EQ(ReadBmfInfo(bytes, info), "");
    EXPECT_EQ(info.width, 14);
    EXPECT_EQ(info.height, 12) << "y offset 2 and height 9 under a line height of 8";
    IndexedImage image;
    ASSERT_EQ(DecodeBmf(bytes, image), "");
    std::string row0;
    for (int32_t x = 0; x < image.width; ++x)
        row0 += char('0' + image.pixels[size_t(x)]);
    // Separator (entry 1, the one nearest to white) after "!" at 4, the empty '"' at 5 with its
    // separator at 6, "#" at 7-10, separator 11, "$" at 12, separator 13.
    EXPECT_EQ(row0, "10001010000101");
    EXPECT_EQ(image.pixels[size_t(1 * 14 + 1)], 2);
    EXPECT_EQ(image.pixels[size_t(1 * 14 + 7)], 3);
    EXPECT_EQ(image.pixels[size_t(2 * 14 + 12)], 0);
    EXPECT_EQ(image.pixels[size_t(3 * 14 + 12)], 2);
    EXPECT_EQ(image.palette[2].red, 40);

    TFrame frame;
    ASSERT_TRUE(frame.SetSize(image.width, image.height));
    // The decoded indexes go into a frame so TBitmapFont rebuilds glyphs from the separators: four
    // of them, with the empty '"' keeping its one column.
    std::copy(image.pixels.begin(), image.pixels.end(), frame.Pixels());
    TBitmapFont font;
    ASSERT_TRUE(font.Build(frame, nullptr));
    EXPECT_EQ(font.GlyphCount(), 4);
    EXPECT_EQ(font.FindGlyph('"').colour->Width(), 1);
}

TEST_F(SprBmf, BmfReadErrorsAndWriterLimits) {
    // Sixteen zero bytes fail with the open error; the temporary image is never looked at.
    EXPECT_EQ(DecodeBmf(Bytes(16, 0), *std::make_unique<IndexedImage>()), "Error opening File!");
    Bytes shortPalette = LoadBytes(Gold("bmf_gaps.bmf"));
    // Cut to 20 bytes the file fails while loading; so does one short of 3 pixel bytes.
    shortPalette.resize(20);
    IndexedImage image;
    EXPECT_EQ(DecodeBmf(shortPalette, image), "Error while loading Image!");
    Bytes cutPixels = LoadBytes(Gold("bmf_gaps.bmf"));
    cutPixels.resize(cutPixels.size() - 3);
    EXPECT_EQ(DecodeBmf(cutPixels, image), "Error while loading Image!");

    struct Limit {
        const char* what;
        int32_t width, height;
        int highest;
        int glyphs;
        const char* error;
    };
    // Width 2 * glyphs + 1 puts separators at 0, 2 up to 2(glyphs - 1), one column of glyph after
    // each, and gives the last glyph the final two columns: 447 for 223 glyphs. Height 257 leaves
    // 256 glyph rows under row 0, one past 255.
    const Limit limits[] = {
        {"highest index 63", 8, 3, 63, 1, ""},
        {"highest index 64", 8, 3, 64, 1, "The BMF File Format can only be used with a Maximum of 64 Colors."},
        {"223 glyphs", 2 * 223 + 1, 3, 5, 223, ""},
        {"224 glyphs", 2 * 224 + 1, 3, 5, 224, "The BMF File Format can hold at most 223 Characters."},
        {"glyph 256 high", 8, 257, 5, 1, "The BMF File Format can only hold Characters of at most 255 x 255 Pixels."},
        {"glyph 256 wide", 258, 3, 5, 1, "The BMF File Format can only hold Characters of at most 255 x 255 Pixels."},
    };
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.what);
        TFrame frame;
        ASSERT_TRUE(frame.SetSize(l.width, l.height));
        // Separators (index 1) at every second column for `glyphs` glyphs; the last glyph runs to the edge.
        frame.SetPixel(0, 0, 1);
        for (int k = 1; k < l.glyphs; ++k)
            frame.SetPixel(2 * k, 0, 1);
        // The highest index sits at (1, 1), inside the first glyph.
        frame.SetPixel(1, 1, uint8_t(l.highest));
        Bytes out;
        EXPECT_EQ(EncodeBmf(frame, out), l.error);
        // A failed encode leaves out empty; a successful one fills it.
        EXPECT_EQ(out.empty(), *l.error != 0);
    }
}

} // namespace
} // namespace quillet
