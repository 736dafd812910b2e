// The IFF codec and accessors: pictures made by netpbm read as netpbm reads them, our pictures read by
// ffmpeg and netpbm, files of other writers (odd padding, unknown chunks, lying lengths, halfbrite,
// missing palettes), malformed files, colour-cycling ranges through a project, and animations made by
// a generator script compared frame by frame with the script's pictures and ffmpeg's decoding.
#include "formats/file_accessor_manager.h"
#include "formats/iff_accessor.h"
#include "formats/iff_codec.h"
#include "formats/image_tools.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace quillet {
namespace {

using namespace quillet::testing;

// Tests that need ffmpeg call FfmpegDecodeAll, which returns false when this path is missing, and
// they skip rather than fail.
const std::string kFfmpeg = "/usr/bin/ffmpeg";
// The script that Generate runs to make an animation, along with the RGB frames and tick delays it
// expects.
const std::string kGenerator = std::string(QUILLET_SOURCE_DIR) + "/tests/formats/make_iff_anim.py";

// Both converters are needed because the tests write pictures with ppmtoilbm and read them back
// with ilbmtoppm.
bool HaveNetpbm() {
    return HaveTool("/usr/bin/ppmtoilbm") && HaveTool("/usr/bin/ilbmtoppm");
}

// Builds a picture whose index at (x, y) is (3x + 5y + xy) mod colours. For example, (2, 1) gives
// 6 + 5 + 2 = 13. All 256 palette entries are filled whatever `colours` is, and the components
// wrap in uint8_t (entry 40 has red 280 mod 256 = 24). The fourth field is always 0.
IndexedImage Picture(int w, int h, int colours) {
    IndexedImage img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.pixels.push_back(uint8_t((x * 3 + y * 5 + x * y) % colours));
    for (int i = 0; i < 256; ++i)
        img.palette[size_t(i)] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 40), 0};
    return img;
}

// ---- hand-made files ---------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v in big-endian order, high byte first, as IFF lengths and fields are
// stored.
void Be16(Bytes& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
}
// Writes the high half and then the low half, so 0x00010203 becomes 00 01 02 03.
void Be32(Bytes& out, uint32_t v) {
    Be16(out, v >> 16);
    Be16(out, v & 0xFFFF);
}

// A chunk with its pad byte; `pad` false leaves it out as careless writers do.
Bytes Chunk(const char* id, const Bytes& data, bool pad = true) {
    // The length field counts only the data and never the pad byte, so 7 data bytes give length 7
    // and take 8 bytes in the file when padded.
    Bytes out(id, id + 4);
    Be32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (pad && (data.size() & 1)) out.push_back(0);
    return out;
}

