// Our BMP and PCX codecs on small hand-made files: layout details, malformed input, and the files we
// write as ImageMagick and PIL read them.
#include "formats/bmp_codec.h"
#include "formats/file.h"
#include "formats/file_bytes.h"
#include "formats/image_tools.h"
#include "formats/limits.h"
#include "formats/pcx_codec.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using namespace quillet::testing;

// Builds a w×h test image whose pixel i gets index (i*7 + i/w) mod (highestIndex+1), so every
// index lies in 0..highestIndex; for example, with w=5 and highestIndex=9, pixel 6 gets (42+1) mod
// 10 = 3. The row term i/w keeps the rows from simply repeating.
IndexedImage Picture(int w, int h, int highestIndex) {
    IndexedImage img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i)
        img.pixels.push_back(uint8_t((i * 7 + i / w) % (highestIndex + 1)));
    // All 256 palette entries are filled, even when fewer indices are used. Writers that shorten
    // the palette can then be checked for zero entries beyond their depth. Blue is i*3 and wraps
    // modulo 256.
    for (int i = 0; i < 256; ++i)
        img.palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    return img;
}

// A BMP with a 40-byte header; `pixels` is the raw data placed after the palette.
std::vector<uint8_t> MakeBmp(int32_t w, int32_t h, int bits, uint32_t compression, uint32_t colours,
                             const std::vector<uint8_t>& pixels, int64_t dataOffset = -1) {
    std::vector<uint8_t> out;
    // Palette size in bytes: at 8 bits or fewer, the declared colour count, or 2^bits when that
    // count is 0, times four bytes per entry; none above 8 bits. For example, 8 bits with 16
    // colours gives 64 bytes, and 4 bits with 0 colours also gives 16 entries, or 64 bytes.
    const uint32_t paletteBytes = (bits <= 8 ? (colours ? colours : 1u << bits) : 0) * 4;
    // By default the pixel data starts right after the 14-byte file header, the 40-byte info
    // header and the palette. An explicit offset lets a test insert junk or point past the end.
    const uint32_t offset = dataOffset >= 0 ? uint32_t(dataOffset) : 54 + paletteBytes;
    PutBytes(out, "BM", 2);
    // The size field counts only header, palette and pixels, not any gap created by an explicit
    // offset.
    PutU32(out, uint32_t(54 + paletteBytes + pixels.size()));
    PutU32(out, 0);
    PutU32(out, offset);
    // The info header size sits at byte 14; withHeaderSize below overwrites its low byte.
    PutU32(out, 40);
    PutU32(out, uint32_t(w));
    // Height is written as given, so a negative value produces a top-down bitmap and INT32_MIN
    // passes straight through.
    PutU32(out, uint32_t(h));
    PutU16(out, 1);
    PutU16(out, uint32_t(bits));
    // Compression values used by the tests: 0 for plain rows, 1 for RLE8, 2 for RLE4.
    PutU32(out, compression);
    PutU32(out, uint32_t(pixels.size()));
    PutU32(out, 0);
    PutU32(out, 0);
    // The colours-used field starts at byte 46; hugeColours pokes bytes 46 and 49 of it.
    PutU32(out, colours);
    PutU32(out, 0);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i)
        PutU32(out, i * 0x010101);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Turns success into "ok" so the case tables can compare a single string per input.
std::string BmpError(const std::vector<uint8_t>& bytes) {
    BmpPicture picture;
    std::string error;
    if (DecodeBmp(bytes, "f.bmp", picture, error)) return "ok";
    return error;
}

TEST(BmpRead, Rle8DeltaSkipsAndEndCodes) {
    // 4×3, bottom row first: run of 3×5; delta (1,1); end of row; absolute 9 8 7; end of bitmap.
    const std::vector<uint8_t> rle = {3, 5, 0, 2, 1, 1, 0, 0, 0, 3, 9, 8, 7, 0, 0, 1};
    BmpPicture p;
    std::string error;
    ASSERT_TRUE(DecodeBmp(MakeBmp(4, 3, 8, 1, 16, rle), "f", p, error)) << error;
    // Decoded pixels come out top row first, so the bottom row, which the stream fills first, is
    // last.
    const std::vector<uint8_t> expect = {9, 8, 7, 0, //
                                         0, 0, 0, 0, // crossed by the delta and ended: untouched
                                         5, 5, 5, 0};
    EXPECT_EQ(p.indexed.pixels, expect);
    // The colour count follows the header's declared 16, not the 256 the bit depth allows.
    EXPECT_EQ(p.indexed.colours, 16);
}

