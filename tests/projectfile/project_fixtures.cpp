/*
 * Builds test projects whose frames each carry their own palette, pixel pattern, frame time and
 * alpha, and compares two projects field by field so that a save-and-load round trip can be
 * checked. MakeProject creates a project in the manager, sizes it and hands it to PaintFrames.
 * ExpectSameProject then compares the colour and alpha animations, frame times, view and grid
 * settings, mask, colour depths, export options, light table and tile engine. It asserts sizes and
 * counts before any loop indexes both sides. Capture runs a shell command and collects its
 * standard output.
 */
#include "projectfile/project_fixtures.h"


#include "drawing/pattern.h"
#include "drawing/symmetry.h"
#include "tiles/tile_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

namespace quillet::testing {

// Frames are numbered from 1, and frame 0 exists only when the colour animation has a spare frame,
// so the loop starts at 0 only in that case. Every value mixes in n so that no two frames match.
// For n = 2, palette entry 10 gets green (70 + 62) & 0xFF = 132, pixel (1, 1) gets (3 + 5 + 22) &
// 0xFF = 30, and the frame time is 60.
void PaintFrames(TProject& project) {
    const bool spare = project.Animation(kLayerColour)->HasSpareFrame();
    for (int n = spare ? 0 : 1; n <= project.FrameCount(); ++n) {
        TFrame& frame = *project.Animation(kLayerColour)->Frame(n);
        TPaletteEntries palette{};
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(i), uint8_t((i * 7 + n * 31) & 0xFF), uint8_t(255 - i), 0};
        frame.SetPalette(palette, true, false);
        for (int32_t y = 0; y < frame.Height(); ++y)
            for (int32_t x = 0; x < frame.Width(); ++x)
                frame.SetPixel(x, y, uint8_t((x * 3 + y * 5 + n * 11) & 0xFF));
        project.SetFrameTime(n, 40 + n * 10);
        // The alpha frames are addressed with the same n as the colour frames, and they are
        // painted only when the project has alpha enabled.
        if (project.AlphaEnabled()) {
            TFrame& alpha = *project.Animation(kLayerAlpha)->Frame(n);
            for (int32_t y = 0; y < alpha.Height(); ++y)
                for (int32_t x = 0; x < alpha.Width(); ++x)
                    alpha.SetPixel(x, y, uint8_t((x + y + n) & 0xFF));
        }
    }
}

// A failed SetSize is reported with EXPECT, because gtest's ASSERT macros cannot be used in a
// function that returns a reference. Painting still runs on the project as it is.
TProject& MakeProject(TProjectManager& manager, int32_t width, int32_t height, int frames) {
    TProject& project = *manager.NewProject();
    EXPECT_TRUE(project.SetSize(width, height, frames));
    PaintFrames(project);
    return project;
}

namespace {

// Count and spare frame are asserted first because the loop reads frames of both animations over
// a's range. A palette entry is compared only on red, green and blue, so its other fields may
// differ. The layer name goes into every message so that colour failures can be told from alpha
// failures.
void ExpectSameFrames(const TAnimation& a, const TAnimation& b, const char* layer) {
    ASSERT_EQ(a.Count(), b.Count()) << layer;
    ASSERT_EQ(a.HasSpareFrame(), b.HasSpareFrame()) << layer;
    for (int n = a.HasSpareFrame() ? 0 : 1; n <= a.Count(); ++n) {
        const TFrame& x = *a.Frame(n);
        const TFrame& y = *b.Frame(n);
        ASSERT_EQ(x.Width(), y.Width()) << layer << " frame " << n;
        ASSERT_EQ(x.Height(), y.Height()) << layer << " frame " << n;
        // The widths and heights were asserted equal just above, so x's PixelCount also spans y's
        // pixels.
        EXPECT_TRUE(std::equal(x.Pixels(), x.Pixels() + x.PixelCount(), y.Pixels())) << layer << " frame " << n;
        for (int i = 0; i < 256; ++i) {
            const TPaletteEntry& p = x.Palette()[size_t(i)];
            const TPaletteEntry& q = y.Palette()[size_t(i)];
            EXPECT_TRUE(p.red == q.red && p.green == q.green && p.blue == q.blue)
                << layer << " frame " << n << " palette entry " << i;
        }
        EXPECT_EQ(x.fileName, y.fileName) << layer << " frame " << n;
        EXPECT_EQ(x.fileType, y.fileType) << layer << " frame " << n;
    }
}

} // namespace

