// Format plug-ins: which libraries the loader takes and which it skips (and why), frames through a
// plug-in and back, a plug-in failing half-way, duplicate keys, an oversize report and clipped copies.
// The plug-ins are built by the test suite from one C source (plugins/test_format_plugin.c).
#include "formats/plugin_accessor.h"

#include "formats/file_accessor_manager.h"
#include "formats/temp_folder.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace quillet {
namespace {

using testing::FakeServices;
using testing::TempFolder;
namespace fs = std::filesystem;

// Each test gets its own services and temporary folder. Every path a test installs or writes lives
// under that folder.
class PluginTest : public ::testing::Test {
protected:
    FakeServices services;
    TempFolder folder;

    // A folder of the given plug-ins (copies of the built libraries), trusted unless told otherwise.
    std::string Install(const std::vector<std::string>& names, const std::string& sub = "plugins") {
        // Mode 0755 keeps both the folder and the copies writable only by their owner. The trust
        // checks in the tests below reject anything that others may write.
        const std::string target = folder / sub;
        fs::create_directories(target);
        ::chmod(target.c_str(), 0755);
        for (const std::string& name : names) {
            const std::string copy = target + "/" + name + ".so";
            fs::copy_file(std::string(QUILLET_TEST_PLUGIN_DIR) + "/" + name + ".so", copy,
                          fs::copy_options::overwrite_existing);
            ::chmod(copy.c_str(), 0755);
        }
        return target;
    }

    // Keeps only plug-in accessors, in the list's own order, so the built-in formats do not
    // disturb the expected keys.
    template <class List> static std::vector<std::string> PlugInKeys(const List& list) {
        std::vector<std::string> keys;
        for (const auto* accessor : list)
            if (accessor->IsPlugIn()) keys.push_back(accessor->GetTypeKey());
        return keys;
    }
};

TEST_F(PluginTest, LoaderTakesWholeTrustedPlugInsAndSkipsTheRest) {
    // From this folder only "qtp" (animation) and "qti" (image) are taken. The other two libraries
    // are refused: one for its reported version, one for a missing export.
    const std::string plugins = Install({"qtp_anim", "qtp_image", "qtp_missing", "qtp_version2"});
    testing::StoreBytes(plugins + "/notalibrary.so", {'h', 'e', 'l', 'l', 'o'});
    ::chmod((plugins + "/notalibrary.so").c_str(), 0755);
    fs::copy_file(plugins + "/qtp_anim.so", plugins + "/shared.so");
    ::chmod((plugins + "/shared.so").c_str(), 0775); // the group may write it
    fs::create_symlink(plugins + "/qtp_image.so", plugins + "/linked.so");
    // A non-library file, which does not appear in the skipped list below.
    testing::StoreBytes(plugins + "/readme.txt", {'x'});

    TFileAccessorManager registry;
    std::vector<std::string> skipped;
    LoadFormatPlugIns(registry, {plugins}, &skipped);
    std::vector<std::string> animations, images;
    for (int i = 0; i < registry.GetAnimationAccessorCount(); ++i)
        animations.push_back(registry.GetAnimationAccessor(i)->GetTypeKey());
    for (int i = 0; i < registry.GetImageAccessorCount(); ++i)
        images.push_back(registry.GetImageAccessor(i)->GetTypeKey());
    EXPECT_EQ(PlugInKeys(registry.ReadableAnimations()), (std::vector<std::string>{"qtp"}));
    EXPECT_EQ(PlugInKeys(registry.ReadableImages()), (std::vector<std::string>{"qti"})); // version 0 is taken
    // Sorted because the order in which the folder is listed is not fixed.
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::string>{
                           plugins + "/linked.so: not trusted (a link, another owner or writable by others)",
                           plugins + "/notalibrary.so: Can not load library",
                           plugins + "/qtp_missing.so: Invalid plugin dll", // no finishProcessing
                           plugins + "/qtp_version2.so: refused",
                           plugins + "/shared.so: not trusted (a link, another owner or writable by others)",
                       }));
    // The dialogs list them like the built-in formats.
    EXPECT_NE(registry.OpenAnimationFilter().find("QTP - Test Animation|*.qtp|"), std::string::npos);
    // Each filter entry reads "description|*.extension|". The image plug-in shares the .qtp
    // extension with the animation one.
    EXPECT_NE(registry.SaveImageFilter().find("QTI - Test Image|*.qtp|"), std::string::npos);
}

TEST_F(PluginTest, AFolderOthersMayWriteIsNotSearched) {
    const std::string plugins = Install({"qtp_anim"}, "open");
    ::chmod(plugins.c_str(), 0777);
    TFileAccessorManager registry;
    std::vector<std::string> skipped;
    // The open folder yields a single folder-level entry and none for the library inside it. The
    // missing second folder adds no entry at all.
    LoadFormatPlugIns(registry, {plugins, folder / "missing"}, &skipped);
    EXPECT_TRUE(PlugInKeys(registry.ReadableAnimations()).empty());
    EXPECT_EQ(skipped,
              (std::vector<std::string>{plugins + ": folder not trusted (another owner or writable by others)"}));
    ::chmod(plugins.c_str(), 0755);
}

