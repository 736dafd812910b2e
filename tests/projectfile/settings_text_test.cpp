// The settings text: the INI dialect, older key names, and values from outside brought into range.
#include "projectfile/project_fixtures.h"

#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "formats/temp_folder.h"
#include "projectfile/ini_text.h"
#include "projectfile/project_file.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::TempFolder;

TEST(IniText, ReadsTheWindowsDialect) {
    // The text mixes a byte-order mark, a comment, CRLF and LF line ends, section and key names in
    // different case, a repeated key, a line without '=' and a section that appears twice.
    TIniText ini("\xEF\xBB\xBF; note\r\n[Settings]\r\nZoomLevel = 2,5\r\nkey=first\r\nKEY=second\r\nnoequals\r\n"
                 "[options]\nbits=0x1F\nneg=-12\nbad=12a\nhuge=99999999999999999999\n[settings]\nlate=1\n");
    // A comma reads as the decimal point, and section and key names match regardless of case.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("settings", "zoomlevel", 0), 2.5);
    // Of the two keys that differ only in case, the first one wins.
    EXPECT_EQ(ini.ReadString("SETTINGS", "key", ""), "first");
    // The second [settings] section merges into the first, so its key is found there.
    EXPECT_EQ(ini.ReadInteger("settings", "late", 0), 1);
    EXPECT_EQ(ini.ReadInteger("options", "bits", 0), 31);
    EXPECT_EQ(ini.ReadInteger("options", "neg", 0), -12);
    // A value that is not a whole number, or one too large to fit, gives back the caller's
    // default.
    EXPECT_EQ(ini.ReadInteger("options", "bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("options", "huge", 7), 7);
    // Any non-zero integer reads as true.
    EXPECT_TRUE(ini.ReadBool("options", "neg", false));
    EXPECT_FALSE(ini.ValueExists("options", "noequals"));
    TIniText out;
    out.WriteString("b", "k", "line\r\nbreak");
    out.WriteFloat("b", "f", 0.1);
    out.WriteBool("a", "t", true);
    out.WriteInteger("b", "k2", -5);
    // Sections appear in order of first use and keys in the order they were written, with a blank
    // line between sections. Each character of a line break inside a value becomes a space, and
    // true is written as 1.
    EXPECT_EQ(out.ToString(), "[b]\r\nk=line  break\r\nf=0.1\r\nk2=-5\r\n\r\n[a]\r\nt=1\r\n");
}

// A plain-form project whose settings text is replaced by `text`; the animation beside it has
// `frames` frames of 16 x 16.
class HostileSettingsTest : public ::testing::Test {
protected:
    // The real save must succeed first so that the animation lies beside the file. StoreBytes then
    // replaces only the settings file at path before the load into a fresh project.
    TProject& Load(const std::string& text, int frames = 3) {
        TProject& source = testing::MakeProject(manager, 16, 16, frames);
        const std::string path = folder / "p.qlp";
        EXPECT_EQ(SavePlainProjectFile(source, path), "");
        testing::StoreBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        TProject& project = *manager.NewProject();
        result = LoadProjectFile(path, project);
        EXPECT_TRUE(result.Ok()) << result.fatal;
        return project;
    }
    testing::FakeServices services;
    TempFolder folder;
    TProjectManager manager;
    // The result is kept as a member so that a test can inspect the parts the load reports.
    TProjectLoadResult result;
};

TEST_F(HostileSettingsTest, OutOfRangeValuesAreClampedOrIgnored) {
    TProject& p = Load("[_ident_ql_project]\r\n[settings]\r\ntransparentColor=999\r\ncurrentFrame=50000\r\n"
                       "firstFrame=-5\r\nlastFrame=2\r\nzoomLevel=nan\r\nzoomLevelAnimWindow=1e300\r\n"
                       "pixelWidth=-3\r\nviewPortLeft=99999999\r\ngradient_1.start=-7\r\ngradient_1.end=300\r\n"
                       "gradient_1.speed=99999999\r\nstencil=10x1\r\nsnapgrid.xstep=99999999\r\n"
                       "snapgrid.symmetry.numDots=5000\r\nsnapgrid.symmetry.centerX=-99999999\r\n"
                       "patternrepeat.repeat.x=1000\r\npatternrepeat.shiftMode=77\r\n"
                       "drawgrid.gridCount=1000\r\ndrawgrid.layer-0.mode=1\r\n"
                       "drawgrid.layer-0.patternWidth=100000\r\ndrawgrid.layer-0.patternHeight=100000\r\n"
                       "drawgrid.layer-1.mode=0\r\ndrawgrid.layer-1.boxWidth=-4\r\n"
                       "[options]\r\nredBits=1\r\ngreenBits=99\r\nbackgroundColor=5000\r\nautoBackupFiles=-2\r\n"
                       "[lighttable]\r\nlayerCount=500\r\nlayer0_frameMode=9\r\nlayer1_frameMode=1\r\n"
                       "layer1_opacity=1000\r\nlayer1_transparentColor=-50\r\n"
                       "layer1_name=a name much longer than thirty-two characters\r\n"
                       "[files]\r\nanimStripRows=123456\r\n");
    EXPECT_EQ(p.transparentColor, 255);
    // Frame 50000 is cut back to the last of the project's 3 frames.
    EXPECT_EQ(p.CurrentFrame(), 3);
    EXPECT_EQ(p.firstFrame, 1);
    EXPECT_EQ(p.lastFrame, 2);
    EXPECT_FLOAT_EQ(p.zoomLevel, 1.0f);
    EXPECT_FLOAT_EQ(p.zoomLevelAnimWindow, 1.0f);
    EXPECT_EQ(p.pixelWidth, 1);
    // A viewport offset of 99999999 stops at 32767.
    EXPECT_EQ(p.viewportLeft, 32767);
    // Gradient values are held within 0 to 255, so start -7 reads as 0 and end 300 as 255.
    EXPECT_EQ(p.GradientOf(kLayerColour, 1).start, 0);
    EXPECT_EQ(p.GradientOf(kLayerColour, 1).end, 255);
    EXPECT_LE(p.GradientOf(kLayerColour, 1).speed, 1000);
    EXPECT_EQ(p.Stencil().ToString(), std::string(256, '0')); // not a stencil this program wrote
    EXPECT_LE(p.lockGrid.snapXStep, 1024);
    EXPECT_EQ(p.lockGrid.symmetry->Dots(), TSymmetry::kMaxDots);
    EXPECT_EQ(p.lockGrid.symmetry->CentreX(), TSymmetry::kMinCentre);
    EXPECT_LE(p.PatternProcessor()->repeatX, TPatternDrawProcessor::kMaxRepeats);
    ASSERT_EQ(p.grids.count, 1); // the pattern larger than a grid holds is skipped
    // The box-mode layer read in is at index 0, and its boxWidth of -4 is raised to 1.
    EXPECT_EQ(p.grids.layers[0].mode, 0);
    EXPECT_EQ(p.grids.layers[0].boxWidth, 1);
    // The file's redBits of 1 reads as 8, the same as its greenBits of 99.
    EXPECT_EQ(p.depths.redBits, 8);
    EXPECT_EQ(p.depths.greenBits, 8);
    EXPECT_EQ(p.backgroundColor, 255);
    EXPECT_EQ(p.autoBackupFiles, 0);
    // Layer 0 names no mode there is; the layers after layer 1 take the default mode of a new layer.
    ASSERT_EQ(p.lightTable.layerCount, 31);
    // The out-of-range opacity 1000, transparent colour -50 and long name written for layer 1 show
    // up at index 0 as 100, -1 and a name cut to kMaxNameLength characters.
    EXPECT_EQ(p.lightTable.layers[0].opacity, 100);
    EXPECT_EQ(p.lightTable.layers[0].transparentColor, -1);
    EXPECT_EQ(p.lightTable.layers[0].name.size(), TLightTableLayer::kMaxNameLength);
    // animStripRows of 123456 stops at 9999.
    EXPECT_EQ(p.animationStripRows, 9999);
}

TEST_F(HostileSettingsTest, OlderKeysAndMissingKeysReadAsBefore) {
    // A stencil of "1" followed by 255 zeros gives one character per palette index, so only index
    // 0 is in the stencil. The file has no grid keys, which leaves the grids at their defaults.
    TProject& p = Load("[settings]\r\nstencil=1" + std::string(255, '0') +
                       "\r\n[options]\r\nequalPalettes=0\r\nequalPalettesAlpha=0\r\nsaveBmpWidthLeastColors=1\r\n"
                       "[files]\r\nanimStripRows=4\r\n");
    EXPECT_TRUE(p.Stencil().Contains(0));
    EXPECT_FALSE(p.Stencil().Contains(1));
    EXPECT_FALSE(p.EqualPalettes(kLayerColour));
    EXPECT_TRUE(p.EqualPalettes(kLayerAlpha)); // only the older key was read
    // The key saveBmpWidthLeastColors fills saveLeastColors.
    EXPECT_TRUE(p.saveLeastColors);
    EXPECT_EQ(p.animationStripRows, 4);
    const TDisplayGrids defaults;
    EXPECT_EQ(p.grids.count, defaults.count);
    EXPECT_EQ(p.grids.layers[0].patternCells, defaults.layers[0].patternCells);
}

TEST_F(HostileSettingsTest, AMaskOfAnotherSizeIsRefused) {
    // A 16 x 16 project's mask placed beside a project of 8 x 8.
    TProject& big = testing::MakeProject(manager, 16, 16, 1);
    // Both projects are saved with masks so that small.msk exists and can be overwritten.
    ASSERT_TRUE(big.EnableMask(true));
    big.GetMask()->SetAll();
    ASSERT_EQ(SavePlainProjectFile(big, folder / "big.qlp"), "");
    TProject& small = testing::MakeProject(manager, 8, 8, 1);
    ASSERT_TRUE(small.EnableMask(true));
    ASSERT_EQ(SavePlainProjectFile(small, folder / "small.qlp"), "");
    // The mask file sits beside the project file under the same base name. Copying big.msk over
    // small.msk gives the 8 x 8 project a 16 x 16 mask.
    std::filesystem::copy_file(folder / "big.msk", folder / "small.msk", std::filesystem::copy_options::overwrite_existing);
    TProject& loaded = *manager.NewProject();
    const TProjectLoadResult r = LoadProjectFile(folder / "small.qlp", loaded);
    ASSERT_TRUE(r.Ok());
    // The load still succeeds, but it reports exactly one part whose message names the size. The
    // mask is dropped while the project keeps its own 8 x 8 size.
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_NE(r.parts[0].find("size"), std::string::npos) << r.parts[0];
    EXPECT_FALSE(loaded.HasMask());
    EXPECT_EQ(loaded.Width(), 8);
}

} // namespace
} // namespace quillet