// Width, height and alpha are asserted first because the mask loop, the alpha layer and the
// per-frame loops all depend on them. The frame times and tile maps are walked over a's frame
// range.
void ExpectSameProject(TProject& a, TProject& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.AlphaEnabled(), b.AlphaEnabled());
    ExpectSameFrames(*a.Animation(kLayerColour), *b.Animation(kLayerColour), "colour");
    if (a.AlphaEnabled()) ExpectSameFrames(*a.Animation(kLayerAlpha), *b.Animation(kLayerAlpha), "alpha");
    for (int n = a.Animation(kLayerColour)->HasSpareFrame() ? 0 : 1; n <= a.FrameCount(); ++n)
        EXPECT_EQ(a.FrameTime(n), b.FrameTime(n)) << "frame time " << n;
    EXPECT_EQ(a.CurrentFrame(), b.CurrentFrame());
    EXPECT_EQ(a.firstFrame, b.firstFrame);
    EXPECT_EQ(a.lastFrame, b.lastFrame);
    EXPECT_EQ(a.projectType, b.projectType);
    EXPECT_FLOAT_EQ(a.zoomLevel, b.zoomLevel);
    EXPECT_FLOAT_EQ(a.zoomLevelAnimWindow, b.zoomLevelAnimWindow);
    EXPECT_EQ(a.pixelWidth, b.pixelWidth);
    EXPECT_EQ(a.pixelHeight, b.pixelHeight);
    EXPECT_EQ(a.animPixelWidth, b.animPixelWidth);
    EXPECT_EQ(a.animPixelHeight, b.animPixelHeight);
    EXPECT_EQ(a.animAspectLinked, b.animAspectLinked);
    EXPECT_EQ(a.viewportLeft, b.viewportLeft);
    EXPECT_EQ(a.viewportTop, b.viewportTop);
    EXPECT_EQ(a.TransparencyEnabled(), b.TransparencyEnabled());
    EXPECT_EQ(a.transparentColor, b.transparentColor);
    // Gradients are numbered 1 through kGradientCount. When alpha is off, the loop breaks at the
    // alpha layer, so only the colour gradients are compared.
    for (int layer : {kLayerColour, kLayerAlpha}) {
        if (layer == kLayerAlpha && !a.AlphaEnabled()) break;
        for (int n = 1; n <= TProject::kGradientCount; ++n) {
            const TGradient& x = a.GradientOf(layer, n);
            const TGradient& y = b.GradientOf(layer, n);
            EXPECT_TRUE(x.start == y.start && x.end == y.end && x.speed == y.speed && x.enabled == y.enabled)
                << "gradient " << layer << "/" << n;
        }
    }
    // Stencils are compared through their text form.
    EXPECT_EQ(a.Stencil().ToString(), b.Stencil().ToString());
    EXPECT_EQ(a.lockGrid.snapXStep, b.lockGrid.snapXStep);
    EXPECT_EQ(a.lockGrid.snapYStep, b.lockGrid.snapYStep);
    EXPECT_EQ(a.lockGrid.alignLeft, b.lockGrid.alignLeft);
    EXPECT_EQ(a.lockGrid.alignTop, b.lockGrid.alignTop);
    // Symmetry is optional. When a has one, b must have one too; when a has none, b's is not
    // looked at.
    if (a.lockGrid.symmetry) {
        ASSERT_TRUE(b.lockGrid.symmetry);
        EXPECT_EQ(a.lockGrid.symmetry->CentreX(), b.lockGrid.symmetry->CentreX());
        EXPECT_EQ(a.lockGrid.symmetry->CentreY(), b.lockGrid.symmetry->CentreY());
        EXPECT_EQ(a.lockGrid.symmetry->Dots(), b.lockGrid.symmetry->Dots());
        EXPECT_EQ(a.lockGrid.symmetry->GetKind(), b.lockGrid.symmetry->GetKind());
    }
    // The same one-sided rule holds for the pattern processor: it is checked only when a has one.
    if (a.PatternProcessor()) {
        ASSERT_TRUE(b.PatternProcessor());
        const TPatternDrawProcessor& x = *a.PatternProcessor();
        const TPatternDrawProcessor& y = *b.PatternProcessor();
        EXPECT_TRUE(x.repeatX == y.repeatX && x.repeatY == y.repeatY && x.shift == y.shift &&
                    x.relation == y.relation && x.shiftMode == y.shiftMode);
    }
    const TDisplayGrids& g = a.grids;
    const TDisplayGrids& h = b.grids;
    EXPECT_EQ(g.enabled, h.enabled);
    EXPECT_EQ(g.patternRepeatEnabled, h.patternRepeatEnabled);
    EXPECT_EQ(g.patternRepeatColor, h.patternRepeatColor);
    // The grid count is asserted before layers of both sides are indexed with it.
    ASSERT_EQ(g.count, h.count);
    for (int i = 0; i < g.count; ++i) {
        const TGridLayer& x = g.layers[size_t(i)];
        const TGridLayer& y = h.layers[size_t(i)];
        EXPECT_EQ(x.mode, y.mode) << "grid " << i;
        EXPECT_EQ(x.enabled, y.enabled) << "grid " << i;
        EXPECT_EQ(x.color, y.color) << "grid " << i;
        // A layer in mode 0 is compared on its box and rules, and a layer in any other mode on its
        // pattern size and cells. The fields of the mode not in use are not compared.
        if (x.mode == 0) {
            EXPECT_TRUE(x.boxWidth == y.boxWidth && x.boxHeight == y.boxHeight &&
                        x.horizontalRule == y.horizontalRule && x.verticalRule == y.verticalRule)
                << "grid " << i;
        } else {
            EXPECT_TRUE(x.patternWidth == y.patternWidth && x.patternHeight == y.patternHeight &&
                        x.patternCells == y.patternCells)
                << "grid " << i;
        }
    }
    ASSERT_EQ(a.HasMask(), b.HasMask());
    if (a.HasMask()) {
        // The mask is compared bit by bit over the project's size, and ASSERT stops at the first
        // bit that differs.
        for (int32_t y = 0; y < a.Height(); ++y)
            for (int32_t x = 0; x < a.Width(); ++x)
                ASSERT_EQ(a.GetMask()->GetBit(x, y), b.GetMask()->GetBit(x, y)) << x << "," << y;
    }
    EXPECT_EQ(a.depths.redBits, b.depths.redBits);
    EXPECT_EQ(a.depths.greenBits, b.depths.greenBits);
    EXPECT_EQ(a.depths.blueBits, b.depths.blueBits);
    EXPECT_EQ(a.depths.alphaBits, b.depths.alphaBits);
    EXPECT_EQ(a.depths.stretch, b.depths.stretch);
    EXPECT_EQ(a.hotSpotX, b.hotSpotX);
    EXPECT_EQ(a.hotSpotY, b.hotSpotY);
    EXPECT_EQ(a.gifLoopCount, b.gifLoopCount);
    EXPECT_EQ(a.loopGif, b.loopGif);
    EXPECT_EQ(a.optimizeGifColors, b.optimizeGifColors);
    EXPECT_EQ(a.useFps, b.useFps);
    EXPECT_EQ(a.saveLeastColors, b.saveLeastColors);
    EXPECT_EQ(a.saveTrueColorWithPalette, b.saveTrueColorWithPalette);
    EXPECT_EQ(a.backgroundColor, b.backgroundColor);
    // Both layers' equal-palette flags are compared even when alpha is off.
    EXPECT_EQ(a.EqualPalettes(kLayerColour), b.EqualPalettes(kLayerColour));
    EXPECT_EQ(a.EqualPalettes(kLayerAlpha), b.EqualPalettes(kLayerAlpha));
    EXPECT_EQ(a.expandDelayForAvi, b.expandDelayForAvi);
    EXPECT_EQ(a.autoBackupFiles, b.autoBackupFiles);
    EXPECT_EQ(a.autoBackupTime, b.autoBackupTime);
    EXPECT_EQ(a.animationFile, b.animationFile);
    EXPECT_EQ(a.animationFileType, b.animationFileType);
    EXPECT_EQ(a.animationStripRows, b.animationStripRows);
    EXPECT_EQ(a.imageFile, b.imageFile);
    EXPECT_EQ(a.imageFileType, b.imageFileType);
    const TLightTableSettings& s = a.lightTable;
    const TLightTableSettings& t = b.lightTable;
    EXPECT_TRUE(s.enabled == t.enabled && s.useBackgroundColor == t.useBackgroundColor &&
                s.backgroundRed == t.backgroundRed && s.backgroundGreen == t.backgroundGreen &&
                s.backgroundBlue == t.backgroundBlue);
    // A tile engine must exist on both projects or on neither. When present, its settings are
    // compared, then every tile's colour, alpha and tag, then the map of every frame cell by cell.
    const TTileMapEngine* e = EngineOf(&a);
    const TTileMapEngine* f = EngineOf(&b);
    ASSERT_EQ(e != nullptr, f != nullptr);
    if (e) {
        EXPECT_EQ(e->TileWidth(), f->TileWidth());
        EXPECT_EQ(e->TileHeight(), f->TileHeight());
        EXPECT_EQ(e->Library().MaxTileCount(), f->Library().MaxTileCount());
        EXPECT_EQ(e->AllowMirrorX(), f->AllowMirrorX());
        EXPECT_EQ(e->AllowMirrorY(), f->AllowMirrorY());
        EXPECT_EQ(e->exportTilesPerLine, f->exportTilesPerLine);
        ASSERT_EQ(e->Library().Count(), f->Library().Count());
        for (int32_t i = 0; i < e->Library().Count(); ++i) {
            EXPECT_EQ(e->Library().Get(i)->Colour(), f->Library().Get(i)->Colour()) << "tile " << i;
            EXPECT_EQ(e->Library().Get(i)->Alpha(), f->Library().Get(i)->Alpha()) << "tile " << i;
            EXPECT_EQ(e->Library().Get(i)->tag, f->Library().Get(i)->tag) << "tile " << i;
        }
        for (int n = a.Animation(kLayerColour)->HasSpareFrame() ? 0 : 1; n <= a.FrameCount(); ++n) {
            const TTileMap* m = e->Map(n);
            const TTileMap* k = f->Map(n);
            // Every frame in the range must have a map on both sides before its cells are read.
            ASSERT_TRUE(m && k) << "map " << n;
            ASSERT_EQ(m->Width(), k->Width());
            ASSERT_EQ(m->Height(), k->Height());
            for (int32_t y = 0; y < m->Height(); ++y)
                for (int32_t x = 0; x < m->Width(); ++x)
                    EXPECT_EQ(m->Cell(x, y), k->Cell(x, y)) << "map " << n << " cell " << x << "," << y;
        }
    }
}

// Reads the command's standard output in 4096-byte blocks until fread returns 0. Standard error is
// not collected.
std::string Capture(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    // A non-zero status from pclose discards everything read, so a failing command gives an empty
    // string, just as a failed popen does.
    if (::pclose(pipe) != 0) return {};
    return out;
}

} // namespace quillet::testing
