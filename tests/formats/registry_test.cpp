// The registry: which formats it holds, their order, the dialog filters, lookup by key and detection.
#include "formats/file_accessor_manager.h"
#include "formats/temp_folder.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::TempFolder;

// Each test gets fresh services, a temporary folder and a registry of its own, so a plug-in added
// in one test never reaches another.
class RegistryTest : public ::testing::Test {
protected:
    FakeServices services;
    TempFolder folder;
    TFileAccessorManager registry;
};

// Collects GetTypeKey of each accessor pointer in the list, in list order.
template <class List> std::vector<std::string> Keys(const List& list) {
    std::vector<std::string> keys;
    for (const auto* accessor : list)
        keys.push_back(accessor->GetTypeKey());
    return keys;
}

TEST_F(RegistryTest, HoldsEveryBuiltInFormatSortedByDescription) {
    std::vector<std::string> images, animations, palettes;
    for (int i = 0; i < registry.GetImageAccessorCount(); ++i)
        images.push_back(registry.GetImageAccessor(i)->GetTypeKey());
    for (int i = 0; i < registry.GetAnimationAccessorCount(); ++i)
        animations.push_back(registry.GetAnimationAccessor(i)->GetTypeKey());
    for (int i = 0; i < registry.GetPaletteAccessorCount(); ++i)
        palettes.push_back(registry.GetPaletteAccessor(i)->GetTypeKey());
    // The order follows descriptions, not keys: "gbcel" sits after "bmp24" because its description
    // starts "CEL", and "png" precedes "png24" because "Graphics" sorts before "true" after the
    // shared "PNG - Portable Network".
    EXPECT_EQ(images, (std::vector<std::string>{"bmf", "bmp", "bmp24", "gbcel", "cut", "gif", "ico", "iff", "jpg", "lbm", "pcx", "png",
                                                "png24", "tga", "tga24"}));
    // "sbmp", "iffani" and "spng" fall where "BMP - AnimStrip", "IFF - Amiga" and "PNG -
    // AnimStrip" sort.
    EXPECT_EQ(animations,
              (std::vector<std::string>{"ani", "avi", "sbmp", "flc", "fli", "gif", "iffani", "spng", "spr"}));
    // "PAL - Microsoft…" < "PAL - Plain RGB 555…" < "PAL - Plain RGB Palette" by character codes.
    EXPECT_EQ(palettes, (std::vector<std::string>{"mspal", "rgb555pal", "rgbpal"}));
    EXPECT_EQ(registry.GetTileMapAccessorCount(), 0);
    // An index at the count or below zero yields nullptr instead of failing.
    EXPECT_EQ(registry.GetImageAccessor(registry.GetImageAccessorCount()), nullptr);
    EXPECT_EQ(registry.GetImageAccessor(-1), nullptr);
    // Every animation format must report that it can merge.
    for (int i = 0; i < registry.GetAnimationAccessorCount(); ++i)
        EXPECT_TRUE(registry.GetAnimationAccessor(i)->CanMerge());
}