// The FORM length counts the four-byte type and every chunk. `lengthChange` shifts only the
// written number and not the bytes, so tests can make the FORM length claim more or less than the
// file holds.
Bytes Form(const char* type, const std::vector<Bytes>& chunks, int64_t lengthChange = 0) {
    Bytes body(type, type + 4);
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes out{'F', 'O', 'R', 'M'};
    Be32(out, uint32_t(int64_t(body.size()) + lengthChange));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Lays out the 20-byte bitmap header: width and height, an x/y origin of zero, then planes,
// masking, compression and a pad byte. After those come a transparent colour of 0, an aspect ratio
// of 1:1, and a page size equal to the picture.
Bytes Bmhd(int w, int h, int planes, int masking = 0, int compression = 0) {
    Bytes out;
    Be16(out, uint32_t(w));
    Be16(out, uint32_t(h));
    Be32(out, 0);
    out.insert(out.end(), {uint8_t(planes), uint8_t(masking), uint8_t(compression), 0});
    Be16(out, 0);
    out.insert(out.end(), {1, 1});
    Be16(out, uint32_t(w));
    Be16(out, uint32_t(h));
    return out;
}

// Three bytes per entry, red, green and blue, with no padding. Past entry 200 the green byte
// wraps, which matters for the 300-entry case only in that such entries exist.
Bytes Cmap(int entries) {
    Bytes out;
    for (int i = 0; i < entries; ++i)
        out.insert(out.end(), {uint8_t(i * 8), uint8_t(200 - i), uint8_t(i * 3)});
    return out;
}

// Raw bitplane rows of a w x h picture whose pixel (x, y) is (x + 2y) mod 2^planes.
Bytes PlaneBody(int w, int h, int planes, bool mask = false) {
    // Each plane row is rounded up to a whole number of 16-bit words, so width 21 needs 4 bytes
    // and width 8 needs 2.
    const int rowBytes = (w + 15) / 16 * 2;
    Bytes out;
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < planes + (mask ? 1 : 0); ++p) {
            Bytes row(size_t(rowBytes), 0);
            for (int x = 0; x < w; ++x) {
                // Plane p holds bit p of v. For example, x = 3 and y = 1 with 5 planes gives v =
                // 5, which sets the pixel's bit in planes 0 and 2.
                const int v = (x + 2 * y) % (1 << planes);
                // Pixels fill each byte from its most significant bit, so pixel 0 is 0x80 of byte
                // 0 and pixel 9 is 0x40 of byte 1.
                if (p == planes ? (x % 3 == 0) : (v >> p & 1)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    return out;
}

// A complete uncompressed ILBM with one palette entry for each index the planes can hold.
Bytes Ilbm(int w, int h, int planes) {
    return Form("ILBM", {Chunk("BMHD", Bmhd(w, h, planes)), Chunk("CMAP", Cmap(1 << planes)),
                         Chunk("BODY", PlaneBody(w, h, planes))});
}

// Returns "ok" or the decoder's own message, so the tests can compare error texts with EXPECT_EQ.
std::string Decode(const Bytes& file, IndexedImage& image, IffInfo& info) {
    std::string error;
    return DecodeIff(file, image, info, error) ? "ok" : error;
}

std::string Decode(const Bytes& file) {
    IndexedImage image;
    IffInfo info;
    return Decode(file, image, info);
}

// A control byte n from 0 to 127 copies the next n + 1 bytes. From 0xFF down to 0x81 (-1 to -127),
// it repeats the next byte 1 - n times. So 0xFE repeats 9 three times. Three hundred 5s become two
// runs of 127 (0x82) and one of 46 (0xD3).
TEST(IffCodec, ByteRun1PacketsRoundTrip) {
    struct Case {
        const char* name;
        Bytes row;
        Bytes packed;
    };
    const Case cases[] = {
        {"literal", {4, 5, 6, 0}, {3, 4, 5, 6, 0}},
        {"run then literal", {9, 9, 9, 1, 2}, {0xFE, 9, 1, 1, 2}},
        {"literal stops before a run", {1, 2, 7, 7}, {1, 1, 2, 0xFF, 7}},
        {"one byte", {3}, {0, 3}},
        {"runs longer than a packet split", Bytes(300, 5), {0x82, 5, 0x82, 5, 0xD3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packed;
        // The packer appends to `packed` rather than replacing it, which the row-by-row packing in
        // the other-writers test relies on.
        PackByteRun1(c.row.data(), c.row.size(), packed);
        EXPECT_EQ(packed, c.packed);
        Bytes again(c.row.size());
        size_t pos = 0;
        // `pos` must end exactly at the end of the packed bytes: unpacking stops once the row is
        // full and consumes no more.
        ASSERT_TRUE(UnpackByteRun1(packed, pos, again.data(), again.size()));
        EXPECT_EQ(again, c.row);
        EXPECT_EQ(pos, packed.size());
    }
    // -128 is no operation.
    const Bytes withNoOp{0x80, 1, 7, 8};
    Bytes out(2);
    size_t pos = 0;
    // Only the two requested bytes are written, so the no-operation byte must not count toward the
    // output.
    ASSERT_TRUE(UnpackByteRun1(withNoOp, pos, out.data(), 2));
    EXPECT_EQ(out, (Bytes{7, 8}));
}

// The BODY of an encoded picture, without its pad byte.
Bytes BodyOf(const Bytes& file) {
    for (size_t at = 12; at + 8 <= file.size(); ++at)
        if (std::memcmp(file.data() + at, "BODY", 4) == 0) {
            const size_t length = size_t(file[at + 4]) << 24 | size_t(file[at + 5]) << 16 |
                                  size_t(file[at + 6]) << 8 | file[at + 7];
            return Bytes(file.begin() + ptrdiff_t(at + 8), file.begin() + ptrdiff_t(at + 8 + length));
        }
    return {};
}

// An odd-width chunky row is padded to an even width with a zero that the packer folds into the
// row's packets. For example, {3, 6, 6} becomes a one-byte literal 3 followed by a three-byte
// literal 6, 6, 0. The decoder must give back the row without that zero.
TEST(IffCodec, OddChunkyRowsCarryAZeroPadInTheirLastPacket) {
    FakeServices services;
    struct Case {
        const char* name;
        Bytes row;
        Bytes body; // with the chunk's own pad byte when its length is odd
    };
    const Case cases[] = {
        {"three different indexes", {10, 20, 30}, {3, 10, 20, 30, 0, 0}},
        {"ends in a long run", {1, 2, 5, 5, 5}, {1, 1, 2, 0xFF, 5, 1, 5, 0}},
        {"ends in a pair", {3, 6, 6}, {0, 3, 2, 6, 6, 0}},
        {"all equal", {7, 7, 7}, {0xFF, 7, 1, 7, 0, 0}},
        {"even width has no pad", {1, 2}, {1, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the palette of Picture is used; its pixels are replaced by the case's single row.
        IndexedImage img = Picture(int(c.row.size()), 1, 256);
        img.pixels = c.row;
        Bytes file;
        // The second argument false asks for the chunky form, which the next check confirms by the
        // form type "PBM ".
        ASSERT_TRUE(EncodeIff(img, false, nullptr, file));
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "PBM ");
        EXPECT_EQ(BodyOf(file), c.body);
        IndexedImage again;
        IffInfo info;
        ASSERT_EQ(Decode(file, again, info), "ok");
        EXPECT_EQ(again.pixels, c.row);
    }
}

// The uncompressed, well-formed file is decoded first as the reference. Each variant must then
// yield the same indexes and the same RGBA colours, so any quirk that shifted a chunk or a plane
// would show as a pixel difference.
TEST(IffCodec, FilesOfOtherWritersReadLikeTheCleanOne) {
    FakeServices services;
    const int w = 21, h = 3, planes = 5;
    const Bytes bmhd = Chunk("BMHD", Bmhd(w, h, planes)), cmap = Chunk("CMAP", Cmap(32));
    const Bytes body = Chunk("BODY", PlaneBody(w, h, planes));
    IndexedImage clean;
    IffInfo info;
    ASSERT_EQ(Decode(Form("ILBM", {bmhd, cmap, body}), clean, info), "ok");
    struct Case {
        const char* name;
        Bytes file;
    };
    // Width 21 rounds up to 32 bits, so each plane row is 4 bytes. Every row is packed on its own
    // so that no packet spans two rows, and a leading 0x80 no-operation code is put before the
    // first packet.
    Bytes compressed;
    {
        const Bytes raw = PlaneBody(w, h, planes);
        const size_t rowBytes = 4;
        for (size_t at = 0; at < raw.size(); at += rowBytes)
            PackByteRun1(raw.data() + at, rowBytes, compressed);
        compressed.insert(compressed.begin(), 0x80); // a no-operation code
    }
    // The FORM claims 1000 more bytes than the file holds, so the decoder must stop at the real
    // end of the data.
    Bytes truncatedForm = Form("ILBM", {bmhd, cmap, body}, 1000);
    const Case cases[] = {
        {"unknown chunks, odd lengths padded", Form("ILBM", {Chunk("DPPS", Bytes(7, 1)), bmhd,
                                                             Chunk("TINY", Bytes(3, 2)), cmap, body})},
        {"odd chunk without its pad byte", Form("ILBM", {bmhd, Chunk("DPI ", Bytes(5, 9), false), cmap, body})},
        {"FORM length larger than the file", truncatedForm},
        {"FORM length too small", Form("ILBM", {bmhd, cmap, body}, -40)},
        {"FORM length zero", Form("ILBM", {bmhd, cmap, body}, -int64_t(4 + bmhd.size() + cmap.size() + body.size()))},
        {"ByteRun1 with a no-operation code", Form("ILBM", {Chunk("BMHD", Bmhd(w, h, planes, 0, 1)), cmap,
                                                            Chunk("BODY", compressed)})},
        {"mask plane", Form("ILBM", {Chunk("BMHD", Bmhd(w, h, planes, 1)), cmap,
                                     Chunk("BODY", PlaneBody(w, h, planes, true))})},
        {"CMAP longer than 256 entries", Form("ILBM", {bmhd, Chunk("CMAP", Cmap(300)), body})},
        {"chunks after the body", Form("ILBM", {bmhd, cmap, body, Chunk("ANNO", Bytes(9, 'a'))})},
    };
    // The same `info` is reused for every case. Only the pixels and colours are compared, not the
    // header fields.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedImage image;
        ASSERT_EQ(Decode(c.file, image, info), "ok");
        EXPECT_EQ(image.pixels, clean.pixels);
        EXPECT_EQ(ToRgba(image), ToRgba(clean));
    }
}

// Each malformed file must fail with its exact message rather than decode or crash. The message
// shows the stage that rejected it: the form and header, the colour depth, HAM, the compression
// method, or the reading of chunk data.
TEST(IffCodec, MalformedFilesGiveTheirMessage) {
    FakeServices services;
    const Bytes bmhd = Chunk("BMHD", Bmhd(8, 2, 2)), cmap = Chunk("CMAP", Cmap(4));
    const Bytes body = Chunk("BODY", PlaneBody(8, 2, 2));
    Bytes lyingBody = Chunk("BODY", PlaneBody(8, 2, 2));
    // Dropping 3 bytes leaves the BODY length unchanged, so it now claims bytes past the end of
    // the file.
    lyingBody.resize(lyingBody.size() - 3); // the length promises bytes the file does not have
    Bytes shortCmap = Chunk("CMAP", Cmap(4));
    // Byte 7 is the low byte of the big-endian length. For a 12-byte palette the upper three bytes
    // are zero, so the length becomes exactly 240.
    shortCmap[7] = 0xF0; // 240 bytes promised: the body lies inside them
    // The viewport-mode word 0x0800 is the HAM flag, which the HAM case expects to be refused.
    Bytes ham = Chunk("CAMG", {0, 0, 0x08, 0});
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // In the early-ending stream, 8×2 pixels at 2 planes need four 2-byte plane rows. The literal
    // packet 3 supplies only 4 bytes, and the following 0xFD asks to repeat a byte that is not
    // there. In the missing-mask case, masking 1 asks for a third plane per row that the two-plane
    // body lacks.
    const Case cases[] = {
        {"empty", {}, "Not a valid LBM/IFF Image!"},
        {"another FORM type", Form("8SVX", {bmhd, cmap, body}), "Not a valid LBM/IFF Image!"},
        {"no BMHD", Form("ILBM", {cmap, body}), "Not a valid LBM/IFF Image!"},
        {"short BMHD", Form("ILBM", {Chunk("BMHD", Bytes(12, 1)), cmap, body}), "Not a valid LBM/IFF Image!"},
        {"zero width", Form("ILBM", {Chunk("BMHD", Bmhd(0, 2, 2)), cmap, body}), "Not a valid LBM/IFF Image!"},
        {"zero planes", Form("ILBM", {Chunk("BMHD", Bmhd(8, 2, 0)), cmap, body}), "Not a valid LBM/IFF Image!"},
        {"24 planes", Form("ILBM", {Chunk("BMHD", Bmhd(8, 2, 24)), body}),
         "The Image Data can not be processed because it does not contain 256 Colors!"},
        {"HAM", Form("ILBM", {Chunk("BMHD", Bmhd(8, 2, 6)), ham, cmap, body}),
         "HAM Images can not be loaded: their Colors do not come from a Palette!"},
        {"unknown compression", Form("ILBM", {Chunk("BMHD", Bmhd(8, 2, 2, 0, 2)), cmap, body}),
         "The Image Data is compressed with an unknown Method!"},
        {"no BODY", Form("ILBM", {bmhd, cmap}), "Error while loading Image!"},
        {"BODY length larger than the file", Form("ILBM", {bmhd, cmap, lyingBody}), "Error while loading Image!"},
        {"CMAP length larger than the file", Form("ILBM", {bmhd, shortCmap, body}), "Error while loading Image!"},
        {"ByteRun1 stream ends early", Form("ILBM", {Chunk("BMHD", Bmhd(8, 2, 2, 0, 1)), cmap,
                                                      Chunk("BODY", {3, 1, 2, 3, 4, 0xFD})}),
         "Error while loading Image!"},
        {"mask plane missing", Form("ILBM", {Chunk("BMHD", Bmhd(8, 2, 2, 1)), cmap, body}),
         "Error while loading Image!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-argument Decode discards the image and info and keeps only the message.
        EXPECT_EQ(Decode(c.file), c.message);
    }
}

TEST(IffCodec, HalfbriteAndPaletteLessPicturesShowTheColoursOtherReadersShow) {
    FakeServices services;
    // Extra halfbrite: 6 planes, 32 colours; indexes 32 to 63 are the first 32 at half brightness.
    const Bytes ehb = Form("ILBM", {Chunk("BMHD", Bmhd(64, 1, 6)), Chunk("CAMG", {0, 0, 0, 0x80}),
                                    Chunk("CMAP", Cmap(32)), Chunk("BODY", PlaneBody(64, 1, 6))});
    IndexedImage image;
    IffInfo info;
    ASSERT_EQ(Decode(ehb, image, info), "ok");
    EXPECT_EQ(image.colours, 64);
    // Index 33 is index 1 at half brightness, compared here through integer halving of the red
    // component.
    EXPECT_EQ(image.palette[33].red, image.palette[1].red / 2);
    EXPECT_EQ(image.palette[63].green, image.palette[31].green / 2);
    // No palette: grey levels over the planes.
    const Bytes grey = Form("ILBM", {Chunk("BMHD", Bmhd(16, 1, 3)), Chunk("BODY", PlaneBody(16, 1, 3))});
    IndexedImage greyImage;
    ASSERT_EQ(Decode(grey, greyImage, info), "ok");
    EXPECT_EQ(greyImage.palette[7].red, 255);
    EXPECT_EQ(greyImage.palette[1].red, 36);

    // The checks above run without netpbm. Only the comparison with ilbmtoppm is skipped when it
    // is missing.
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm not available";
    TempFolder folder;
    // Each halfbrite and grey file is written out and decoded by ilbmtoppm, which must give the
    // same RGBA as the decoder here.
    for (const auto& [name, file, decoded] : {std::tuple{"ehb.iff", ehb, image}, {"grey.iff", grey, greyImage}}) {
        SCOPED_TRACE(name);
        StoreBytes(folder / name, file);
        Rgba theirs;
        ASSERT_TRUE(NetpbmRgba("ilbmtoppm", folder / name, folder / "out.ppm", theirs));
        EXPECT_EQ(theirs, ToRgba(decoded));
    }
}

// ---- netpbm and ffmpeg as judges ----------------------------------------------------------

TEST(IffCodec, NetpbmPicturesReadAsNetpbmReadsThem) {
    FakeServices services;
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm not available";
    TempFolder folder;
    // A plain-text PBM of 37×7 with every third pixel in raster order set, used as the mask for
    // the masked case.
    StoreBytes(folder / "mask.pbm", [] {
        std::string text = "P1\n37 7\n";
        for (int i = 0; i < 37 * 7; ++i)
            text += (i % 3 == 0 ? "1 " : "0 ");
        return Bytes(text.begin(), text.end());
    }());
    struct Case {
        const char* name;
        int width, height, colours, planes;
        const char* options;
    };
    const Case cases[] = {
        {"1 plane", 37, 7, 2, 1, ""},
        {"2 planes raw", 37, 7, 4, 2, "-nocompress"},
        {"5 planes", 37, 7, 32, 5, ""},
        {"5 planes with mask", 37, 7, 32, 5, "-maskfile MASK -mmethod maskplane"},
        {"7 planes raw", 101, 5, 100, 7, "-nocompress"},
        {"8 planes", 101, 5, 200, 8, ""},
        {"8 planes fixed, width 16", 16, 3, 5, 8, "-fixplanes 8"},
    };
    std::vector<uint8_t> unmasked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string options = c.options;
        // "MASK" in the options is replaced by the quoted path of the mask file written above.
        if (const size_t at = options.find("MASK"); at != std::string::npos)
            options.replace(at, 4, Q(folder / "mask.pbm"));
        WriteSourcePpm(folder / "in.ppm", c.width, c.height, c.colours);
        // -maxplanes 8 keeps the output palette-based. The expected plane counts follow from the
        // colour counts: 32 colours need 5 planes, 100 need 7, and 200 need 8. -fixplanes 8 forces
        // 8 planes for 5 colours.
        ASSERT_TRUE(testing::Run("/usr/bin/ppmtoilbm -maxplanes 8 " + options + " " + Q(folder / "in.ppm") + " > " +
                        Q(folder / "in.iff") + " 2>/dev/null"));
        Rgba theirs;
        ASSERT_TRUE(NetpbmRgba("ilbmtoppm", folder / "in.iff", folder / "out.ppm", theirs));
        IndexedImage ours;
        IffInfo info;
        ASSERT_EQ(Decode(LoadBytes(folder / "in.iff"), ours, info), "ok");
        EXPECT_EQ(info.planes, c.planes);
        // ilbmtoppm's RGB output is the reference colour for every pixel.
        EXPECT_EQ(ToRgba(ours), theirs);
        // Every index must fit the plane count. An index at or above 2^planes would mean mask or
        // padding bits were read as colour.
        for (uint8_t index : ours.pixels)
            ASSERT_LT(index, 1 << c.planes);
        // The mask plane changes no index.
        if (std::string(c.name) == "5 planes") unmasked = ours.pixels;
        if (std::string(c.name) == "5 planes with mask") {
            EXPECT_EQ(info.masking, 1);
            EXPECT_EQ(ours.pixels, unmasked);
        }
    }
}

// ffmpeg's decoding of several files in one start (which is the slow part): each file's frames go to
// file + ".ff" as raw RGB or RGBA. False when ffmpeg is missing or failed.
bool FfmpegDecodeAll(const std::vector<std::string>& files, const std::string& pixelFormat) {
    // One ffmpeg run takes every file as an input and maps input i's video to its own raw output.
    // Passthrough timing keeps frames from being duplicated or dropped, so each .ff file holds
    // exactly the decoded frames, one after another.
    if (!HaveTool(kFfmpeg) || files.empty()) return false;
    std::string command = kFfmpeg + " -v error -y";
    for (const std::string& file : files)
        command += " -i " + Q(file);
    for (size_t i = 0; i < files.size(); ++i)
        command += " -map " + std::to_string(i) + ":v -fps_mode passthrough -f rawvideo -pix_fmt " + pixelFormat +
                   " " + Q(files[i] + ".ff");
    return testing::Run(command + " 2>/dev/null");
}

// Each size is written as both chunky PBM and planar ILBM and must decode back to its own indexes.
// Both forms are then checked against ilbmtoppm where it can judge them and against ffmpeg for all
// of them.
TEST(IffCodec, OurPicturesDecodeAlikeInFfmpegAndNetpbm) {
    FakeServices services;
    TempFolder folder;
    std::vector<std::string> files;
    std::vector<Rgba> expected;
    // The widths include odd ones (37, 101, 1) to test row padding and one that is already a
    // multiple of 16.
    for (const auto& [w, h] : {std::pair{37, 5}, {101, 3}, {1, 1}, {16, 2}}) {
        const IndexedImage img = Picture(w, h, 256);
        for (bool ilbm : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + (ilbm ? " ILBM" : " PBM"));
            Bytes file;
            ASSERT_TRUE(EncodeIff(img, ilbm, nullptr, file));
            // The whole file must have an even length, so every odd chunk must have been padded.
            EXPECT_EQ(file.size() % 2, 0u);
            IndexedImage again;
            IffInfo info;
            ASSERT_EQ(Decode(file, again, info), "ok");
            EXPECT_EQ(again.pixels, img.pixels);
            // The widths are distinct, so each width and form pair gets its own file name, and
            // `files` stays in step with `expected`.
            const std::string name = folder / (std::to_string(w) + (ilbm ? ".iff" : ".lbm"));
            StoreBytes(name, file);
            files.push_back(name);
            expected.push_back(ToRgba(img));
            // ilbmtoppm reads chunky rows without their pad byte, so only even widths agree.
            if ((ilbm || w % 2 == 0) && HaveNetpbm()) {
                Rgba theirs;
                ASSERT_TRUE(NetpbmRgba("ilbmtoppm", name, folder / "out.ppm", theirs));
                EXPECT_EQ(theirs, ToRgba(img)) << "ilbmtoppm";
            }
        }
    }
    // The netpbm comparisons above have already run when ffmpeg is missing and the rest is
    // skipped.
    if (!FfmpegDecodeAll(files, "rgba")) GTEST_SKIP() << "ffmpeg not available";
    for (size_t i = 0; i < files.size(); ++i) {
        // The size comes from the expected picture, and the bytes are ffmpeg's RGBA output.
        const Rgba theirs{expected[i].width, expected[i].height, LoadBytes(files[i] + ".ff")};
        EXPECT_EQ(theirs, expected[i]) << files[i];
    }
}

// ---- colour-cycling ranges through a project ---------------------------------------------------

TEST(IffAccessors, CyclingRangesSurviveARoundTripAndOtherProgramsFlagsCycle) {
    // Writes every colour-cycling range of a project through both image accessors and checks the
    // raw CRNG chunks and the ranges read back. It then reads a file written by another program,
    // where the active flag sits in a different byte and one range has equal ends.
    FakeServices services;
    TempFolder folder;
    TFileAccessorManager registry;
    TProject source;
    ASSERT_TRUE(source.SetSize(6, 4, 1));
    // Each range has its own start, speed and enabled state, so a swap of ranges or fields would
    // show on read-back.
    for (int i = 1; i <= TProject::kGradientCount; ++i) {
        TGradient& g = source.GradientOf(kLayerColour, i);
        g.SetRange(i, i + 10);
        g.speed = i % 7;
        g.enabled = i % 2 == 1;
    }
    source.GradientOf(kLayerColour, 3).SetRange(40, 20);  // descending
    source.GradientOf(kLayerColour, 5).speed = 1000;       // beyond what the rate word holds
    TProject loaded; // outlives the accessors' use of it
    ASSERT_TRUE(loaded.SetSize(6, 4, 1));
    for (const char* key : {"lbm", "iff"}) {
        SCOPED_TRACE(key);
        TImageFileAccessor& writer = *registry.FindImageAccessor(key, true, true);
        const std::string file = folder / (std::string("cycle.") + key);
        // The same accessor object serves both keys in turn, so Reset is called before each use.
        writer.Reset();
        writer.SetFileName(file);
        writer.SetProject(&source);
        std::string error;
        // Writing frame 1 also writes the project's ranges, as the CRNG count below shows.
        ASSERT_TRUE(writer.Write(*source.ColorFrame(1), nullptr, error)) << error;
        const Bytes bytes = LoadBytes(file);
        int ranges = 0;
        // CRNG data starts 8 bytes after its id, as a pad word, a rate word, a flags word, and the
        // low and high bytes. So at + 10 is the rate and at + 12 the flags. Range 1 is enabled
        // (flags 1) and range 2 is not (flags 0). Range 5 has speed 1000, which in rate units
        // would be 273 000, so its rate is capped at 0xFFFF.
        for (size_t at = 12; at + 16 <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, "CRNG", 4) == 0) {
                ++ranges;
                if (ranges == 1) EXPECT_EQ((Bytes{bytes[at + 12], bytes[at + 13]}), (Bytes{0, 1}));
                if (ranges == 2) EXPECT_EQ((Bytes{bytes[at + 12], bytes[at + 13]}), (Bytes{0, 0}));
                if (ranges == 5) EXPECT_EQ((Bytes{bytes[at + 10], bytes[at + 11]}), (Bytes{0xFF, 0xFF}));
            }
        EXPECT_EQ(ranges, 64);

        // The reader is chosen from the file itself, and it must be the same kind of accessor that
        // wrote the file.
        TImageFileAccessor* reader = registry.FindImageAccessorForFile(file, error);
        ASSERT_NE(reader, nullptr) << error;
        EXPECT_EQ(reader->GetTypeKey(), key);
        reader->Reset();
        reader->SetFileName(file);
        reader->SetProject(&loaded);
        ASSERT_TRUE(reader->Read(*loaded.ColorFrame(1), nullptr, error)) << error;
        for (int i = 1; i <= TProject::kGradientCount; ++i) {
            SCOPED_TRACE(i);
            const TGradient &a = source.GradientOf(kLayerColour, i), &b = loaded.GradientOf(kLayerColour, i);
            EXPECT_EQ(b.start, a.start);
            EXPECT_EQ(b.end, a.end);
            EXPECT_EQ(b.enabled, a.enabled);
            // The rate is read back divided by 273, so the capped 65535 gives speed 240, not 1000.
            // Every other speed survives exactly.
            EXPECT_EQ(b.speed, i == 5 ? 65535 / 273 : a.speed);
        }
    }

    // Another writer: the flag in the upper byte still cycles; low equal to high keeps the range.
    for (const char* key : {"lbm", "iff"})
        registry.FindImageAccessor(key, true, true)->SetProject(nullptr);
    // Both chunks start with a zero pad word. The first has rate 273 × 4, which reads back as
    // speed 4, with flags 0x0100 (the active bit in the upper byte) and range 10 to 20. The second
    // has rate 0, flags 1 and low equal to high at 7.
    Bytes other1{0, 0}, other2{0, 0};
    Be16(other1, 273 * 4);
    other1.insert(other1.end(), {1, 0, 10, 20});
    Be16(other2, 0);
    other2.insert(other2.end(), {0, 1, 7, 7});
    // An 8-plane chunky file of 2×1 pixels with an uncompressed body, so pixel (1, 0) is index 2.
    const Bytes file = Form("PBM ", {Chunk("BMHD", Bmhd(2, 1, 8)), Chunk("CMAP", Cmap(256)),
                                     Chunk("CRNG", other1), Chunk("CRNG", other2), Chunk("BODY", {1, 2})});
    StoreBytes(folder / "other.lbm", file);
    TProject project;
    ASSERT_TRUE(project.SetSize(2, 1, 1));
    // This range must survive the read, because the second CRNG has equal ends and does not
    // replace it.
    project.GradientOf(kLayerColour, 2).SetRange(30, 50);
    TImageFileAccessor& lbm = *registry.FindImageAccessor("lbm", true, false);
    lbm.Reset();
    lbm.SetFileName(folder / "other.lbm");
    lbm.SetProject(&project);
    std::string error;
    ASSERT_TRUE(lbm.Read(*project.ColorFrame(1), nullptr, error)) << error;
    EXPECT_TRUE(project.GradientOf(kLayerColour, 1).enabled);
    EXPECT_EQ(project.GradientOf(kLayerColour, 1).speed, 4);
    EXPECT_EQ(project.GradientOf(kLayerColour, 1).start, 10);
    EXPECT_EQ(project.GradientOf(kLayerColour, 1).end, 20);
    EXPECT_TRUE(project.GradientOf(kLayerColour, 2).enabled);
    EXPECT_EQ(project.GradientOf(kLayerColour, 2).start, 30);
    EXPECT_EQ(project.GradientOf(kLayerColour, 2).end, 50);
    EXPECT_EQ(project.ColorFrame(1)->GetPixel(1, 0), 2);
}

// ---- animations ------------------------------------------------------------------------------

struct Generated {
    Bytes file;
    // Each frame is width × height × 3 bytes of RGB, with the frames in order.
    std::vector<uint8_t> rgb; // every stored frame
    // One delay for each frame in sixtieths of a second, read from the whitespace-separated
    // .delays file.
    std::vector<int> ticks;
};

// Returns false when python is missing or the script fails, and the callers then skip the test
// rather than fail it.
bool Generate(const std::string& path, int w, int h, int frames, int planes, int interleave,
              const std::string& flags, Generated& out) {
    if (!HaveTool(kPython)) return false;
    if (!Run(std::string(kPython) + " " + Q(kGenerator) + " " + Q(path) + " " + std::to_string(w) + " " +
             std::to_string(h) + " " + std::to_string(frames) + " " + std::to_string(planes) + " " +
             std::to_string(interleave) + " " + flags))
        return false;
    out.file = LoadBytes(path);
    out.rgb = LoadBytes(path + ".rgb");
    std::ifstream delays(path + ".delays");
    for (int t; delays >> t;)
        out.ticks.push_back(t);
    return true;
}

// Turns indexes into RGB through the image's palette, dropping the fourth palette byte so the
// result matches the script's .rgb file.
std::vector<uint8_t> Rgb(const IndexedImage& image) {
    std::vector<uint8_t> out;
    for (uint8_t index : image.pixels) {
        const TPaletteEntry& e = image.palette[index];
        out.insert(out.end(), {e.red, e.green, e.blue});
    }
    return out;
}

// Each generated animation is decoded frame by frame and compared with the script's own RGB frames
// and delays. The frames are also kept for a single ffmpeg run over the cases marked as ones
// ffmpeg decodes the same way.
TEST(IffAnimation, GeneratedAnimationsDecodeFrameByFrame) {
    FakeServices services;
    TempFolder folder;
    struct Case {
        const char* name;
        int w, h, frames, planes, interleave;
        const char* flags;
        int expectedFrames;
        bool ffmpegAgrees; // ffmpeg honours neither interleave 1 nor exclusive-or deltas
    };
    const Case cases[] = {
        {"interleave 0, looping", 37, 9, 6, 5, 0, "loop", 6, true},
        {"interleave 1, palette per frame", 37, 9, 6, 5, 1, "cmap", 6, false},
        {"interleave 2, palette per frame, looping", 40, 7, 5, 8, 2, "cmap loop", 5, true},
        {"interleave 1, exclusive or", 23, 6, 5, 4, 1, "xor", 5, false},
        {"raw first body, not looping", 17, 4, 5, 3, 2, "raw", 5, true},
        {"30 frames in 32 forms", 32, 8, 30, 5, 0, "loop", 30, true},
        {"one frame", 9, 3, 1, 2, 0, "", 1, true},
    };
    std::vector<std::string> judged;
    std::vector<std::vector<uint8_t>> decoded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Generated g;
        // The file name is the case's index in the array, so each case writes its own file.
        const std::string path = folder / (std::to_string(&c - cases) + ".iff");
        // GTEST_SKIP returns from the whole test, so a missing generator skips every case, not
        // just this one.
        if (!Generate(path, c.w, c.h, c.frames, c.planes, c.interleave, c.flags, g)) GTEST_SKIP() << "no python";
        TIFF reader;
        ASSERT_EQ(reader.Open(g.file), "");
        EXPECT_EQ(reader.Width(), c.w);
        EXPECT_EQ(reader.Height(), c.h);
        int frames = 0;
        // CountFrames reports the frames of the animation, while StoredFrames is the count the
        // loop reads one by one.
        ASSERT_EQ(reader.CountFrames(frames), "");
        EXPECT_EQ(frames, c.expectedFrames);
        const size_t frameBytes = size_t(c.w) * size_t(c.h) * 3;
        std::vector<uint8_t> ours;
        for (int k = 0; k < reader.StoredFrames(); ++k) {
            IndexedImage frame;
            uint16_t delay = 0;
            ASSERT_EQ(reader.ReadFrame(frame, delay), "") << k;
            const std::vector<uint8_t> rgb = Rgb(frame);
            // Frame k is compared with the k-th slice of the script's concatenated RGB.
            EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), g.rgb.begin() + ptrdiff_t(k * frameBytes))) << k;
            // Delays are in milliseconds, converted from ticks with truncation, so 7 ticks gives
            // 7000 / 60 = 116. The first frame's delay is not checked.
            if (k > 0) EXPECT_EQ(delay, g.ticks[size_t(k)] * 1000 / 60) << k;
            ours.insert(ours.end(), rgb.begin(), rgb.end());
        }
        // Only these cases go to ffmpeg, and `decoded` stays parallel to `judged`.
        if (c.ffmpegAgrees) {
            judged.push_back(path);
            decoded.push_back(ours);
        }
    }
    // Frames of all judged files are decoded in one ffmpeg run, and each file's .ff output must
    // equal our frames joined together.
    if (!FfmpegDecodeAll(judged, "rgb24")) GTEST_SKIP() << "ffmpeg not available";
    for (size_t i = 0; i < judged.size(); ++i)
        EXPECT_EQ(LoadBytes(judged[i] + ".ff"), decoded[i]) << judged[i];
}

