// Palette and stencil files, and type detection on hand-made heads (short files, signatures, the
// extension and size rules).
#include "formats/detect.h"
#include "formats/file.h"
#include "formats/palette_files.h"
#include "formats/stencil_file.h"
#include "formats/temp_folder.h"
#include "support/fakes.h"

#include <cstring>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::LoadBytes;
using testing::StoreBytes;
using testing::TempFolder;

// Builds a full 256-entry palette in which entry i is {i, i*7, 255-i, 0}, with the green byte
// wrapping; for example, entry 40 is {40, 24, 215, 0}. Each component differs from entry to entry,
// so a shifted, swapped or dropped entry shows up in a comparison. The fourth byte is 0 because it
// does not survive every format.
TPaletteEntries Ramp() {
    TPaletteEntries p{};
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i), 0};
    return p;
}

TEST(PaletteFiles, RoundTripsAndSizes) {
    TempFolder dir;
    struct Case {
        PaletteFileKind kind;
        size_t size;
        bool exact; // RGB 555 keeps 5 bits per component
    };
    // The expected sizes are 256 entries times 3 bytes for RGB (768) and times 2 bytes for RGB 555
    // (512). RIFF takes 1048 bytes: the 24-byte head built in RiffCountsAndFlags plus 256 entries
    // of 4 bytes.
    for (Case c : {Case{PaletteFileKind::Rgb, 768, true}, Case{PaletteFileKind::Rgb555, 512, false},
                   Case{PaletteFileKind::Riff, 1048, true}}) {
        SCOPED_TRACE(c.size);
        std::string error;
        // Each case writes to the same name, so every pass overwrites the file left by the one
        // before.
        const std::string file = dir / "p.pal";
        ASSERT_TRUE(WritePaletteFile(c.kind, file, Ramp(), error)) << error;
        EXPECT_EQ(LoadBytes(file).size(), c.size);
        TPaletteEntries back{};
        ASSERT_TRUE(ReadPaletteFile(c.kind, file, back, error)) << error;
        for (size_t i = 0; i < 256; ++i) {
            const TPaletteEntry want = Ramp()[i];
            if (c.exact) {
                EXPECT_EQ(back[i], want);
            } else {
                // RGB 555 keeps the top 5 bits and scales them back to 0..255; for example, red
                // 200 becomes 200/8 = 25 and then 25*255/31 = 205. Green is not checked here, only
                // red and blue.
                EXPECT_EQ(back[i].red, want.red / 8 * 255 / 31);
                EXPECT_EQ(back[i].blue, want.blue / 8 * 255 / 31);
            }
        }
    }
}

TEST(PaletteFiles, Rgb555Words) {
    std::vector<uint8_t> words(512, 0);
    // The two bytes form one little-endian 16-bit word per entry, low byte first.
    words[0] = 0xFF;
    words[1] = 0x7F; // 0x7FFF: white
    TPaletteEntries p{};
    std::string error;
    ASSERT_TRUE(DecodePaletteFile(PaletteFileKind::Rgb555, words, "x", p, error));
    EXPECT_EQ(p[0], (TPaletteEntry{255, 255, 255, 0}));
    TPaletteEntries red{};
    red[0] = {200, 0, 0, 0};
    // Red sits in the low 5 bits of the first byte: 200/8 = 25.
    EXPECT_EQ(EncodePaletteFile(PaletteFileKind::Rgb555, red)[0] & 31, 25);
}

TEST(PaletteFiles, RiffCountsAndFlags) {
    auto riff = [](uint16_t count, size_t entries) {
        // The head is "RIFF", a zero size, "PAL ", "data", a zero chunk size, the bytes 0 and 3,
        // and then the 16-bit little-endian entry count. That makes 24 bytes, followed by 4 bytes
        // per entry.
        std::vector<uint8_t> b = {'R',
                                  'I',
                                  'F',
                                  'F',
                                  0,
                                  0,
                                  0,
                                  0,
                                  'P',
                                  'A',
                                  'L',
                                  ' ',
                                  'd',
                                  'a',
                                  't',
                                  'a',
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  3,
                                  uint8_t(count),
                                  uint8_t(count >> 8)};
        // Each entry is red=i, green 1, blue 2 and flag byte 0xFF. The decoder is expected to drop
        // the flag, since p[15] comes back with 0 in its fourth byte.
        for (size_t i = 0; i < entries; ++i)
            b.insert(b.end(), {uint8_t(i), 1, 2, 0xFF});
        return b;
    };
    TPaletteEntries p = Ramp();
    std::string error;
    // The palette starts out as Ramp(), so the check on p[16] proves the decoder clears the
    // entries the count leaves out and does not keep the old ones.
    ASSERT_TRUE(DecodePaletteFile(PaletteFileKind::Riff, riff(16, 16), "x", p, error));
    EXPECT_EQ(p[15], (TPaletteEntry{15, 1, 2, 0}));
    EXPECT_EQ(p[16], TPaletteEntry{}) << "the rest is cleared";
    // A count over 256 reads the 256 entries there are.
    ASSERT_TRUE(DecodePaletteFile(PaletteFileKind::Riff, riff(1000, 256), "x", p, error));
    EXPECT_EQ(p[255].red, 255);
    // Entries the count promises but the file lacks.
    EXPECT_FALSE(DecodePaletteFile(PaletteFileKind::Riff, riff(300, 200), "x", p, error));
    EXPECT_EQ(error, "Error while loading Palette File!\r\nx");
}