TEST_F(RegistryTest, FiltersListEveryRegisteredFormat) {
    // Open filters start with All Files and All supported Files; the supported list joins each
    // format's extension in sorted order, keeping repeats such as *.bmp twice, and every
    // description|pattern pair ends with a bar.
    EXPECT_EQ(
        registry.OpenImageFilter(),
        "All Files|*.*|All supported Files|*.bmf;*.bmp;*.bmp;*.cel;*.cut;*.gif;*.ico;*.iff;*.jpg;*.lbm;*.pcx;*.png;*.png;"
        "*.tga;*.tga|"
        "BMF - Bitmap Font Format|*.bmf|"
        "BMP - Windows Bitmap indexed|*.bmp|BMP - Windows Bitmap true 24/32 bit|*.bmp|CEL - Gameboy Tiles|*.cel|"
        "CUT - Dr Halo|*.cut|GIF - Compuserve|*.gif|ICO - Windows Icon|*.ico|IFF - Amiga Interchange File Format|*.iff|"
        "JPG - JPEG Image|*.jpg|LBM - Deluxe Paint Image|*.lbm|"
        "PCX - PC Paintbrush|*.pcx|PNG - Portable Network Graphics indexed|*.png|"
        "PNG - Portable Network true 24/32 bit|*.png|TGA - Targa Image indexed|*.tga|"
        "TGA - Targa Image true 24/32 bit|*.tga|");
    // The save filter leaves out both catch-all entries and keeps the same order.
    EXPECT_EQ(
        registry.SaveImageFilter(),
        "BMF - Bitmap Font Format|*.bmf|"
        "BMP - Windows Bitmap indexed|*.bmp|BMP - Windows Bitmap true 24/32 bit|*.bmp|CEL - Gameboy Tiles|*.cel|"
        "CUT - Dr Halo|*.cut|GIF - Compuserve|*.gif|ICO - Windows Icon|*.ico|IFF - Amiga Interchange File Format|*.iff|"
        "JPG - JPEG Image|*.jpg|LBM - Deluxe Paint Image|*.lbm|"
        "PCX - PC Paintbrush|*.pcx|PNG - Portable Network Graphics indexed|*.png|"
        "PNG - Portable Network true 24/32 bit|*.png|TGA - Targa Image indexed|*.tga|"
        "TGA - Targa Image true 24/32 bit|*.tga|");
    EXPECT_EQ(registry.OpenAnimationFilter(),
              "All Files|*.*|All supported Files|*.ani;*.avi;*.bmp;*.flc;*.fli;*.gif;*.iff;*.png;*.spr|"
              "ANI - Windows Cursor|*.ani|AVI - Microsoft Video|*.avi|BMP - AnimStrip Bitmap|*.bmp|"
              "FLC - Autodesk FLC|*.flc|FLI - Autodesk FLI|*.fli|GIF - Compuserve|*.gif|"
              "IFF - Amiga Interchange File Format|*.iff|PNG - AnimStrip PNG|*.png|SPR - Quillet Simple Sprite|*.spr|");
    EXPECT_EQ(registry.SaveAnimationFilter(),
              "ANI - Windows Cursor|*.ani|AVI - Microsoft Video|*.avi|BMP - AnimStrip Bitmap|*.bmp|"
              "FLC - Autodesk FLC|*.flc|GIF - Compuserve|*.gif|PNG - AnimStrip PNG|*.png|"
              "SPR - Quillet Simple Sprite|*.spr|"); // FLI is only read
    EXPECT_EQ(
        registry.PaletteFilter(),
        "PAL - Microsoft Palette|*.pal|PAL - Plain RGB 555 Palette|*.pal|PAL - Plain RGB Palette|*.pal|");
    // With no tile-map formats registered the filter is empty.
    EXPECT_EQ(registry.TileMapFilter(), "");
    EXPECT_EQ(Keys(registry.WritableAnimations()),
              (std::vector<std::string>{"ani", "avi", "sbmp", "flc", "gif", "spng", "spr"}));
    // Every readable image format is also writable, in the same order.
    EXPECT_EQ(Keys(registry.ReadableImages()), Keys(registry.WritableImages()));

    // Each "description|pattern|" pair becomes "description (pattern)", semicolons between
    // patterns become spaces, pairs are joined with ";;" and no separator trails.
    EXPECT_EQ(QtFilterFromPairs(registry.OpenAnimationFilter()),
              "All Files (*.*);;All supported Files (*.ani *.avi *.bmp *.flc *.fli *.gif *.iff *.png *.spr);;"
              "ANI - Windows Cursor (*.ani);;AVI - Microsoft Video (*.avi);;BMP - AnimStrip Bitmap (*.bmp);;"
              "FLC - Autodesk FLC (*.flc);;FLI - Autodesk FLI (*.fli);;GIF - Compuserve (*.gif);;"
              "IFF - Amiga Interchange File Format (*.iff);;PNG - AnimStrip PNG (*.png);;"
              "SPR - Quillet Simple Sprite (*.spr)");
    EXPECT_EQ(QtFilterFromPairs(""), "");
}