TEST_F(PluginTest, RegistryLoadsTheFoldersTheProgramNames) {
    const std::string plugins = Install({"qtp_anim"});
    // The folder list is read when a manager is constructed. "withPlugIns" still has "qtp" after
    // the list is cleared; only the manager built later lacks it.
    SetPlugInFolders({plugins});
    TFileAccessorManager withPlugIns;
    SetPlugInFolders({});
    TFileAccessorManager without;
    EXPECT_NE(withPlugIns.FindAnimationAccessor("qtp", true, true), nullptr);
    EXPECT_EQ(without.FindAnimationAccessor("qtp", true, true), nullptr);
}

// Frames are 1-based. Both palette red and pixels depend on n, so frames cannot be confused with
// one another. The pixel at x=3, y=2 of frame 1 is 3 + 14 + 13 = 30, wrapping at 256. Frame times
// run from 50 to 90.
void Fill(TProject& project, int32_t width, int32_t height, int frames) {
    ASSERT_TRUE(project.SetSize(width, height, frames));
    for (int n = 1; n <= frames; ++n) {
        TFrame& frame = *project.ColorFrame(n);
        TPaletteEntries palette{};
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(i + n), uint8_t(i * 3), uint8_t(255 - i), 0};
        frame.SetPalette(palette, true, false);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame.Row(y)[x] = uint8_t(x + y * 7 + n * 13);
        project.SetFrameTime(n, 40 + n * 10);
    }
}

std::vector<uint8_t> Pixels(const TFrame& frame) {
    // Copies all PixelCount() bytes, so two frames compare by their full content.
    return {frame.Pixels(), frame.Pixels() + frame.PixelCount()};
}

TEST_F(PluginTest, FramesGoThroughAPlugInAndBackAndDetectionFindsIt) {
    TFileAccessorManager registry;
    // qtp_fails3 reads the same file layout as qtp_anim. It is installed so detection can pick it
    // and so a mid-read failure can be checked.
    LoadFormatPlugIns(registry, {Install({"qtp_anim", "qtp_image", "qtp_fails3"})});
    TProject source;
    Fill(source, 6, 5, 5);
    ASSERT_TRUE(source.EnableAlpha(true, false, 8));
    for (int n = 1; n <= 5; ++n)
        source.AlphaFrame(n)->Fill(uint8_t(100 + n));
    TAnimationFileAccessor* writer = registry.FindAnimationAccessor("qtp", false, true);
    ASSERT_NE(writer, nullptr);
    const std::string file = folder / "walk.qtp";
    writer->SetProject(&source);
    writer->Reset();
    writer->SetFileName(file);
    std::string error;
    ASSERT_TRUE(writer->Write(*source.Animation(kLayerColour), source.Animation(kLayerAlpha), error)) << error;
    EXPECT_FALSE(fs::exists(folder / "walk.alpha.qtp")); // alpha travels inside the plug-in's file

    // Rule 22: no built-in signature matches, the first plug-in that accepts the file names it.
    std::string key;
    ASSERT_TRUE(registry.DetectFileType(file, false, key, error));
    // Every variant accepts any file that starts with "QTPF". The first accessor in list order
    // therefore wins, and "QTF" sorts before "QTP".
    EXPECT_EQ(key, "qtf"); // the animation plug-ins in list order: "QTF …" sorts before "QTP …"
    TAnimationFileAccessor* reader = registry.FindAnimationAccessor("qtp", true, false);
    TProject loaded;
    reader->SetProject(&loaded);
    reader->Reset();
    reader->SetFileName(file);
    ASSERT_TRUE(reader->ReadOwnInfo(error)) << error;
    EXPECT_EQ(reader->GetFrameCount(), 5);
    EXPECT_TRUE(reader->HasAlpha());
    // The target project is sized to match the file before reading.
    ASSERT_TRUE(loaded.SetSize(6, 5, 5));
    ASSERT_TRUE(loaded.EnableAlpha(true, false, 8));
    ASSERT_TRUE(reader->Read(*loaded.Animation(kLayerColour), loaded.Animation(kLayerAlpha), error)) << error;
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(Pixels(*loaded.ColorFrame(n)), Pixels(*source.ColorFrame(n))) << n;
        EXPECT_EQ(loaded.ColorFrame(n)->Palette(), source.ColorFrame(n)->Palette()) << n;
        EXPECT_EQ(loaded.FrameTime(n), source.FrameTime(n)) << n;
        const TFrame& alpha = *loaded.AlphaFrame(n);
        // The alpha index is compared through each project's palette. The check is that the level
        // survives, not that the raw index does.
        EXPECT_EQ(alpha.Palette()[alpha.Row(2)[3]].red, source.AlphaFrame(n)->Palette()[uint8_t(100 + n)].red) << n;
    }

    // The same file through the plug-in that fails on frame 3: frames 1 and 2 are read, then its message.
    TAnimationFileAccessor* failing = registry.FindAnimationAccessor("qtf", true, false);
    TProject partial;
    ASSERT_TRUE(partial.SetSize(6, 5, 5));
    failing->SetProject(&partial);
    failing->Reset();
    failing->SetFileName(file);
    // No alpha frames are passed, so only colour is read.
    EXPECT_FALSE(failing->Read(*partial.Animation(kLayerColour), nullptr, error));
    // The plug-in's message gets " [file]" appended.
    EXPECT_EQ(error, "Frame 3 is damaged! [" + file + "]");
    EXPECT_EQ(Pixels(*partial.ColorFrame(2)), Pixels(*source.ColorFrame(2)));
    // 6 × 5 = 30 bytes. Frame 3 stays all zero because the plug-in fails before reading any of it.
    EXPECT_EQ(Pixels(*partial.ColorFrame(3)), std::vector<uint8_t>(30, 0));

    // One picture through the image plug-in.
    TImageFileAccessor* image = registry.FindImageAccessor("qti", true, true);
    ASSERT_NE(image, nullptr);
    image->Reset();
    image->SetFileName(folder / "still.qtp");
    ASSERT_TRUE(image->Write(*source.ColorFrame(4), nullptr, error)) << error;
    TFrame still;
    ASSERT_TRUE(still.SetSize(6, 5));
    ASSERT_TRUE(image->ReadOwnInfo(error)) << error;
    EXPECT_TRUE(image->CanProvidePalette());
    ASSERT_TRUE(image->Read(still, nullptr, error)) << error;
    EXPECT_EQ(Pixels(still), Pixels(*source.ColorFrame(4)));
}