TEST(PaletteFiles, RefusedFiles) {
    TempFolder dir;
    const std::string unknown = "Unknown Palette File type!\r\n";
    // Each file has a wrong size or a wrong head for the kind it is read as. 769 is one byte more
    // than an RGB palette, and 1024 is not the 512 bytes of RGB 555.
    StoreBytes(dir / "769.pal", std::vector<uint8_t>(769, 1));
    StoreBytes(dir / "1024.pal", std::vector<uint8_t>(1024, 1));
    // Forty bytes with no "RIFF" head are reported as an unknown type. The 11-byte "RIFF…PAL" file
    // below has the right start but is cut short, so it is reported as a loading error instead.
    StoreBytes(dir / "nopal.pal", std::vector<uint8_t>(40, 'x'));
    StoreBytes(dir / "riffcut.pal", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'P', 'A', 'L'});
    struct Case {
        PaletteFileKind kind;
        const char* file;
        std::string error;
    };
    const Case cases[] = {
        {PaletteFileKind::Rgb, "769.pal", unknown},
        {PaletteFileKind::Rgb555, "1024.pal", unknown},
        {PaletteFileKind::Riff, "nopal.pal", unknown},
        {PaletteFileKind::Riff, "riffcut.pal", "Error while loading Palette File!\r\n"},
        {PaletteFileKind::Rgb, "missing.pal", "Error while loading Palette File!\r\n"},
    };
    for (const auto& c : cases) {
        TPaletteEntries p = Ramp();
        std::string error;
        EXPECT_FALSE(ReadPaletteFile(c.kind, dir / c.file, p, error)) << c.file;
        EXPECT_EQ(error, c.error + (dir / c.file));
        // Every refusal must leave the caller's palette exactly as it was, with no partial decode.
        EXPECT_EQ(p, Ramp()) << "untouched on failure";
    }
    std::string error;
    // The folder "no" does not exist, so creating the file fails and the save error carries the
    // full path.
    EXPECT_FALSE(WritePaletteFile(PaletteFileKind::Rgb, dir / "no/such.pal", Ramp(), error));
    EXPECT_EQ(error, "Error while saving Palette File!\r\n" + (dir / "no/such.pal"));
}

TEST(StencilFiles, ReadWriteAndRefusals) {
    testing::FakeServices fake;
    TempFolder dir;
    StencilTable table{};
    // Indexes 0, 17 and 255 cover both ends of the table and one index in the middle.
    table[0] = table[17] = table[255] = true;
    std::string error;
    ASSERT_TRUE(WriteStencilFile(dir / "s.stn", table, error)) << error;
    auto bytes = LoadBytes(dir / "s.stn");
    // The stencil file holds one byte per palette index, 1 for a set entry and 0 otherwise, which
    // makes 256 bytes in all.
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes[17], 1);
    EXPECT_EQ(bytes[18], 0);
    StencilTable back{};
    ASSERT_TRUE(ReadStencilFile(dir / "s.stn", back, error)) << error;
    EXPECT_EQ(back, table);

    // Even one byte short of 256 is refused. The table from the earlier read must stay unchanged.
    StoreBytes(dir / "short.stn", std::vector<uint8_t>(255, 1));
    EXPECT_FALSE(ReadStencilFile(dir / "short.stn", back, error));
    EXPECT_EQ(error, "Not a valid stencil File!");
    EXPECT_EQ(back, table);
    // Only the missing file gives the loading error, which tells it apart from the invalid-content
    // message above. Unlike the palette errors, none of these messages carries the path.
    EXPECT_FALSE(ReadStencilFile(dir / "none.stn", back, error));
    EXPECT_EQ(error, "Error while loading stencil File!");
    EXPECT_FALSE(WriteStencilFile(dir / "no/x.stn", table, error));
    EXPECT_EQ(error, "Error while saving stencil File!");

    // ".stn" is appended only when the last path component lacks it, and the check ignores case. A
    // ".stn" in a folder name does not count, so "/d.stn/mask" still gets the suffix.
    EXPECT_EQ(StencilSaveName("/d/mask"), "/d/mask.stn");
    EXPECT_EQ(StencilSaveName("/d/mask.STN"), "/d/mask.STN");
    EXPECT_EQ(StencilSaveName("/d.stn/mask"), "/d.stn/mask.stn");
}

// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> Head(std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> parts, size_t size) {
    // The filler 0x55 is neither 0 nor any signature byte, so only the placed parts can match a
    // rule. Bytes that would land past size are dropped, which makes it easy to cut a head short.
    std::vector<uint8_t> b(size, 0x55);
    for (const auto& [at, bytes] : parts)
        for (size_t i = 0; i < bytes.size() && at + i < size; ++i)
            b[at + i] = bytes[i];
    return b;
}
// Copies the characters without the terminating zero, so Str("BM") is exactly two bytes.
std::vector<uint8_t> Str(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

TEST(DetectTypeKey, RulesOnHandMadeHeads) {
    const std::vector<uint8_t> bmp40_8 = Head({{0, Str("BM")}, {14, {40, 0, 0, 0}}, {28, {8, 0}}}, 64);
    const std::vector<uint8_t> bmp40_24 = Head({{0, Str("BM")}, {14, {40, 0, 0, 0}}, {28, {24, 0}}}, 64);
    // The OS/2 head is 12 bytes long (the value at offset 14), and its bit count sits at offset
    // 24. The 24 written at offset 28 is a decoy: reading it would give "bmp24", but the expected
    // key is "bmp".
    const std::vector<uint8_t> os2_8 =
        Head({{0, Str("BM")}, {14, {12, 0, 0, 0}}, {24, {8, 0}}, {28, {24, 0}}}, 64);
    // This is the PNG signature followed by the IHDR chunk. Offset 24 is the bit depth (8) and
    // offset 25 is the colour type, where 3 means indexed.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D',
                                      'R',  0,   0,   0,   1,    0,    0,    0,    1, 8, 3, 0,  0,   0};
    std::vector<uint8_t> png24 = png;
    // Colour type 2 is truecolour RGB, which is expected to map to "png24".
    png24[25] = 2;
    // A TGA head with image type 2 at byte 2 and pixel depth 24 at byte 16. The cases below show
    // that it is recognised only under a .tga name, whatever its case.
    const std::vector<uint8_t> tga = Head({{0, {0, 0, 2, 0, 0, 0}}, {16, {24}}}, 18);
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        // The "empty" cases pass 0 explicitly; the others use -1.
        int64_t size; // -1: the head's size
        const char* name;
        const char* key;
    };
    // Each case names the rule it probes. Short heads give "" rather than a guess: 3 bytes, 11
    // bytes of "BM", and a 28-byte Windows BMP whose bit count at offsets 28–29 falls just
    // outside. The name decides "cut" and "gbcel". File size alone decides the raw palettes: 768
    // bytes gives "rgbpal" under any name, and 1024 bytes named .pal gives "rgb555pal". Close
    // sizes such as 500 or 1000 give "".
    const Case cases[] = {
        {"empty", {}, 0, "a.pal", ""},
        {"empty cel", {}, 0, "a.cel", ""},
        {"3 bytes", {'B', 'M', 0}, -1, "a.bmp", ""},
        {"3 bytes icon-like", {0, 0, 1}, -1, "a.ico", ""},
        {"11 bytes of BM", Head({{0, Str("BM")}}, 11), -1, "a.bmp", ""},
        {"28-byte Windows BMP lacks its bit count", Head({{0, Str("BM")}, {14, {40, 0, 0, 0}}}, 28), -1,
         "a.bmp", ""},
        {"28-byte OS/2 BMP", std::vector<uint8_t>(os2_8.begin(), os2_8.begin() + 28), -1, "a.bmp", "bmp"},
        {"OS/2 bit count at its own offset", os2_8, -1, "a.bmp", "bmp"},
        {"BMP 8", bmp40_8, -1, "x.dat", "bmp"},
        {"BMP 24", bmp40_24, -1, "x.dat", "bmp24"},
        {"bmf", {0xE1, 0xE6, 0xD5, 0x1A}, -1, "f.bmf", "bmf"},
        {"ani", Head({{0, Str("RIFF")}, {8, Str("ACON")}}, 12), -1, "a.ani", "ani"},
        {"avi", Head({{0, Str("RIFF")}, {8, Str("AVI ")}}, 12), -1, "a.avi", "avi"},
        {"riff palette", Head({{0, Str("RIFF")}, {8, Str("PAL ")}}, 24), -1, "a.pal", "mspal"},
        {"exif jpeg", {0xFF, 0xD8, 0xFF, 0xE1, 0, 0x10, 'E', 'x', 'i', 'f', 0}, -1, "a.jpg", "jpg"},
        {"ilbm", Head({{0, Str("FORM")}, {8, Str("ILBM")}}, 12), -1, "a", "iff"},
        {"pbm", Head({{0, Str("FORM")}, {8, Str("PBM ")}}, 12), -1, "a", "lbm"},
        {"anim", Head({{0, Str("FORM")}, {8, Str("ANIM")}}, 12), -1, "a", "iffani"},
        {"spr", Str("SPR1"), -1, "a", "spr"},
        {"flc", Head({{4, {0x12, 0xAF}}}, 128), -1, "a", "flc"},
        {"fli", Head({{4, {0x11, 0xAF}}}, 128), -1, "a", "fli"},
        {"png 8", png, -1, "a.png", "png"},
        {"png rgb", png24, -1, "a.png", "png24"},
        {"png cut before IHDR", std::vector<uint8_t>(png.begin(), png.begin() + 8), -1, "a.png", ""},
        {"tga", tga, -1, "a.TGA", "tga24"},
        {"tga bytes under another name", tga, -1, "a.dat", ""},
        {"icon", {0, 0, 1, 0, 1, 0}, -1, "a.ico", "ico"},
        {"cut by name", Head({}, 40), -1, "a.CUT", "cut"},
        {"cel 512", Head({}, 512), -1, "a.cel", "gbcel"},
        {"cel 500", Head({}, 500), -1, "a.cel", ""},
        {"768 bytes of any name", Head({}, 768), -1, "a.dat", "rgbpal"},
        {"palette with blue 1 first", Head({{0, {0, 0, 1}}}, 768), -1, "a.dat", "rgbpal"},
        {"pal 1024", Head({}, 1024), -1, "a.pal", "rgb555pal"},
        {"pal 1000", Head({}, 1000), -1, "a.pal", ""},
    };
    for (const auto& c : cases) {
        DetectContext context;
        context.fileName = c.name;
        // A fresh context for each case, so a name or size cannot leak from one case into the
        // next.
        context.fileSize = c.size >= 0 ? c.size : int64_t(c.head.size());
        EXPECT_EQ(DetectTypeKey(c.head, context), c.key) << c.what;
    }
}