TEST(BmpRead, Rle4NibblesAndOddAbsoluteRun) {
    // 8×1: run of 3 alternating 1,2; absolute run of 5 nibbles (3 bytes, padded to even); end.
    const std::vector<uint8_t> rle = {3, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1};
    BmpPicture p;
    std::string error;
    ASSERT_TRUE(DecodeBmp(MakeBmp(8, 1, 4, 2, 0, rle), "f", p, error)) << error;
    // Nibbles are taken high first; of the absolute bytes 0x34 0x56 0x70 only five nibbles count,
    // so the trailing 0 nibble is dropped.
    EXPECT_EQ(p.indexed.pixels, (std::vector<uint8_t>{1, 2, 1, 3, 4, 5, 6, 7}));
}

TEST(BmpRead, TopDownAndDataOffsetFromHeader) {
    // 2×2 top-down, with 6 junk bytes between the palette and the pixel rows.
    std::vector<uint8_t> data = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 0, 0, 3, 4, 0, 0};
    // The palette holds 8 entries, or 32 bytes, so the offset 54+32+6 skips exactly the six 0xAA
    // bytes. Each 2-pixel row is padded to 4 bytes.
    auto bytes = MakeBmp(2, -2, 8, 0, 8, data, 54 + 32 + 6);
    BmpPicture p;
    std::string error;
    ASSERT_TRUE(DecodeBmp(bytes, "f", p, error)) << error;
    EXPECT_TRUE(p.info.topDown);
    // With top-down storage, the file row order already matches the decoded order.
    EXPECT_EQ(p.indexed.pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(BmpRead, MalformedInputGivesErrorTexts) {
    const std::string invalid = "Not a valid BMP Image! [f.bmp]";
    const std::string shortRead = "Error reading File! [f.bmp]";
    const std::string rle = "Error in BMP-RLE4 compression. Could not read BMP File. [f.bmp]";
    auto withHeaderSize = [](uint32_t size) {
        auto b = MakeBmp(1, 1, 24, 0, 0, {0, 0, 0, 0});
        // Only the low byte of the 40 is replaced, so the header size becomes exactly the value
        // given.
        b[14] = uint8_t(size);
        return b;
    };
    // A 4×4 8-bit image needs four 4-byte rows, or 16 bytes, but only 15 are supplied.
    auto truncated = MakeBmp(4, 4, 8, 0, 0, std::vector<uint8_t>(15));
    auto hugeColours = MakeBmp(1, 1, 8, 0, 0, {0, 0, 0, 0});
    hugeColours[46] = 0xFF; // 255 + 0x10000 × … colours declared, far more than the file holds
    // Byte 49 is the top byte of the colours-used field, so the declared count is far above 256.
    hugeColours[49] = 0x7F;
    // The file is cut to 60 bytes, six bytes into the palette, so the failure must come from the
    // short read rather than from the count check.
    hugeColours.resize(60);
    auto headerCut = MakeBmp(1, 1, 8, 0, 0, {});
    // The cut at 30 bytes falls inside the 40-byte info header.
    headerCut.resize(30);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // Expected texts per input. Size refusals use TooLargeError, whose height for INT32_MIN is its
    // magnitude 2147483648. RLE faults share one text. A run longer than the row is clipped rather
    // than refused.
    const Case cases[] = {
        {"empty", {}, shortRead},
        {"not BM", {'X', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}, invalid},
        {"header cut", headerCut, shortRead},
        {"header size 5", withHeaderSize(5), invalid},
        {"negative width", MakeBmp(-4, 1, 8, 0, 0, {0, 0, 0, 0}), invalid},
        {"zero height", MakeBmp(4, 0, 8, 0, 0, {}), invalid},
        {"huge width", MakeBmp(40000, 1, 8, 0, 0, {}), TooLargeError(40000, 1, "f.bmp")},
        {"most negative height", MakeBmp(1, INT32_MIN, 8, 0, 0, {}), TooLargeError(1, 2147483648, "f.bmp")},
        {"bit count 7", MakeBmp(1, 1, 7, 0, 0, {0, 0, 0, 0}), invalid},
        {"RLE8 on 4 bits", MakeBmp(1, 1, 4, 1, 0, {0, 1}), invalid},
        {"top-down RLE", MakeBmp(1, -1, 8, 1, 0, {0, 1}), invalid},
        {"palette count over 256 in a cut file", hugeColours, shortRead},
        {"data offset beyond the file", MakeBmp(1, 1, 24, 0, 0, {0, 0, 0, 0}, 5000), invalid},
        {"rows cut short", truncated, shortRead},
        {"RLE without end code", MakeBmp(2, 2, 8, 1, 0, {2, 1, 0, 0}), rle},
        {"RLE run above the top", MakeBmp(2, 1, 8, 1, 0, {0, 0, 2, 1, 0, 1}), rle},
        {"RLE delta above the top", MakeBmp(2, 2, 8, 1, 0, {0, 2, 0, 5, 0, 1}), rle},
        {"RLE absolute run cut", MakeBmp(8, 1, 8, 1, 0, {0, 8, 1, 2}), rle},
        {"RLE past the row end is clipped", MakeBmp(2, 1, 8, 1, 0, {9, 1, 0, 1}), "ok"},
    };
    // The fake services stay alive for the whole loop; MemoryBudgetRefusal shows that their memory
    // figure can decide a decode.
    FakeServices fake;
    for (const auto& c : cases)
        EXPECT_EQ(BmpError(c.bytes), c.error) << c.what;
}

TEST(BmpRead, MemoryBudgetRefusal) {
    FakeServices fake;
    // Ten free bytes is less than the 16 pixel bytes of the 4×4 image, so a complete, valid file
    // is still refused with the memory text.
    fake.memory.freeBytes = 10;
    EXPECT_EQ(BmpError(MakeBmp(4, 4, 8, 0, 0, std::vector<uint8_t>(16))),
              "There is not enough Memory to complete this Operation. [f.bmp]");
}

TEST(BmpWrite, LeastColoursDepthAndPalette) {
    struct Case {
        int highest;
        bool least;
        int bits;
    };
    // With least set, the depth follows the highest index: 1 gives 1 bit, 9 and 15 give 4 bits,
    // and 16 gives 8 bits. Without least, the result is always 8 bits.
    for (Case c :
         {Case{1, true, 1}, Case{9, true, 4}, Case{15, true, 4}, Case{16, true, 8}, Case{1, false, 8}}) {
        SCOPED_TRACE(c.highest);
        auto image = Picture(5, 3, c.highest);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeBmpIndexed(image, c.least, bytes));
        BmpPicture back;
        std::string error;
        ASSERT_TRUE(DecodeBmp(bytes, "f", back, error)) << error;
        EXPECT_EQ(back.info.bitCount, c.bits);
        // The pixel data follows a palette of 2^bits four-byte entries; for 4 bits that is 54 + 64
        // = 118.
        EXPECT_EQ(back.info.dataOffset, 54 + 4 * (1 << c.bits));
        EXPECT_EQ(back.indexed.pixels, image.pixels);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(back.indexed.palette[size_t(i)],
                      i < (1 << c.bits) ? image.palette[size_t(i)] : TPaletteEntry{});
    }
}