TEST_F(RegistryTest, LookupByKeyIsExactAndHonoursCapabilities) {
    const struct {
        const char* key;
        bool read, write;
        const char* found; // "" for none
    } images[] = {
        {"png24", true, true, "png24"}, {"PNG", true, false, ""},   {"png ", false, false, ""},
        {"jpg", true, true, "jpg"},     {"gif", true, true, "gif"}, {"", false, false, ""},
    };
    for (const auto& c : images) {
        // Keys match exactly and case-sensitively, so "PNG" and "png " find nothing; the flags ask
        // for reading and writing, and false asks for nothing.
        TImageFileAccessor* accessor = registry.FindImageAccessor(c.key, c.read, c.write);
        EXPECT_EQ(accessor ? accessor->GetTypeKey() : "", c.found) << "'" << c.key << "'";
    }
    // fli can be read but not written, so asking for writing finds nothing.
    EXPECT_EQ(registry.FindAnimationAccessor("fli", false, true), nullptr);
    ASSERT_NE(registry.FindAnimationAccessor("fli", true, false), nullptr);
    ASSERT_NE(registry.FindPaletteAccessor("rgb555pal"), nullptr);
    EXPECT_EQ(registry.FindPaletteAccessor("pal"), nullptr);
    EXPECT_EQ(registry.FindTileMapAccessor("stm"), nullptr);

    // Indexes count from 0 in sorted order: pcx follows ten formats from bmf to lbm.
    EXPECT_EQ(TFileAccessorManager::IndexOfTypeKey(registry.ReadableImages(), "pcx"), 10);
    // fli is 4 after ani, avi, sbmp and flc; in the writable list it is absent, giving -1.
    EXPECT_EQ(TFileAccessorManager::IndexOfTypeKey(registry.ReadableAnimations(), "fli"), 4);
    EXPECT_EQ(TFileAccessorManager::IndexOfTypeKey(registry.WritableAnimations(), "fli"), -1);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> head, size_t size) {
    // A zero-filled buffer of the given size with head copied to its start; head must not be
    // longer than size.
    std::vector<uint8_t> bytes(size, 0);
    size_t i = 0;
    for (int b : head)
        bytes[i++] = uint8_t(b);
    return bytes;
}

