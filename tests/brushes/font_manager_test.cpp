// The fonts folders: every image file becomes a font, companions and text files are skipped, a file
// no format claims is named in an error box and the scan goes on.
#include "brushes/font_manager.h"

#include "drawing/drawing_fixtures.h"
#include "formats/file_accessor_manager.h"
#include "formats/png_codec.h"
#include "formats/temp_folder.h"
#include "model/bitmap_font.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(FontManager, EveryImageOfTheFoldersBecomesAFont) {
    testing::FakeServices services;
    testing::TempFolder install, user;
    IndexedImage image;
    image.width = 5;
    image.height = 3;
    image.pixels = {9, 0, 0, 9, 0, /**/ 0, 1, 2, 0, 3, /**/ 0, 4, 5, 0, 6};
    std::vector<uint8_t> png;
    ASSERT_EQ(EncodePngIndexed(image, 8, -1, png), "");
    testing::StoreBytes(install / "b.png", png);
    testing::StoreBytes(install / "b.alpha.png", png);
    testing::StoreBytes(install / "readme.TXT", {'h', 'i'});
    testing::StoreBytes(user / "a.png", png);
    testing::StoreBytes(user / "junk.dat", {1, 2, 3});

    TFileAccessorManager registry;
    TFontManager fonts(registry);
    EXPECT_FALSE(fonts.Loaded());
    fonts.LoadFonts({install.Path(), user.Path(), install / "missing"});
    ASSERT_EQ(fonts.Fonts().size(), 2u);
    EXPECT_TRUE(fonts.Loaded());
    EXPECT_EQ(fonts.Fonts()[0]->name, "b.png");
    EXPECT_EQ(fonts.Fonts()[1]->name, "a.png");
    EXPECT_EQ(fonts.Fonts()[0]->GlyphCount(), 2);
    EXPECT_EQ(fonts.Fonts()[0]->Height(), 2);
    ASSERT_EQ(services.messages.Errors().size(), 1u);
    EXPECT_EQ(services.messages.Errors()[0], "The file can not be used as bitmap font file: " + user / "junk.dat");
}

} // namespace
} // namespace quillet