// Replaces the first occurrence of `id`'s data byte at `offset` (counted from the chunk's data).
Bytes Patched(Bytes file, const char* id, size_t occurrence, size_t offset, std::initializer_list<uint8_t> bytes) {
    // `occurrence` counts matches from zero: 0 is the first chunk with this id and 1 the second.
    // The bytes are written starting `offset` bytes into that chunk's data.
    size_t seen = 0;
    for (size_t at = 0; at + 8 <= file.size(); ++at)
        if (std::memcmp(file.data() + at, id, 4) == 0 && seen++ == occurrence) {
            std::copy(bytes.begin(), bytes.end(), file.begin() + ptrdiff_t(at + 8 + offset));
            return file;
        }
    // An empty result means the id was not found that many times, which the malformed-animation
    // test catches with ASSERT_FALSE on empty.
    return {};
}

// Renames only the first match of the id and returns the file unchanged when there is none.
Bytes Renamed(Bytes file, const char* id, const char* to) {
    for (size_t at = 0; at + 4 <= file.size(); ++at)
        if (std::memcmp(file.data() + at, id, 4) == 0) {
            std::memcpy(file.data() + at, to, 4);
            break;
        }
    return file;
}

// Each broken copy of a small generated animation must fail with its exact message. For example,
// ANHD byte 0 is the operation, which is set to 7, and byte 18 of the second ANHD is the
// interleave, which is set to 5. BMHD byte 8 is the plane count, set to 12, and BMHD byte 2 raises
// the height to 0x1000 = 4096 rows. The first long of the first DLTA becomes 0x7F00 = 32512.
TEST(IffAnimation, MalformedAnimationsGiveTheirMessage) {
    FakeServices services;
    TempFolder folder;
    Generated g;
    if (!Generate(folder / "a.iff", 16, 4, 4, 3, 0, "", g)) GTEST_SKIP() << "no python";
    // The patches and cuts need a file larger than the chunks they touch.
    ASSERT_GT(g.file.size(), 200u);
    Bytes cut = g.file;
    cut.resize(cut.size() - 5);
    Bytes lyingDelta = g.file;
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"not an animation", Renamed(g.file, "ANIM", "ANIX"), "Not a valid IFF(Anim5) Animation!"},
        {"no frames", Form("ANIM", {}), "Not a valid IFF(Anim5) Animation!"},
        {"operation 7", Patched(g.file, "ANHD", 0, 0, {7}), "Not a valid IFF(Anim5) Animation!"},
        {"interleave 5", Patched(g.file, "ANHD", 1, 18, {5}), "Not a valid IFF(Anim5) Animation!"},
        {"12 planes", Patched(g.file, "BMHD", 0, 8, {12}), "The Animation contains more than 256 Colors!"},
        {"no DLTA", Renamed(g.file, "DLTA", "XLTA"), "Chunk not found!"},
        {"no ANHD", Renamed(g.file, "ANHD", "XNHD"), "Chunk not found!"},
        {"delta offset past the delta", Patched(g.file, "DLTA", 0, 0, {0, 0, 0x7F, 0}),
         "Error while loading the Animation File!"},
        {"delta cut short", cut, "Error while loading the Animation File!"},
        {"first body cut short", Patched(g.file, "BMHD", 0, 2, {0x10, 0}), "Error while loading the Animation File!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        TIFF reader;
        std::string error = reader.Open(c.file);
        int frames = 0;
        // Some faults are reported by Open and others only while frames are counted, so counting
        // runs only when Open succeeded.
        if (error.empty()) error = reader.CountFrames(frames);
        EXPECT_EQ(error, c.message);
    }
}