TEST(BmpWrite, TrueColourForms) {
    auto image = Picture(3, 2, 5);
    const uint8_t alpha[6] = {0, 50, 100, 150, 200, 255};
    struct Case {
        const uint8_t* alpha;
        int transparent;
        int bits;
    };
    // Cases: no alpha and no transparent index gives 24 bits; an alpha array gives 32; transparent
    // index 3 gives 32.
    for (Case c : {Case{nullptr, -1, 24}, Case{alpha, -1, 32}, Case{nullptr, 3, 32}}) {
        RgbaImage rgba = ExpandForTrueColour(image, c.alpha, c.transparent);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeBmpTrueColour(rgba, rgba.hasAlpha, bytes));
        BmpPicture back;
        std::string error;
        ASSERT_TRUE(DecodeBmp(bytes, "f", back, error)) << error;
        EXPECT_EQ(back.info.bitCount, c.bits);
        for (size_t i = 0; i < 6; ++i) {
            // The alpha array wins if present; otherwise a pixel equal to the transparent index
            // reads 0 and all others 255. In the 24-bit case, -1 matches nothing, so every pixel
            // reads 255.
            const uint8_t want = c.alpha ? alpha[i] : (c.transparent == image.pixels[i] ? 0 : 255);
            EXPECT_EQ(back.rgba.bgra[i * 4 + 3], want) << i;
            // Byte 2 of each BGRA quad is red, and must equal the palette red for that pixel's
            // index.
            EXPECT_EQ(back.rgba.bgra[i * 4 + 2], image.palette[image.pixels[i]].red);
        }
    }
}