TEST_F(RegistryTest, DetectionThroughTheRegistry) {
    std::vector<uint8_t> bmp8 = Bytes({'B', 'M'}, 64);
    // Byte 14 holds 40, the size of a Windows BITMAPINFOHEADER, and byte 28 the bit count 8, as an
    // 8-bit bitmap carries them.
    bmp8[14] = 40;
    bmp8[28] = 8;
    testing::StoreBytes(folder / "walk.bmp", bmp8);
    // Its name matches walk.bmp, so in animation mode detection takes the strip format.
    testing::StoreBytes(folder / "walk.asd", {'x'});
    // A GIF89a signature inside a file named .bmp.
    testing::StoreBytes(folder / "picture.bmp", Bytes({'G', 'I', 'F', '8', '9', 'a'}, 32));
    // 768 bytes of the same value, 256 entries of three bytes.
    testing::StoreBytes(folder / "colours.xyz", std::vector<uint8_t>(768, 7));
    testing::StoreBytes(folder / "image.dat", Bytes({0, 0, 2}, 64));
    // 0x12, 0xAF at byte 4 is the FLC magic 0xAF12 stored little-endian.
    testing::StoreBytes(folder / "anim.bin", Bytes({0, 0, 0, 0, 0x12, 0xAF}, 128));

    const struct {
        const char* file;
        bool imageMode;
        const char* key;
    } cases[] = {
        {"walk.bmp", true, "bmp"},       {"walk.bmp", false, "sbmp"}, {"picture.bmp", true, "gif"},
        {"colours.xyz", true, "rgbpal"}, {"image.dat", true, ""},     {"anim.bin", false, "flc"},
    };
    for (const auto& c : cases) {
        std::string key, error;
        // Detection returns true even for image.dat, whose key is "": the file was read, but no
        // format claimed it.
        EXPECT_TRUE(registry.DetectFileType(folder / c.file, c.imageMode, key, error));
        EXPECT_EQ(key, c.key) << c.file;
        EXPECT_EQ(error, "") << c.file;
    }

    std::string error;
    TImageFileAccessor* image = registry.FindImageAccessorForFile(folder / "walk.bmp", error);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetTypeKey(), "bmp");
    // For animation commands the layout file beside it makes the bitmap a strip.
    TAnimationFileAccessor* strip = registry.FindAnimationAccessorForFile(folder / "walk.bmp", false, error);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetTypeKey(), "sbmp");
    EXPECT_EQ(error, "");
    // A GIF goes by its content, whatever its name.
    TImageFileAccessor* gif = registry.FindImageAccessorForFile(folder / "picture.bmp", error);
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->GetTypeKey(), "gif");
    EXPECT_EQ(error, "");
    TPaletteFileAccessor* palette = registry.FindPaletteAccessorForFile(folder / "colours.xyz", error);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->GetTypeKey(), "rgbpal");
    TAnimationFileAccessor* flc = registry.FindAnimationAccessorForFile(folder / "anim.bin", false, error);
    ASSERT_NE(flc, nullptr);
    EXPECT_EQ(flc->GetTypeKey(), "flc");

    std::string key;
    // A missing file returns false, leaves key empty and names the path in the error.
    EXPECT_FALSE(registry.DetectFileType(folder / "missing.png", true, key, error));
    EXPECT_EQ(key, "");
    EXPECT_EQ(error, "Error opening File! [" + folder / "missing.png" + "]");
    // The Find...ForFile calls return nullptr and pass the detection error on.
    EXPECT_EQ(registry.FindImageAccessorForFile(folder / "missing.png", error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A format that a plug-in would bring: recognised by its name alone.
class PlugInImage : public TImageFileAccessor {
public:
    bool ReadFile(const std::string&, TFrame&, std::string&, TFrame*) override { return true; }
    bool WriteFile(const std::string&, const TFrame&, std::string&, bool) override { return true; }
    bool ReadInfo(const std::string&, std::string&) override { return true; }
    std::string GetDescription() const override { return "AAA - Plug-in Format"; }
    std::string GetExtension() const override { return "aaa"; }
    std::string GetTypeKey() const override { return "aaa"; }
    bool CanRead() const override { return true; }
    bool IsPlugIn() const override { return true; }
    // Only the name decides; the file's contents are never read.
    bool AcceptsFile(const std::string& name) override { return name.ends_with(".aaa"); }
};

TEST_F(RegistryTest, PlugInFormatsJoinListsFiltersAndDetection) {
    registry.AddImageAccessor(std::make_unique<PlugInImage>());
    // Adding an accessor keeps the sorted order: "AAA - Plug-in Format" comes before "BMF", so the
    // plug-in is at index 0 and its extension leads the supported list.
    EXPECT_EQ(registry.GetImageAccessor(0)->GetTypeKey(), "aaa");
    EXPECT_TRUE(registry.OpenImageFilter().starts_with("All Files|*.*|All supported Files|*.aaa;*.bmf;*.bmp;"));
    // The plug-in appears only in the open filter, never the save filter.
    EXPECT_EQ(registry.SaveImageFilter().find("aaa"), std::string::npos);

    testing::StoreBytes(folder / "x.aaa", {1, 2, 3});
    // 0x0A, 0x05 opens a PCX header (manufacturer 10, version 5), so content detection names pcx
    // despite the .aaa ending.
    testing::StoreBytes(folder / "x.pcx.aaa", {0x0A, 0x05, 1, 8});
    std::string error;
    TImageFileAccessor* found = registry.FindImageAccessorForFile(folder / "x.aaa", error);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTypeKey(), "aaa");
    // Built-in signatures come first.
    std::string key;
    ASSERT_TRUE(registry.DetectFileType(folder / "x.pcx.aaa", true, key, error));
    EXPECT_EQ(key, "pcx");
}

} // namespace
} // namespace quillet