TEST_F(PluginTest, DuplicateKeysBothShowAndLookupsFindTheFirstSorted) {
    TFileAccessorManager registry;
    LoadFormatPlugIns(registry, {Install({"qtp_dup_a", "qtp_dup_b"})});
    // Both libraries are kept. They appear in the order of their descriptions, "First" before
    // "Second".
    EXPECT_EQ(PlugInKeys(registry.ReadableAnimations()), (std::vector<std::string>{"dup", "dup"}));
    EXPECT_NE(registry.OpenAnimationFilter().find("DUP - First|*.qtp|DUP - Second|*.qtp|"), std::string::npos);
    // A lookup by a duplicated key returns the first in that order.
    EXPECT_EQ(registry.FindAnimationAccessor("dup", true, true)->GetDescription(), "DUP - First");
}

TEST_F(PluginTest, SizesAreCheckedAndCopiesClipped) {
    TFileAccessorManager registry;
    LoadFormatPlugIns(registry, {Install({"qtp_anim", "qtp_oversize"})});
    TProject source;
    Fill(source, 9, 7, 2);
    TAnimationFileAccessor* accessor = registry.FindAnimationAccessor("qtp", true, true);
    accessor->SetProject(&source);
    accessor->Reset();
    accessor->SetFileName(folder / "wide.qtp");
    std::string error;
    ASSERT_TRUE(accessor->Write(*source.Animation(kLayerColour), nullptr, error)) << error;

    // A plug-in that reports a width no frame can hold is refused before any buffer is handed over.
    TAnimationFileAccessor* oversize = registry.FindAnimationAccessor("big", true, false);
    oversize->Reset();
    oversize->SetFileName(folder / "wide.qtp");
    EXPECT_FALSE(oversize->ReadOwnInfo(error));
    EXPECT_NE(error.find("40000"), std::string::npos) << error;

    // 9 × 7 frames into 4 × 3 ones: what fits is copied.
    TProject small;
    ASSERT_TRUE(small.SetSize(4, 3, 2));
    accessor->SetProject(&small);
    accessor->Reset();
    accessor->SetFileName(folder / "wide.qtp");
    ASSERT_TRUE(accessor->Read(*small.Animation(kLayerColour), nullptr, error)) << error;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(small.ColorFrame(2)->Row(y)[x], source.ColorFrame(2)->Row(y)[x]);

    // A cancelled save keeps the previous file.
    const std::vector<uint8_t> before = testing::LoadBytes(folder / "wide.qtp");
    // A limit of 0 cancels at the first progress poll, so the write fails part-way.
    services.progress.cancelAfterPolls = 0;
    accessor->SetProject(&source);
    accessor->Reset();
    accessor->SetFileName(folder / "wide.qtp");
    EXPECT_FALSE(accessor->Write(*source.Animation(kLayerColour), nullptr, error));
    services.progress.cancelAfterPolls = -1;
    // The bytes on disk must match those from before the cancelled write.
    EXPECT_EQ(testing::LoadBytes(folder / "wide.qtp"), before);
}

} // namespace
} // namespace quillet