TEST(BmpWrite, OutsideToolsReadOurFiles) {
    // The test relies on external converters and is skipped rather than failed when they are
    // absent.
    if (!HaveTool(kConvert) || !HavePil()) GTEST_SKIP() << "ImageMagick or PIL missing";
    TempFolder dir;
    std::string error;
    auto indexed = Picture(7, 5, 9);
    const uint8_t alpha[35] = {0,   10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110,
                               120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230,
                               240, 250, 255, 1,   2,   3,   4,   5,   6,   7,   8};
    // i8 keeps full depth; i4 asks for the least depth, which is 4 bits for indices up to 9; i1
    // uses only indices 0 and 1.
    ASSERT_TRUE(WriteBmpIndexedFile(dir / "i8.bmp", indexed, false, error)) << error;
    ASSERT_TRUE(WriteBmpIndexedFile(dir / "i4.bmp", indexed, true, error)) << error;
    ASSERT_TRUE(WriteBmpIndexedFile(dir / "i1.bmp", Picture(9, 3, 1), true, error)) << error;
    ASSERT_TRUE(WriteBmpTrueColourFile(dir / "t24.bmp", indexed, nullptr, -1, false, error)) << error;
    ASSERT_TRUE(WriteBmpTrueColourFile(dir / "t32.bmp", indexed, alpha, -1, true, error)) << error;

    struct Case {
        const char* file;
        Rgba expect;
        const char* verbose; // what identify -verbose must show
    };
    Rgba withAlpha = ToRgba(indexed);
    for (size_t i = 0; i < 35; ++i)
        withAlpha.bytes[i * 4 + 3] = alpha[i];
    const Case cases[] = {
        {"i8.bmp", ToRgba(indexed), "Colormap entries: 256"},
        {"i4.bmp", ToRgba(indexed), "Colormap entries: 16"},
        {"i1.bmp", ToRgba(Picture(9, 3, 1)), "Colormap entries: 2"},
        {"t24.bmp", ToRgba(indexed), "Type: Palette"}, // few colours: IM calls it a palette picture
        {"t32.bmp", withAlpha, "alpha: 8-bit"},
    };
    std::vector<std::string> files;
    for (const auto& c : cases)
        files.push_back(dir / c.file);
    // PIL converts every file in one pass, and PilResult fetches results by position, so files
    // must stay in the same order as cases.
    ASSERT_TRUE(PilConvertAll(files, dir / "pil"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        Rgba got;
        ASSERT_TRUE(MagickRgba(files[i], dir / "im.out", got, c.expect.width, c.expect.height));
        EXPECT_EQ(got, c.expect) << "ImageMagick";
        ASSERT_TRUE(PilResult(dir / "pil", i, got));
        EXPECT_EQ(got, c.expect) << "PIL";
        // stderr is merged so that the failure message shows whatever identify printed; the path
        // is quoted with Q.
        const std::string verbose = Capture(std::string(kIdentify) + " -verbose " + Q(files[i]) + " 2>&1");
        EXPECT_NE(verbose.find(c.verbose), std::string::npos) << verbose;
    }
    // The true-colour writer leaves its palette beside the picture when asked.
    EXPECT_EQ(LoadBytes(dir / "t32.pal").size(), 768u);
    EXPECT_FALSE(std::filesystem::exists(dir / "t24.pal"));
}

// Saving a plain 24-bit file deletes an existing a.alpha.bmp next to the target.
TEST(BmpWrite, TrueColourSaveRemovesStaleAlphaCompanion) {
    TempFolder dir;
    StoreBytes(dir / "a.alpha.bmp", {1});
    std::string error;
    ASSERT_TRUE(WriteBmpTrueColourFile(dir / "a.bmp", Picture(2, 2, 3), nullptr, -1, false, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.alpha.bmp"));
}

// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> MakePcx(int version, int bits, int planes, int xMax, int yMax, int bytesPerLine,
                             const std::vector<uint8_t>& data) {
    // The 128-byte header starts zeroed, so xMin and yMin are 0 and the size is xMax+1 by yMax+1.
    // Byte 0 is the marker (set to 11 in wrongMaker), byte 2 selects run-length encoding, and 8–11
    // and 66–67 are little-endian 16-bit fields.
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;
    out[1] = uint8_t(version);
    out[2] = 1;
    out[3] = uint8_t(bits);
    out[8] = uint8_t(xMax);
    out[9] = uint8_t(xMax >> 8);
    out[10] = uint8_t(yMax);
    out[11] = uint8_t(yMax >> 8);
    out[65] = uint8_t(planes);
    out[66] = uint8_t(bytesPerLine);
    out[67] = uint8_t(bytesPerLine >> 8);
    out.insert(out.end(), data.begin(), data.end());
    // The 12 marker precedes the 768-byte palette at the end of the file.
    out.push_back(12);
    for (int i = 0; i < 768; ++i)
        out.push_back(uint8_t(i / 3));
    return out;
}

std::string PcxError(const std::vector<uint8_t>& bytes) {
    IndexedImage image;
    std::string error;
    return DecodePcx(bytes, "f.pcx", image, error) ? "ok" : error;
}

// Width 3 (xMax 2) and height 2 (yMax 1). The bytes are: literal 7; 0xC3 9, a run of three 9s;
// 0xC2 4, a run of two 4s. Row 0 is 7 9 9, and the third 9 starts row 1, so the run continues
// across the row boundary.
TEST(PcxRead, OddBytesPerLineFromOtherProgramsHasNoSkew) {
    // 3×2 stored with 3 bytes per line (no pad byte); a run carries over from row 0 into row 1.
    auto bytes = MakePcx(5, 8, 1, 2, 1, 3, {7, 0xC3, 9, 0xC2, 4});
    IndexedImage image;
    std::string error;
    ASSERT_TRUE(DecodePcx(bytes, "f", image, error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{7, 9, 9, 9, 4, 4}));
    EXPECT_EQ(image.palette[5], (TPaletteEntry{5, 5, 5, 0}));
}

TEST(PcxRead, MalformedInputGivesErrorTexts) {
    const std::string invalid = "Not a valid PCX Image! [f.pcx]";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    auto shortFile = MakePcx(5, 8, 1, 0, 0, 2, {0, 0});
    // The complete file is 128+2+1+768 = 899 bytes; cutting it to 800 loses the end of the
    // palette.
    shortFile.resize(800);
    auto wrongMaker = MakePcx(5, 8, 1, 0, 0, 2, {0, 0});
    wrongMaker[0] = 11;
    // Cases include an xMax of 0xFFFE, a width of 40001 with 50000 bytes per line, and 4 bytes per
    // line for a 10-pixel row.
    const Case cases[] = {
        {"short", shortFile, invalid},
        {"maker", wrongMaker, invalid},
        {"version 3", MakePcx(3, 8, 1, 0, 0, 2, {0, 0}), "File is not PCX Version 5! [f.pcx]"},
        {"8 planes of 1 bit", MakePcx(5, 1, 8, 0, 0, 2, {0, 0}),
         "The Image Data can not be processed because it does not contain 256 Colors! [f.pcx]"},
        {"negative width", MakePcx(5, 8, 1, 0xFFFE, 0, 2, {0, 0}), invalid},
        {"huge width", MakePcx(5, 8, 1, 40000, 0, 50000, {0, 0}), invalid},
        {"bytes per line below width", MakePcx(5, 8, 1, 9, 0, 4, {0, 0}), invalid},
        {"data cut short", MakePcx(5, 8, 1, 3, 3, 4, {0xC4, 1}), "Error while loading Image! [f.pcx]"},
        {"run marker as last byte", MakePcx(5, 8, 1, 1, 0, 2, {5, 0xC1}),
         "Error while loading Image! [f.pcx]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PcxError(c.bytes), c.error) << c.what;
}

// The odd width 3 is padded to an even 4 bytes per line.
TEST(PcxWrite, HeaderRowsAndRuns) {
    // 3×2 rows are stored 4 bytes long.
    IndexedImage small = Picture(3, 2, 200);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePcx(small, bytes));
    EXPECT_EQ(GetU16(bytes, 66), 4u);
    EXPECT_EQ(GetU16(bytes, 12), 3u); // resolution fields hold the size
    EXPECT_EQ(GetU16(bytes, 14), 2u);
    // The marker sits just before the 768-byte palette, so it is 769 bytes from the end.
    EXPECT_EQ(bytes[bytes.size() - 769], 12);

    struct Case {
        uint8_t value;
        std::vector<uint8_t> row; // encoded 64-pixel row
    };
    // A run count tops out at 63 (0xFF). For value 5, the single leftover pixel is stored bare;
    // 200 is at least 192, so it must be written as a run of one (193, 200).
    for (Case c : {Case{5, {192 + 63, 5, 5}}, Case{200, {192 + 63, 200, 193, 200}}}) {
        IndexedImage line;
        line.width = 64;
        line.height = 1;
        line.pixels.assign(64, c.value);
        ASSERT_TRUE(EncodePcx(line, bytes));
        // This slice takes the bytes between the 128-byte header and the marker plus palette,
        // which is exactly the one encoded row.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.end() - 769), c.row);
    }
}

TEST(PcxWrite, RoundTripAndOutsideTools) {
    TempFolder dir;
    std::string error;
    // The widths include odd values, which force a pad byte per row, and 200, which exercises
    // longer runs.
    const int widths[] = {1, 2, 5, 200};
    std::vector<std::string> files;
    for (int width : widths) {
        SCOPED_TRACE(width);
        auto image = Picture(width, 3, 255);
        files.push_back(dir / ("w" + std::to_string(width) + ".pcx"));
        ASSERT_TRUE(WritePcxFile(files.back(), image, error)) << error;
        IndexedImage back;
        ASSERT_TRUE(ReadPcxFile(files.back(), back, error)) << error;
        EXPECT_EQ(back.pixels, image.pixels);
        EXPECT_EQ(back.palette, image.palette);
    }
    // Here PIL is optional; each external reader is compared only when its conversion succeeded.
    const bool pil = PilConvertAll(files, dir / "pil");
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const Rgba expect = ToRgba(Picture(widths[i], 3, 255));
        Rgba got;
        if (NetpbmRgba("pcxtoppm", files[i], dir / "pnm.out", got)) {
            EXPECT_EQ(got, expect) << "pcxtoppm";
        }
        if (pil) {
            ASSERT_TRUE(PilResult(dir / "pil", i, got));
            EXPECT_EQ(got, expect) << "PIL";
        }
        if (MagickRgba(files[i], dir / "im.out", got, widths[i], 3)) {
            EXPECT_EQ(got, expect) << "ImageMagick";
        }
    }
}

TEST(PcxWrite, FailedSaveKeepsTheOldFile) {
    TempFolder dir;
    StoreBytes(dir / "old.pcx", {1, 2, 3});
    IndexedImage empty; // 0×0 cannot be written
    std::string error;
    // A 0×0 image is refused; the error names the target path, and the old bytes must remain
    // untouched.
    EXPECT_FALSE(WritePcxFile(dir / "old.pcx", empty, error));
    EXPECT_EQ(error, "Error while saving Image File! [" + (dir / "old.pcx") + "]");
    EXPECT_EQ(LoadBytes(dir / "old.pcx"), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
} // namespace quillet