// The animation accessor is found from the file's contents and reads all four frames and their
// times into a project, starting after an offset. Its attempt to write must fail with a message
// naming the file.
TEST(IffAnimation, TheAccessorReadsFramesAndTimesIntoAProjectAndRefusesToWrite) {
    FakeServices services;
    TempFolder folder;
    Generated g;
    const std::string path = folder / "walk.iff";
    if (!Generate(path, 12, 5, 4, 4, 0, "cmap loop", g)) GTEST_SKIP() << "no python";
    TFileAccessorManager registry;
    std::string error;
    TAnimationFileAccessor* accessor = registry.FindAnimationAccessorForFile(path, false, error);
    ASSERT_NE(accessor, nullptr) << error;
    EXPECT_EQ(accessor->GetTypeKey(), "iffani");
    // The registry gives no iffani accessor for this lookup, which this test ties to writing.
    EXPECT_EQ(registry.FindAnimationAccessor("iffani", false, true), nullptr);
    TProject project;
    accessor->Reset();
    accessor->SetFileName(path);
    accessor->SetProject(&project);
    ASSERT_TRUE(accessor->ReadOwnInfo(error)) << error;
    ASSERT_EQ(accessor->GetFrameCount(), 4);
    // The project holds 5 frames because the 4 read frames start one frame in.
    ASSERT_TRUE(project.SetSize(accessor->GetWidth(), accessor->GetHeight(), 5));
    // Project frames are counted from 1, so file frame k lands on project frame k + 2.
    accessor->frameOffset = 1; // into frames 2 to 5
    ASSERT_TRUE(accessor->Read(*project.Animation(kLayerColour), nullptr, error)) << error;
    const size_t frameBytes = 12 * 5 * 3;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        IndexedImage image;
        ASSERT_TRUE(FrameToImage(*project.ColorFrame(k + 2), image));
        const std::vector<uint8_t> rgb = Rgb(image);
        EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), g.rgb.begin() + ptrdiff_t(k * frameBytes)));
        // Frame times use the same tick to millisecond truncation as the codec test. The first
        // read frame's time is not checked.
        if (k > 0) EXPECT_EQ(project.FrameTime(k + 2), g.ticks[size_t(k)] * 1000 / 60);
    }
    // Writing must be refused, and the error must name the target file.
    EXPECT_FALSE(accessor->WriteFile(folder / "out.iff", *project.Animation(kLayerColour), error, false));
    EXPECT_NE(error.find("out.iff"), std::string::npos);
}

} // namespace
} // namespace quillet