TEST(DetectFileType, StripLayoutAndErrors) {
    TempFolder dir;
    const auto bmp = Head({{0, Str("BM")}, {14, {40, 0, 0, 0}}, {28, {8, 0}}}, 64);
    StoreBytes(dir / "walk.bmp", bmp);
    StoreBytes(dir / "plain.bmp", bmp);
    // The one-byte "walk.asd" sits next to "walk.bmp". Its mere presence is what turns that BMP
    // into "sbmp" outside image mode, while "plain.bmp", which has no such neighbour, stays "bmp".
    StoreBytes(dir / "walk.asd", {1});
    struct Case {
        const char* file;
        bool imageMode;
        bool force;
        const char* key;
    };
    // Image mode keeps "bmp" even when the neighbour exists. Forcing gives "sbmp" even in image
    // mode, with no neighbour at all.
    for (Case c : {Case{"walk.bmp", true, false, "bmp"}, Case{"walk.bmp", false, false, "sbmp"},
                   Case{"plain.bmp", false, false, "bmp"}, Case{"plain.bmp", true, true, "sbmp"}}) {
        // The "stale" values prove that both outputs are overwritten on success, and that the
        // error is cleared.
        std::string key = "stale", error = "stale";
        ASSERT_TRUE(DetectFileType(dir / c.file, c.imageMode, key, error, c.force));
        EXPECT_EQ(key, c.key) << c.file << c.imageMode << c.force;
        EXPECT_EQ(error, "");
    }
    testing::FakeServices fake;
    std::string key = "stale", error;
    // On a failed open the key is emptied and the message wraps the path in brackets.
    EXPECT_FALSE(DetectFileType(dir / "none.bmp", true, key, error));
    EXPECT_EQ(key, "");
    EXPECT_EQ(error, "Error opening File! [" + (dir / "none.bmp") + "]");
}

} // namespace
} // namespace quillet
